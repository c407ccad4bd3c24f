#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/replacement_names.h"

namespace cme {
namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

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
    target = !link.empty() && link.front() == '/' ? link : FolderOfPath(target) + link;
  }
}

// Gives the new file the owner and group of the one it replaces where the
// process may: root may give it to anyone, others only to a group of
// their own. Anything refused keeps the process's own.
void KeepOwner(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
  // The group alone; refused, the file keeps the process's group.
  const int groupKept = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  static_cast<void>(groupKept);
}

// Flushes the folder, so that a rename in it survives a power cut. A
// folder that cannot be flushed (some file systems refuse) is no failure
// of the save: the file itself is on disk.
void SyncFolder(const std::string& target) {
  const std::string folder = FolderOfPath(target);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Removes the temporary files in `folder` ("" for the working folder) that
// interrupted saves left. A running save holds an exclusive lock on its
// temporary file from the moment it made it until it was renamed or
// removed; a file whose lock can be taken has no save behind it any more.
// The lock is held while the file is removed, and the name is removed only
// while it still names the file that was locked. Files that cannot be
// opened or locked (another user's, a file system without locks) stay.
void RemoveInterruptedSaves(const std::string& folder, const std::string& fileName) {
  DIR* const entries = ::opendir(folder.empty() ? "." : folder.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (!IsCleanupCandidate(name, fileName)) continue;
    const std::string path = folder + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(entries);
}

// Makes the temporary file of a replacement of `target` under a name no
// other file has, locked as in use (see RemoveInterruptedSaves). Returns
// its descriptor, or -1 with errno set.
int CreateTemporaryFile(const std::string& target, mode_t mode, std::string& temporary) {
  const std::string folder = FolderOfPath(target);
  const std::string fileName = FileNameOfPath(target);
  for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
    temporary = folder + ReplacementTemporaryName(fileName);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // another save's name: draw again
      return -1;
    }
    // A clean-up may have locked the new file in the moment before this
    // lock: it then removed it, and the file has no name any more. A file
    // system without locks keeps clean-ups from removing anything at all.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

FileReadStatus OpenFileStream(const std::string& name, FileStream& stream) {
  stream = FileStream{};
  // Opened without waiting: a FIFO without a writer, or a device, would
  // otherwise hold the open for good. Nothing but a regular file is read.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileReadStatus::Missing;
    if (errno == EACCES || errno == EPERM) return FileReadStatus::NoPermission;
    // A socket, or a device without its driver, cannot be opened at all.
    if (errno == ENXIO || errno == ENODEV) return FileReadStatus::NotRegular;
    return FileReadStatus::Unreadable;
  }
  struct stat info {};
  const bool statted = ::fstat(fd, &info) == 0;
  if (!statted || !S_ISREG(info.st_mode)) {
    ::close(fd);
    if (!statted) return FileReadStatus::Unreadable;
    return S_ISDIR(info.st_mode) ? FileReadStatus::Folder : FileReadStatus::NotRegular;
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
  RemoveInterruptedSaves(FolderOfPath(target), FileNameOfPath(target));
  // A new file gets the usual mode for documents less the umask, which the
  // system applies as it makes the file. A replaced file's mode and owner
  // are given to the new one: it starts private, so that nobody the old
  // file kept out can open it before it has them (the owner first:
  // changing it clears set-user-ID bits).
  std::string temp;
  const int fd = CreateTemporaryFile(target, replacing ? 0600 : 0666, temp);
  if (fd < 0) {
    error = ErrnoText(errno);
    return false;
  }
  if (replacing) {
    KeepOwner(fd, old);
    ::fchmod(fd, old.st_mode & 07777);
  }
  replacement.handle = fd;
  replacement.target = target;
  replacement.temporary = temp;
  return true;
}

bool ReplacementWrite(FileReplacement& replacement, const std::uint8_t* data,
                      std::size_t size, std::string& error) {
  if (replacement.handle < 0 || replacement.flushed) {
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

bool FlushReplacingFile(FileReplacement& replacement, std::string& error) {
  if (replacement.handle < 0) {
    error = ErrnoText(EBADF);
    return false;
  }
  if (::fsync(static_cast<int>(replacement.handle)) != 0) {
    error = ErrnoText(errno);
    AbandonReplacingFile(replacement);
    return false;
  }
  replacement.flushed = true;
  return true;
}

bool CommitReplacingFile(FileReplacement& replacement, std::string& error) {
  if (replacement.handle < 0) {
    error = ErrnoText(EBADF);
    return false;
  }
  if (::rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0) {
    error = ErrnoText(errno);
    AbandonReplacingFile(replacement);
    return false;
  }
  SyncFolder(replacement.target);
  // Closed only now: the lock marked the temporary file in use up to its
  // rename. Its contents were flushed, so the close has nothing to report.
  ::close(static_cast<int>(replacement.handle));
  replacement = FileReplacement{};
  return true;
}

void AbandonReplacingFile(FileReplacement& replacement) {
  // Removed while still locked, so that no clean-up takes it for another.
  if (!replacement.temporary.empty()) ::unlink(replacement.temporary.c_str());
  if (replacement.handle >= 0) ::close(static_cast<int>(replacement.handle));
  replacement = FileReplacement{};
}

bool RemoveFile(const std::string& name) { return ::unlink(name.c_str()) == 0; }

}  // namespace cme
