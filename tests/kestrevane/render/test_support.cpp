/*
 * Implements the helpers the render tests share: building a world from markup, moving bytes to and
 * from files, and running command-line tools. The PDF readers write the bytes into a TempDir, run
 * a poppler tool on that file through run_command and return nothing when its exit code is not
 * zero. The folder is removed when the reader returns, after the output has been captured.
 */
#include "test_support.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sys/wait.h>

#include "kestrevane/render/typst_fonts.h"
#include "kestrevane/render/typst_world.h"

namespace kestrevane::render::testing {

namespace fs = std::filesystem;

qv::base::Result<LaidOutDocument> compile_markup(std::string_view markup, const Files& files) {
  TypstWorld::Builder builder(markup);
  for (const auto& [name, data] : files) builder.add_file(name, data);
  for (const Font& font : bundled_fonts()) builder.add_font(font);
  // build() consumes the builder, so pictures and fonts have to be added before this point.
  auto world = std::move(builder).build();
  if (!world) return std::move(world).take_error();
  return compile_document(*world);
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  // A file that cannot be opened reads as an empty vector; callers that need the content check for
  // that.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so it needs a writable string. If it fails,
  // path_ stays empty.
  std::string pattern = (fs::temp_directory_path() / "qv-typst-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) fs::remove_all(path_, ec);
}

bool tool_available(std::string_view tool) {
  // The name is put into the command unquoted, so it has to be a plain tool name.
  const std::string command = "command -v " + std::string(tool) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

CommandOutput run_command(const std::string& command) {
  CommandOutput result;
  FILE* pipe = ::popen(command.c_str(), "r");
  // The result still holds its default exit code of -1 here.
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
  // Closed after the output has been read to its end; closing earlier could stop a child that is
  // still writing.
  const int status = ::pclose(pipe);
  // A child ended by a signal has no exit status and is reported as -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::optional<std::vector<Word>> pdf_words(const std::vector<std::uint8_t>& pdf) {
  const TempDir dir;
  const fs::path file = dir.path() / "in.pdf";
  write_bytes(file, pdf);
  const CommandOutput out = run_command("pdftotext -bbox '" + file.string() + "' - 2>/dev/null");
  if (out.exit_code != 0) return std::nullopt;
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  // Offsets of the page elements in ascending order, as the binary search below needs.
  std::vector<std::size_t> page_starts;
  for (std::size_t at = out.out.find("<page "); at != std::string::npos; at = out.out.find("<page ", at + 1)) {
    page_starts.push_back(at);
  }
  std::vector<Word> words;
  for (auto it = std::sregex_iterator(out.out.begin(), out.out.end(), word); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const auto position = static_cast<std::size_t>(m.position(0));
    // Counts the pages that start at or before the word. With pages starting at 100 and 900, a
    // word at 950 gives 2 and so page index 1.
    const auto after = std::upper_bound(page_starts.begin(), page_starts.end(), position) - page_starts.begin();
    words.push_back(Word{m[5].str(), std::stod(m[1].str()), std::stod(m[2].str()), std::stod(m[3].str()),
                         std::stod(m[4].str()), after > 0 ? static_cast<std::size_t>(after - 1) : 0});
  }
  return words;
}

std::optional<std::string> pdf_info(const std::vector<std::uint8_t>& pdf) {
  const TempDir dir;
  const fs::path file = dir.path() / "in.pdf";
  write_bytes(file, pdf);
  // Asking for a page range makes pdfinfo print a size line for each page in it.
  const CommandOutput out = run_command("pdfinfo -f 1 -l 1000 '" + file.string() + "' 2>/dev/null");
  if (out.exit_code != 0) return std::nullopt;
  return out.out;
}

}  // namespace kestrevane::render::testing
