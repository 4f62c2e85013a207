/*
 * Stamps a finished PDF with an identifier computed from its own bytes. stamp_content_id follows
 * the last startxref to the cross-reference section, find_id locates the two hex strings in the
 * dictionary there, and piecewise_md5 hashes the whole buffer in pieces shared out among threads.
 * write_hex then overwrites digits in place. Both lookups finish before anything is hashed or
 * written, which is how a failed lookup leaves the buffer as it was.
 */
#include "convert/compress/pdf_id.h"

#include <qpdf/QPDFCryptoImpl.hh>
#include <qpdf/QPDFCryptoProvider.hh>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace qv::convert::compress {
namespace {

// Fixed, so the ID does not depend on the thread count.
constexpr std::size_t kPiece = std::size_t{1} << 20;
constexpr std::size_t kDigestBytes = 16;

using Digest = std::array<unsigned char, kDigestBytes>;

Digest md5(QPDFCryptoImpl& impl, std::span<const std::uint8_t> data) {
  impl.MD5_init();
  impl.MD5_update(data.data(), data.size());
  impl.MD5_finalize();
  Digest out{};
  impl.MD5_digest(out.data());
  return out;
}

// Each 1 MiB piece digested on its own, then the list of digests.
Digest piecewise_md5(std::span<const std::uint8_t> data, std::size_t threads) {
  // Rounds up, so 2.5 MiB gives 3 pieces; an empty buffer still gives one, which keeps the clamp
  // below valid and contexts[0] present.
  const std::size_t pieces = std::max<std::size_t>(1, (data.size() + kPiece - 1) / kPiece);
  // One context per worker, made here: the provider is not documented as thread-safe.
  std::vector<std::shared_ptr<QPDFCryptoImpl>> contexts;
  for (std::size_t t = 0; t < std::clamp<std::size_t>(threads, 1, pieces); ++t) {
    contexts.push_back(QPDFCryptoProvider::getImpl());
  }
  std::vector<Digest> digests(pieces);
  std::atomic<std::size_t> next{0};
  const auto work = [&](QPDFCryptoImpl& impl) {
    // Each index is claimed once through the atomic counter and its digest lands in its own slot,
    // so the order in which threads finish does not show in the list.
    for (std::size_t i = next++; i < pieces; i = next++) {
      const std::size_t at = i * kPiece;
      digests[i] = md5(impl, data.subspan(at, std::min(kPiece, data.size() - at)));
    }
  };
  std::vector<std::jthread> helpers;
  try {
    for (std::size_t t = 1; t < contexts.size(); ++t) helpers.emplace_back(work, std::ref(*contexts[t]));
  } catch (const std::system_error&) {
    // Fewer helpers; this thread does the rest.
  }
  work(*contexts[0]);
  // Joins the helpers; their slots in digests must not be read before that.
  helpers.clear();
  std::vector<std::uint8_t> list;
  list.reserve(pieces * kDigestBytes);
  for (const Digest& d : digests) list.insert(list.end(), d.begin(), d.end());
  return md5(*contexts[0], list);
}

std::string_view text_of(const Bytes& pdf, std::size_t from) {
  return {reinterpret_cast<const char*>(pdf.data()) + from, pdf.size() - from};
}

// Where the last cross-reference section starts, from the file's final "startxref".
std::optional<std::size_t> last_xref_offset(const Bytes& pdf) {
  const std::string_view all = text_of(pdf, 0);
  const std::size_t mark = all.rfind("startxref");
  if (mark == std::string_view::npos) return std::nullopt;
  std::size_t at = mark + 9;
  while (at < all.size() && (all[at] == '\r' || all[at] == '\n' || all[at] == ' ')) ++at;
  std::size_t offset = 0;
  const auto [end, error] = std::from_chars(all.data() + at, all.data() + all.size(), offset);
  // An offset at or past the keyword cannot be right, and refusing it keeps the subtraction in
  // text_of from wrapping.
  if (error != std::errc() || end == all.data() + at || offset >= mark) return std::nullopt;
  return offset;
}

struct IdSpans {
  std::size_t first = 0;
  std::size_t first_size = 0;
  std::size_t second = 0;
};

// The two hex strings of "/ID [<...><...>]" in the dictionary at `from`.
std::optional<IdSpans> find_id(const Bytes& pdf, std::size_t from) {
  const std::string_view rest = text_of(pdf, from);
  // A cross-reference stream's dictionary ends at the first mark, a classic trailer comes before
  // the second. The nearer one bounds the search, so an /ID further on is not taken.
  const std::size_t dict_end = rest.find(">>\nstream");
  const std::size_t trailer_end = rest.find("startxref");
  const std::size_t limit = std::min(dict_end, trailer_end);
  const std::size_t key = rest.substr(0, limit).find("/ID [<");
  if (key == std::string_view::npos) return std::nullopt;
  IdSpans spans;
  spans.first = key + 6;
  const std::size_t close = rest.find("><", spans.first);
  if (close == std::string_view::npos || close > limit) return std::nullopt;
  spans.first_size = close - spans.first;
  spans.second = close + 2;
  // The closing bracket is compared too, so the second string is exactly 32 digits, the room
  // write_hex needs for 16 bytes.
  if (rest.substr(spans.second).substr(0, kPlaceholderId.size() + 2) != std::string(kPlaceholderId) + ">]") {
    return std::nullopt;
  }
  spans.first += from;
  spans.second += from;
  return spans;
}

void write_hex(Bytes& pdf, std::size_t at, const Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const unsigned char byte : digest) {
    pdf[at++] = static_cast<std::uint8_t>(kHex[byte >> 4]);
    pdf[at++] = static_cast<std::uint8_t>(kHex[byte & 15]);
  }
}

}  // namespace

bool stamp_content_id(Bytes& pdf, std::size_t threads) {
  const std::optional<std::size_t> xref = last_xref_offset(pdf);
  if (!xref) return false;
  const std::optional<IdSpans> id = find_id(pdf, *xref);
  if (!id) return false;
  // Must come before the writes: the digest covers the placeholder digits, not the ones that
  // replace them.
  const Digest digest = piecewise_md5(pdf, threads);
  // The writer repeats its own ID first when the source had none.
  if (text_of(pdf, id->first).substr(0, id->first_size) == kPlaceholderId) write_hex(pdf, id->first, digest);
  write_hex(pdf, id->second, digest);
  return true;
}

}  // namespace qv::convert::compress
