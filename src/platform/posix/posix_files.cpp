#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cme {
namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// The folder part of a path with its closing slash ("maps/" for
// "maps/level.cbm", "/" for "/level.cbm"); empty when it has none.
std::string FolderPrefix(const std::string& name) {
  const auto slash = name.find_last_of('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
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

// A file size limit (ulimit -f) ends a process whose write crosses it with
// SIGXFSZ, half-way through the temporary file. Ignored, the write fails
// with EFBIG instead and the save reports it. A handler set by someone
// else, or the signal already ignored, is left as it is.
void IgnoreFileSizeSignal() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

// The file a save of `name` writes: the name itself, or, when it is a
// symbolic link, the file at the end of its chain of links (which need not
// exist yet). Folders along the way are left to the system. False with the
// reason in `error` when the chain cannot be followed.
bool ResolveSaveTarget(const std::string& name, std::string& target, std::string& error) {
  constexpr int MAX_LINKS = 40;  // as the system's own limit for a path
  target = name;
  for (int links = 0;; ++links) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
      if (errno == ENOENT) return true;  // a new file
      error = ErrnoText(errno);
      return false;
    }
    if (!S_ISLNK(info.st_mode)) return true;
    if (links == MAX_LINKS) {
      error = ErrnoText(ELOOP);
      return false;
    }
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(target.c_str(), buffer, sizeof buffer);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
      error = ErrnoText(length < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    const std::string link(buffer, static_cast<std::size_t>(length));
    // A relative link is read from the folder that holds it.
    target = !link.empty() && link.front() == '/' ? link : FolderPrefix(target) + link;
  }
}

// The temporary file of a save of `target`, next to it and named after it,
// so that the next save of the same target finds and removes what an
// interrupted one left behind. Cut to fit a folder entry.
std::string TemporaryNameFor(const std::string& target) {
  constexpr std::size_t MAX_ENTRY = 255;
  const char* const PREFIX = ".";
  const char* const SUFFIX = ".cme-save";
  const std::size_t room = MAX_ENTRY - std::strlen(PREFIX) - std::strlen(SUFFIX);
  const std::string folder = FolderPrefix(target);
  std::string base = target.substr(folder.size());
  if (base.size() > room) base.resize(room);
  return folder + PREFIX + base + SUFFIX;
}

// Gives the new file the owner and group of the one it replaces where the
// process may: root may give it to anyone, others only to a group of
// their own. Anything refused keeps the process's own.
void KeepOwner(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
  ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

// Flushes the folder, so that a rename in it survives a power cut. A
// folder that cannot be flushed (some file systems refuse) is no failure
// of the save: the file itself is on disk.
void SyncFolder(const std::string& target) {
  const std::string folder = FolderPrefix(target);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

FileReadStatus OpenFileStream(const std::string& name, FileStream& stream) {
  stream = FileStream{};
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
  stream.handle = fd;
  stream.length = static_cast<std::uint64_t>(info.st_size);
  return FileReadStatus::Ok;
}

std::int64_t FileStreamRead(FileStream& stream, std::uint8_t* into, std::size_t size) {
  if (stream.handle < 0) return -1;
  const int fd = static_cast<int>(stream.handle);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, into + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;  // the end of the file
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(got);
}

void CloseFileStream(FileStream& stream) {
  if (stream.handle >= 0) ::close(static_cast<int>(stream.handle));
  stream = FileStream{};
}

bool BeginReplacingFile(const std::string& name, FileReplacement& replacement,
                        std::string& error) {
  replacement = FileReplacement{};
  if (name.empty()) {
    error = "empty file name";
    return false;
  }
  IgnoreFileSizeSignal();
  std::string target;
  if (!ResolveSaveTarget(name, target, error)) return false;
  struct stat old {};
  const bool replacing = ::lstat(target.c_str(), &old) == 0;
  if (!replacing && errno != ENOENT) {
    error = ErrnoText(errno);
    return false;
  }
  // A device, FIFO, socket or folder stays what it is: renaming over it
  // would put a file in its place.
  if (replacing && !S_ISREG(old.st_mode)) {
    error = "not a regular file";
    return false;
  }
  // A file its owner made read-only stays as it is. Renaming over it needs
  // only the folder's permission, so without this check the file that was
  // protected from writing would be replaced.
  if (replacing && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    error = ErrnoText(errno);
    return false;
  }
  const std::string temp = TemporaryNameFor(target);
  ::unlink(temp.c_str());  // left by an interrupted save of this target
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = ErrnoText(errno);
    return false;
  }
  // Keep the owner and permissions an existing file had (the owner first:
  // changing it clears set-user-ID bits); a new file gets the usual mode
  // for documents, subject to the umask.
  if (replacing) {
    KeepOwner(fd, old);
    ::fchmod(fd, old.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  replacement.handle = fd;
  replacement.target = target;
  replacement.temporary = temp;
  return true;
}

bool ReplacementWrite(FileReplacement& replacement, const std::uint8_t* data,
                      std::size_t size, std::string& error) {
  if (replacement.handle < 0) {
    error = ErrnoText(EBADF);
    return false;
  }
  if (!WriteAll(static_cast<int>(replacement.handle), data, size)) {
    error = ErrnoText(errno);
    AbandonReplacingFile(replacement);
    return false;
  }
  return true;
}

bool FinishReplacingFile(FileReplacement& replacement, std::string& error) {
  if (replacement.handle < 0) {
    error = ErrnoText(EBADF);
    return false;
  }
  const int fd = static_cast<int>(replacement.handle);
  if (::fsync(fd) != 0) {
    error = ErrnoText(errno);
    AbandonReplacingFile(replacement);
    return false;
  }
  replacement.handle = -1;
  if (::close(fd) != 0) {
    error = ErrnoText(errno);
    AbandonReplacingFile(replacement);
    return false;
  }
  if (::rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0) {
    error = ErrnoText(errno);
    AbandonReplacingFile(replacement);
    return false;
  }
  SyncFolder(replacement.target);
  replacement = FileReplacement{};
  return true;
}

void AbandonReplacingFile(FileReplacement& replacement) {
  if (replacement.handle >= 0) ::close(static_cast<int>(replacement.handle));
  if (!replacement.temporary.empty()) ::unlink(replacement.temporary.c_str());
  replacement = FileReplacement{};
}

bool RemoveFile(const std::string& name) { return ::unlink(name.c_str()) == 0; }

}  // namespace cme
