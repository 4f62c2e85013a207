// Helpers for the Typst bridge tests: compiling markup, temporary folders, and the
// poppler command-line tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "kestrevane/render/typst_engine.h"

namespace kestrevane::render::testing {

using Files = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// Compiles markup with the bundled fonts and the given pictures.
qv::base::Result<LaidOutDocument> compile_markup(std::string_view markup, const Files& files = {});

std::vector<std::uint8_t> bytes_of(std::string_view text);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& data);

// A private temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

bool tool_available(std::string_view tool);

struct CommandOutput {
  int exit_code = -1;
  std::string out;  // standard output, and standard error when asked for
};
// Runs a command line built only from the test's own paths.
CommandOutput run_command(const std::string& command);

struct Word {
  std::string text;
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  std::size_t page = 0;  // 0-based
};
// The words of a PDF with their boxes, from `pdftotext -bbox`; none when the tool fails.
std::optional<std::vector<Word>> pdf_words(const std::vector<std::uint8_t>& pdf);
// `pdfinfo` output of a PDF; none when the tool fails.
std::optional<std::string> pdf_info(const std::vector<std::uint8_t>& pdf);

}  // namespace kestrevane::render::testing
