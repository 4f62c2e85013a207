#include "kestrevane/typst_gen/tables/kept_numbers.h"

#include <bit>
#include <cstdint>
#include <unordered_map>

#include "kestrevane/typst_gen/number_text.h"

namespace kestrevane::typst_gen {
namespace {

// Rows, columns and their gaps repeat from page to page; a sheet of odd sizes would grow
// the list without end.
constexpr std::size_t kMaxKept = 4096;

}  // namespace

std::string kept_short_num(double value) {
  // By the value's bits, so that -0 stays apart from 0.
  thread_local std::unordered_map<std::uint64_t, std::string> kept;
  if (kept.size() >= kMaxKept) kept.clear();
  auto [at, added] = kept.try_emplace(std::bit_cast<std::uint64_t>(value));
  if (added) at->second = short_num(value);
  return at->second;
}

}  // namespace kestrevane::typst_gen
