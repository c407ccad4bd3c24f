#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace cme {
namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// The folder part of a path, "." when it has none.
std::string FolderOf(const std::string& name) {
  const auto slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FileReadStatus ReadFileBytes(const std::string& name, std::size_t maxBytes,
                             std::vector<std::uint8_t>& bytes,
                             std::uint64_t& fileLength) {
  bytes.clear();
  fileLength = 0;
  // Opened without waiting: a FIFO without a writer, or a device, would
  // otherwise hold the open for good. Nothing but a regular file is read.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR ? FileReadStatus::Missing
                                               : FileReadStatus::Unreadable;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return FileReadStatus::Unreadable;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  const auto length = static_cast<std::uint64_t>(info.st_size);
  const std::size_t wanted =
      length < maxBytes ? static_cast<std::size_t>(length) : maxBytes;
  try {
    bytes.resize(wanted);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    bytes = std::vector<std::uint8_t>();
    return FileReadStatus::NoMemory;
  }
  std::size_t got = 0;
  bool failed = false;
  while (got < wanted) {
    const ssize_t n = ::read(fd, bytes.data() + got, wanted - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;  // an end before the expected length: keep what was read
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (failed) {
    bytes.clear();
    return FileReadStatus::Unreadable;
  }
  bytes.resize(got);
  fileLength = length;
  return FileReadStatus::Ok;
}

bool WriteFileReplacing(const std::string& name, const std::uint8_t* data,
                        std::size_t size, std::string& error) {
  if (name.empty()) {
    error = "empty file name";
    return false;
  }
  // A file its owner made read-only stays as it is. Renaming over it needs
  // only the folder's permission, so without this check the file that was
  // protected from writing would be replaced.
  if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
    error = ErrnoText(errno);
    return false;
  }
  std::string temp = FolderOf(name) + "/.cme-save-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = ErrnoText(errno);
    return false;
  }
  // Keep the permissions an existing file had; a new file gets the usual
  // mode for documents, subject to the umask.
  struct stat old {};
  if (::stat(name.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    ::fchmod(fd, old.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  if (!WriteAll(fd, data, size) || ::fsync(fd) != 0) {
    error = ErrnoText(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  if (::close(fd) != 0) {
    error = ErrnoText(errno);
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), name.c_str()) != 0) {
    error = ErrnoText(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

bool DeleteFile(const std::string& name) { return ::unlink(name.c_str()) == 0; }

}  // namespace cme
