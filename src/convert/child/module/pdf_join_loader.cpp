// The office helper's PDF joiner: the module beside the helper, loaded at the first join.
// The helper links this in place of the office package's own joiner.
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "convert/child/module/pdf_join_api.h"
#include "kestrevane/render/pdf_join.h"

namespace kestrevane::render {
namespace {

namespace module = qv::convert::module;

struct Joiner {
  module::PdfJoinFn join = nullptr;
  std::string failure;
};

Joiner load_joiner() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {nullptr, "PDF export failed: the program's folder is unknown"};
  const std::filesystem::path file = program.parent_path() / module::kPdfJoinFileName;
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return {nullptr, std::string("PDF export failed: ") + ::dlerror()};
  const auto entry = reinterpret_cast<module::PdfJoinEntryFn>(::dlsym(handle, module::kPdfJoinEntryName));
  if (entry == nullptr) return {nullptr, "PDF export failed: " + file.string() + " has no " + module::kPdfJoinEntryName};
  return {entry(), {}};
}

}  // namespace

qv::base::Result<std::vector<std::uint8_t>> join_pdf_parts(std::span<const std::vector<std::uint8_t>> parts) {
  // Loaded once and kept: the module stays until the helper ends.
  static const Joiner joiner = load_joiner();
  if (joiner.join == nullptr) return qv::base::fail(joiner.failure);
  return joiner.join(parts);
}

}  // namespace kestrevane::render
