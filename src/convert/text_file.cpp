/*
 * Reads a file in large chunks and hands on repaired UTF-8, so memory use does not depend on the
 * file's size unless the caller collects the text. Each chunk is decoded as far as is certain, and
 * the undecoded tail moves to the front of the buffer for the next read. The whole-file form is a
 * sink that appends every piece.
 */
#include "convert/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "base/utf8.h"
#include "convert/guards/security.h"
#include "platform/sys_error.h"
#include "platform/unique_fd.h"

namespace qv::convert {
namespace {

constexpr std::size_t kReadBytes = 1 << 20;
// The longest UTF-8 sequence: a piece decodes as the whole file would while at least
// this much follows, so a shorter tail waits for the next read.
constexpr std::size_t kLongestSequence = 4;

}  // namespace

base::Result<void> read_text_file_lossy(const std::filesystem::path& path, const TextSink& piece) {
  if (auto size_ok = guards::check_file_size(path, guards::kMaxSourceBytes, "Text"); !size_ok) return size_ok;
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return base::fail(platform::error_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return base::fail(platform::error_text(errno));
  // A directory can be opened read-only, so it is turned away here.
  if (S_ISDIR(st.st_mode)) return base::fail(platform::error_text(EISDIR));

  // At most 3 bytes are carried over, so a read always has room; a read of zero bytes then can
  // only mean the end of the file.
  std::vector<char> buffer(kReadBytes + kLongestSequence);
  std::size_t held = 0;  // undecoded bytes at the start of the buffer
  std::string text;
  bool at_start = true;
  for (bool end = false; !end;) {
    const ssize_t got = ::read(fd.get(), buffer.data() + held, buffer.size() - held);
    if (got < 0) {
      if (errno == EINTR) continue;
      return base::fail(platform::error_text(errno));
    }
    end = got == 0;
    held += static_cast<std::size_t>(got);
    std::string_view bytes(buffer.data(), held);
    text.clear();
    // At the end the tail is decoded however short it is: a file cut off after 2 bytes of a
    // sequence still has them replaced.
    while (!bytes.empty() && (end || bytes.size() >= kLongestSequence)) {
      if (static_cast<unsigned char>(bytes.front()) < 0x80) {
        std::size_t run = 1;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
        at_start = false;
        text.append(bytes.substr(0, run));
        bytes.remove_prefix(run);
        continue;
      }
      const base::DecodedChar decoded = base::decode_utf8_char(bytes);
      // A skipped mark leaves at_start set, so several marks in a row are all dropped; after any
      // other character U+FEFF is kept.
      if (!(at_start && decoded.code_point == U'\uFEFF')) {
        at_start = false;
        if (decoded.valid) {
          text.append(bytes.substr(0, decoded.length));
        } else {
          base::append_utf8(text, base::replacement_character);
        }
      }
      bytes.remove_prefix(decoded.length);
    }
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    held = bytes.size();
    if (!text.empty()) {
      // The view is good only during the call, as the next round clears the text.
      if (auto r = piece(text); !r) return r;
    }
  }
  return base::ok();
}

base::Result<std::string> read_text_file_lossy(const std::filesystem::path& path) {
  std::string text;
  auto read = read_text_file_lossy(path, [&text](std::string_view piece) {
    text += piece;
    return base::ok();
  });
  if (!read) return std::move(read).take_error();
  return text;
}

}  // namespace qv::convert
