/*
 * Unpacks a gzip archive into a temporary file and puts it in the program's place. install_program
 * creates the file, inflate_to fills it through write_all, and the rename comes only after
 * permissions, sync and close have succeeded. Fd and TempFile clean up on every early return, so a
 * failed step leaves no temporary file behind.
 */
#include "updater/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace qv::updater {
namespace {

// Reads errno, so call it directly after the failing system call.
std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Gives the caller the result that the destructor drops. The member is cleared first so that the
  // destructor does not close the same number again.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Removes the new file unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!kept_) ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// write may take fewer bytes than offered, so the loop continues from where it stopped; an
// interruption by a signal is retried.
base::Result<void> write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return base::fail(os_error("Couldn't write the new program"));
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return base::ok();
}

base::Result<void> inflate_to(std::span<const unsigned char> archive, int fd, std::uint64_t max_bytes) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib accept only the gzip format and check its trailer.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return base::fail("The update archive couldn't be unpacked");
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};
  z.next_in = const_cast<Bytef*>(archive.data());
  z.avail_in = static_cast<uInt>(archive.size());
  // avail_in is narrower than size_t on 64-bit systems: 2^32 + 5 bytes would be cut to 5, which
  // this comparison notices.
  if (archive.size() != z.avail_in) return base::fail("The update archive is too large");
  std::array<unsigned char, 1 << 16> buffer{};
  std::uint64_t written = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    z.next_out = buffer.data();
    z.avail_out = buffer.size();
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) return base::fail("The update archive is damaged or incomplete");
    const std::size_t n = buffer.size() - z.avail_out;
    written += n;
    // Counted before writing, so the file on disk never grows past the limit however far the
    // archive expands.
    if (written > max_bytes) return base::fail("The update archive unpacks to more than " + std::to_string(max_bytes >> 20) + " MB");
    if (auto done = write_all(fd, buffer.data(), n); !done) return done;
    if (status == Z_OK && n == 0 && z.avail_in == 0) return base::fail("The update archive is damaged or incomplete");
  }
  // Only a single gzip stream is accepted; a second one appended to it is refused.
  if (z.avail_in != 0) return base::fail("The update archive has data after its end");
  if (written == 0) return base::fail("The update archive is empty");
  return base::ok();
}

}  // namespace

base::Result<void> install_program(std::span<const unsigned char> archive, const std::filesystem::path& program,
                                   std::uint64_t max_bytes) {
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0) return base::fail(os_error("Couldn't find the installed program"));
  const std::filesystem::path folder = program.parent_path();
  // A file in the same folder is normally on the same file system, which rename needs. For
  // "/opt/app/tool" the pattern is "/opt/app/.tool.update-XXXXXX", and mkstemp writes the final
  // name into the string.
  std::string pattern = (folder / ("." + program.filename().string() + ".update-XXXXXX")).string();
  Fd fd(::mkstemp(pattern.data()));
  if (fd.get() < 0) return base::fail(os_error("Couldn't write beside the installed program"));
  // Created only after mkstemp succeeded, so there is always a file of our own to remove.
  TempFile temp(pattern);
  if (auto done = inflate_to(archive, fd.get(), max_bytes); !done) return done;
  // mkstemp creates the file for its owner alone and not executable. The mask drops the file type
  // and keeps the mode bits: 0100755 becomes 0755.
  if (::fchmod(fd.get(), info.st_mode & 07777) != 0) return base::fail(os_error("Couldn't make the new program runnable"));
  // The content must be on disk before the rename, or a crash could leave the program's name on an
  // incomplete file.
  if (::fsync(fd.get()) != 0) return base::fail(os_error("Couldn't write the new program"));
  if (!fd.close()) return base::fail(os_error("Couldn't write the new program"));
  if (::rename(temp.path().c_str(), program.c_str()) != 0) return base::fail(os_error("Couldn't replace the installed program"));
  temp.keep();
  // The rename itself lasts only once the folder is on disk too.
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The result is ignored because the new program is already in place.
  if (dir.get() >= 0) ::fsync(dir.get());
  return base::ok();
}

}  // namespace qv::updater
