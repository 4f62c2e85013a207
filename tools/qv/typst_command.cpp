#include "typst_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "kestrevane/render/typst_engine.h"
#include "kestrevane/render/typst_fonts.h"
#include "kestrevane/render/typst_world.h"

namespace qv::tools {

namespace {

namespace fs = std::filesystem;
namespace render = kestrevane::render;
using qv::base::fail;
using qv::base::Result;

constexpr std::string_view kUsage = "usage: qv typst IN.typ OUT.pdf [--pdf-a] [--pdf-ua] [--tagged]\n";

struct Request {
  fs::path input;
  fs::path output;
  render::PdfExportOptions pdf;
};

Result<Request> parse_args(std::span<char*> args) {
  Request request;
  std::vector<std::string_view> paths;
  for (char* raw : args) {
    const std::string_view arg(raw);
    if (arg == "--pdf-a") {
      request.pdf.pdf_a = true;
    } else if (arg == "--pdf-ua") {
      request.pdf.pdf_ua = true;
    } else if (arg == "--tagged") {
      request.pdf.tagged = true;
    } else if (arg.starts_with("--")) {
      return fail("unknown option " + std::string(arg));
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 2) return fail("expected IN.typ and OUT.pdf");
  request.input = paths[0];
  request.output = paths[1];
  // PDF/UA needs the tags; the standards carry a creation time.
  request.pdf.tagged = request.pdf.tagged || request.pdf.pdf_ua;
  if (request.pdf.pdf_a || request.pdf.pdf_ua) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    request.pdf.creation_time_unix = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
  }
  return request;
}

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path.string());
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("cannot read " + path.string());
  return data;
}

bool is_picture_name(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (std::string_view known : {".png", ".jpg", ".jpeg", ".gif", ".webp", ".svg", ".svgz", ".pdf"}) {
    if (ext == known) return true;
  }
  return false;
}

// The pictures lying directly in the folder, by file name. Links and anything
// that is not a regular file stay out, so the markup sees only what is there.
Result<std::vector<std::pair<std::string, std::string>>> read_pictures(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> pictures;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (it->symlink_status(ec).type() != fs::file_type::regular || !is_picture_name(path)) continue;
    Result<std::string> data = read_file(path);
    if (!data) return std::move(data).take_error();
    pictures.emplace_back(path.filename().string(), std::move(*data));
  }
  if (ec) return fail("cannot list " + folder.string() + ": " + ec.message());
  std::sort(pictures.begin(), pictures.end());
  return pictures;
}

// Writes through a temporary file beside the target, so a failure leaves no half file.
Result<void> write_atomically(const fs::path& target, const std::vector<std::uint8_t>& data) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot create a temporary file in " + folder.string());
  // mkostemp makes the file private; give it the mode a plain create would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool ok = written == data.size() && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!ok || !closed || std::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return fail("cannot write " + target.string());
  }
  return qv::base::ok();
}

Result<void> run(const Request& request) {
  Result<std::string> source = read_file(request.input);
  if (!source) return std::move(source).take_error();
  const fs::path folder = request.input.has_parent_path() ? request.input.parent_path() : fs::path(".");
  auto pictures = read_pictures(folder);
  if (!pictures) return std::move(pictures).take_error();

  render::TypstWorld::Builder builder(*source);
  for (const auto& [name, data] : *pictures) {
    builder.add_file(name, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  }
  for (const render::Font& font : render::bundled_fonts()) builder.add_font(font);
  Result<render::TypstWorld> world = std::move(builder).build();
  if (!world) return std::move(world).take_error();

  Result<render::LaidOutDocument> document = render::compile_document(*world);
  if (!document) return std::move(document).take_error();
  Result<std::vector<std::uint8_t>> pdf = render::export_pdf(*document, request.pdf);
  if (!pdf) return std::move(pdf).take_error();
  return write_atomically(request.output, *pdf);
}

}  // namespace

int run_typst_command(std::span<char*> args) {
  Result<Request> request = parse_args(args);
  if (!request) {
    std::fprintf(stderr, "qv typst: %s\n%.*s", request.error().c_str(), static_cast<int>(kUsage.size()), kUsage.data());
    return 2;
  }
  if (Result<void> done = run(*request); !done) {
    std::fprintf(stderr, "%s\n", done.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace qv::tools
