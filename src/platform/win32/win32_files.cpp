#include "platform/files.h"

#include <cstring>
#include <vector>

#include "platform/paths.h"
#include "platform/replacement_names.h"
#include "platform/win32/win32_text.h"

#include <aclapi.h>  // after windows.h, which win32_text.h brings
#include <winioctl.h>

namespace cme {
namespace {

// What a name stands for now.
enum class Kind { Missing, File, Other, Failed };

// Opened without any access right, which neither waits nor changes
// anything: devices ("CON", "NUL", "COM1"), pipes and folders are told from
// files on disk by their handle.
Kind KindOf(const std::wstring& name, DWORD& error) {
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Kind::Other;
  }
  const HANDLE handle = ::CreateFileW(name.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Kind::Missing;
    return Kind::Failed;
  }
  const DWORD type = ::GetFileType(handle);
  ::CloseHandle(handle);
  return type == FILE_TYPE_DISK ? Kind::File : Kind::Other;
}

bool WriteAll(HANDLE handle, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    constexpr std::size_t CHUNK = 1u << 30;
    const DWORD piece = static_cast<DWORD>(size < CHUNK ? size : CHUNK);
    DWORD written = 0;
    if (!::WriteFile(handle, data, piece, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Handles kept in the portable records as whole numbers; the invalid
// handle is -1 there too.
HANDLE HandleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t NumberOf(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// The part of a reparse point's data that a symbolic link has
// (REPARSE_DATA_BUFFER's SymbolicLinkReparseBuffer).
struct SymbolicLinkData {
  ULONG tag;
  USHORT dataLength;
  USHORT reserved;
  USHORT substituteOffset;
  USHORT substituteLength;
  USHORT printOffset;
  USHORT printLength;
  ULONG flags;  // LINK_IS_RELATIVE: the link is read from its own folder
};
constexpr ULONG LINK_IS_RELATIVE = 1;

// What the symbolic link `link` points at, as written in it. False when
// `link` is no symbolic link (any other reparse point, a cloud file's for
// one, is a file of its own here), with `error` 0, or when it cannot be
// read, with the system's error.
bool ReadSymbolicLink(const std::wstring& link, std::wstring& pointsAt, bool& relative,
                      DWORD& error) {
  error = 0;
  const HANDLE handle = ::CreateFileW(link.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = ::GetLastError();
    return false;
  }
  std::vector<std::uint8_t> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  const bool read = ::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                      static_cast<DWORD>(data.size()), &got, nullptr) != 0;
  ::CloseHandle(handle);
  SymbolicLinkData head{};
  if (!read || got < sizeof head) return false;
  std::memcpy(&head, data.data(), sizeof head);
  if (head.tag != IO_REPARSE_TAG_SYMLINK) return false;
  // The print name is the link as it was made; the substitute name the
  // system's form of it ("\??\C:\maps\castle.cbm").
  const bool print = head.printLength > 0;
  const std::size_t offset = sizeof head + (print ? head.printOffset : head.substituteOffset);
  const std::size_t length = print ? head.printLength : head.substituteLength;
  if (offset + length > got) return false;
  pointsAt.assign(reinterpret_cast<const wchar_t*>(data.data() + offset), length / sizeof(wchar_t));
  if (pointsAt.rfind(L"\\??\\UNC\\", 0) == 0) {
    pointsAt = L"\\\\" + pointsAt.substr(8);
  } else if (pointsAt.rfind(L"\\??\\", 0) == 0) {
    pointsAt = pointsAt.substr(4);
  }
  relative = (head.flags & LINK_IS_RELATIVE) != 0;
  return true;
}

// The file a save of `name` writes: the name itself, or, when it is a
// symbolic link, the file at the end of its chain of links (which need not
// exist yet), as on Linux. False with the reason in `error` when the chain
// cannot be followed.
bool ResolveSaveTarget(const std::string& name, std::string& target, std::string& error) {
  constexpr int MAX_LINKS = 40;
  target = name;
  for (int links = 0;; ++links) {
    std::wstring wide;
    if (!win32::ToWide(target, wide)) {
      error = "Invalid argument";
      return false;
    }
    // The name itself, not what it leads to: a link whose file is missing
    // is a link all the same.
    std::wstring pointsAt;
    bool relative = false;
    DWORD code = 0;
    if (!ReadSymbolicLink(wide, pointsAt, relative, code)) {
      return true;  // no link (a new file, a file, or what the checks that follow refuse)
    }
    if (links == MAX_LINKS) {
      error = "Too many levels of symbolic links";
      return false;
    }
    const std::string link = win32::ToUtf8(pointsAt);
    if (link.empty()) {
      error = "Invalid argument";
      return false;
    }
    // A relative link is read from the folder that holds it.
    target = relative && !IsAbsolutePath(link) ? FolderOfPath(target) + link : link;
  }
}

// How long after its last write a temporary file that no save holds open
// counts as left behind: a save holds its file until it is renamed, and
// gives it the current time as its last write just before, so this only
// guards against a file system that lets a clean-up open a file that is
// held.
constexpr ULONGLONG STALE_AFTER_100NS = 60ull * 10000000ull;  // one minute

// Removes the temporary files in `folder` that interrupted saves left. A
// running save holds its temporary file open from the moment it made it
// (CreateFileW makes and opens it in one step) until it renames it, and
// its handle shares no writing: a file that opens for deletion with
// nothing shared, and was last written a minute ago or more, has no save
// behind it any more.
void RemoveInterruptedSaves(const std::string& folder, const std::string& fileName) {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const ULONGLONG current = (ULONGLONG{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  std::wstring pattern;
  if (!win32::ToWide(folder + "*.cme-save", pattern)) return;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const std::string entry = win32::ToUtf8(found.cFileName);
    if (entry.empty() || !IsCleanupCandidate(entry, fileName)) continue;
    const ULONGLONG written = (ULONGLONG{found.ftLastWriteTime.dwHighDateTime} << 32) |
                              found.ftLastWriteTime.dwLowDateTime;
    if (written + STALE_AFTER_100NS > current) continue;
    std::wstring path;
    if (!win32::ToWide(folder + entry, path)) continue;
    const HANDLE stale = ::CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                       nullptr);
    if (stale != INVALID_HANDLE_VALUE) ::CloseHandle(stale);  // removed as it closes
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

// Failures that another program's handle on the file causes for a moment:
// Explorer's preview, a virus scanner or an indexer holding the target open
// without sharing deletion, or a file whose removal is still pending.
bool Transient(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED;
}

// Gives the new file (open as `file`) what the file it replaces has beyond
// its bytes, as ReplaceFileW would: its attributes (hidden, system,
// archive, not indexed...), its creation time, and its access rules
// (the DACL: as they are when they are protected from the folder's,
// else its own rules beside those the folder passes on). What cannot be
// read or set is left as the new file has it.
void KeepAttributesAndSecurity(const std::wstring& target, HANDLE file) {
  WIN32_FILE_ATTRIBUTE_DATA old{};
  if (::GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &old)) {
    FILE_BASIC_INFO basic{};
    basic.CreationTime.LowPart = old.ftCreationTime.dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(old.ftCreationTime.dwHighDateTime);
    constexpr DWORD KEPT = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE;
    basic.FileAttributes = (old.dwFileAttributes & KEPT) != 0 ? old.dwFileAttributes & KEPT
                                                              : FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
  }
  PACL rules = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &rules, nullptr, &descriptor) != ERROR_SUCCESS) {
    return;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (rules != nullptr && ::GetSecurityDescriptorControl(descriptor, &control, &revision)) {
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0
                                         ? PROTECTED_DACL_SECURITY_INFORMATION
                                         : UNPROTECTED_DACL_SECURITY_INFORMATION);
    ::SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, rules, nullptr);
  }
  ::LocalFree(descriptor);
}

// Puts the temporary file in the target's place with one rename, which
// replaces the target whole or not at all (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING; write-through: it returns once the new name
// is on disk), tried again while the failure is a transient one, for up
// to REPLACE_PATIENCE_MS in all. Returns 0 or the failure.
constexpr ULONGLONG REPLACE_PATIENCE_MS = 2000;
DWORD ReplaceWithRetries(const std::wstring& target, const std::wstring& temp) {
  const ULONGLONG start = ::GetTickCount64();
  DWORD pause = 10;
  for (;;) {
    DWORD error = 0;
    if (!::MoveFileExW(temp.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      error = ::GetLastError();
    }
    if (error == 0 || !Transient(error) || ::GetTickCount64() - start >= REPLACE_PATIENCE_MS) {
      return error;
    }
    ::Sleep(pause);
    pause = pause * 2 < 200 ? pause * 2 : 200;
  }
}

// The reason for a replacement of `target` that failed: a file another
// program kept open past the retries is said to be in use, not forbidden
// (a rename over it is refused as access denied; an open for deletion
// tells a sharing violation from a missing right).
std::string ReplaceErrorText(const std::wstring& target, DWORD error) {
  if (error == ERROR_ACCESS_DENIED) {
    const HANDLE probe = ::CreateFileW(target.c_str(), DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      ::CloseHandle(probe);
    } else if (::GetLastError() == ERROR_SHARING_VIOLATION) {
      error = ERROR_SHARING_VIOLATION;
    }
  }
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    return "in use by another program";
  }
  return win32::ErrorText(error);
}

}  // namespace

FileReadStatus OpenFileStream(const std::string& name, FileStream& stream) {
  std::wstring wide;
  if (name.empty() || !win32::ToWide(name, wide)) return FileReadStatus::Missing;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileReadStatus::Folder;
  }
  const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return FileReadStatus::Missing;
    }
    return error == ERROR_ACCESS_DENIED ? FileReadStatus::NoPermission
                                        : FileReadStatus::Unreadable;
  }
  // Nothing but a file on disk is read: a device or a pipe could wait.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return FileReadStatus::NotRegular;
  }
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle, &size) || size.QuadPart < 0) {
    ::CloseHandle(handle);
    return FileReadStatus::Unreadable;
  }
  stream.handle = NumberOf(handle);
  stream.length = static_cast<std::uint64_t>(size.QuadPart);
  return FileReadStatus::Ok;
}

std::int64_t FileStreamRead(FileStream& stream, std::uint8_t* into, std::size_t size) {
  if (stream.handle == -1) return -1;
  std::size_t got = 0;
  while (got < size) {
    constexpr std::size_t CHUNK = 1u << 30;
    const std::size_t left = size - got;
    DWORD n = 0;
    if (!::ReadFile(HandleOf(stream.handle), into + got,
                    static_cast<DWORD>(left < CHUNK ? left : CHUNK), &n, nullptr)) {
      return -1;
    }
    if (n == 0) break;  // the end of the file
    got += n;
  }
  return static_cast<std::int64_t>(got);
}

void CloseFileStream(FileStream& stream) {
  if (stream.handle == -1) return;
  ::CloseHandle(HandleOf(stream.handle));
  stream.handle = -1;
}

bool BeginReplacingFile(const std::string& name, FileReplacement& replacement,
                        std::string& error) {
  replacement = FileReplacement{};
  if (name.empty()) {
    error = "empty file name";
    return false;
  }
  std::string resolved;
  if (!ResolveSaveTarget(name, resolved, error)) return false;
  std::wstring target;
  if (!win32::ToWide(resolved, target)) {
    error = "Invalid argument";
    return false;
  }
  DWORD code = 0;
  const Kind kind = KindOf(target, code);
  // A device, pipe or folder stays what it is.
  if (kind == Kind::Other) {
    error = "not a regular file";
    return false;
  }
  if (kind == Kind::Failed) {
    error = win32::ErrorText(code);
    return false;
  }
  // A file made read-only stays as it is.
  if (kind == Kind::File) {
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      error = win32::ErrorText(ERROR_ACCESS_DENIED);
      return false;
    }
  }
  const std::string folder = FolderOfPath(resolved);
  const std::string fileName = FileNameOfPath(resolved);
  RemoveInterruptedSaves(folder, fileName);
  // Made and opened in one step under a name no file has. The handle
  // shares reading and deletion, so that MoveFileExW may rename the file
  // while it is held, and not writing, so that no clean-up can open it for
  // its removal meanwhile; WRITE_DAC lets it take the replaced file's
  // access rules.
  for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
    const std::string temporary = folder + ReplacementTemporaryName(fileName);
    std::wstring temp;
    if (!win32::ToWide(temporary, temp)) {
      error = "Invalid argument";
      return false;
    }
    const HANDLE handle = ::CreateFileW(temp.c_str(), GENERIC_WRITE | WRITE_DAC,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD failure = ::GetLastError();
      if (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS) continue;
      error = win32::ErrorText(failure);
      return false;
    }
    replacement.handle = NumberOf(handle);
    replacement.target = resolved;
    replacement.temporary = temporary;
    return true;
  }
  error = win32::ErrorText(ERROR_FILE_EXISTS);
  return false;
}

bool ReplacementWrite(FileReplacement& replacement, const std::uint8_t* data,
                      std::size_t size, std::string& error) {
  if (replacement.handle == -1 || replacement.flushed) {
    error = "no replacement is open";
    return false;
  }
  if (!WriteAll(HandleOf(replacement.handle), data, size)) {
    error = win32::ErrorText(::GetLastError());
    AbandonReplacingFile(replacement);
    return false;
  }
  return true;
}

bool FlushReplacingFile(FileReplacement& replacement, std::string& error) {
  if (replacement.handle == -1) {
    error = "no replacement is open";
    return false;
  }
  if (!::FlushFileBuffers(HandleOf(replacement.handle))) {
    error = win32::ErrorText(::GetLastError());
    AbandonReplacingFile(replacement);
    return false;
  }
  replacement.flushed = true;
  return true;
}

bool CommitReplacingFile(FileReplacement& replacement, std::string& error) {
  if (replacement.handle == -1) {
    error = "no replacement is open";
    return false;
  }
  std::wstring target;
  std::wstring temp;
  win32::ToWide(replacement.target, target);
  win32::ToWide(replacement.temporary, temp);
  const HANDLE file = HandleOf(replacement.handle);
  if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    KeepAttributesAndSecurity(target, file);
  }
  // Its last write is now, so that no clean-up takes it for a stale file
  // even after the handle is gone. The handle is held through the rename
  // (it shares deletion), so that no clean-up takes it meanwhile.
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  ::SetFileTime(file, nullptr, nullptr, &now);
  const DWORD failure = ReplaceWithRetries(target, temp);
  if (failure != 0) {
    error = ReplaceErrorText(target, failure);
    AbandonReplacingFile(replacement);
    return false;
  }
  ::CloseHandle(file);
  replacement = FileReplacement{};
  return true;
}

void AbandonReplacingFile(FileReplacement& replacement) {
  std::wstring temp;
  if (!replacement.temporary.empty() && win32::ToWide(replacement.temporary, temp)) {
    ::DeleteFileW(temp.c_str());  // the handle shares deletion: gone once it closes
  }
  if (replacement.handle != -1) ::CloseHandle(HandleOf(replacement.handle));
  replacement = FileReplacement{};
}

bool RemoveFile(const std::string& name) {
  std::wstring wide;
  return win32::ToWide(name, wide) && !wide.empty() && ::DeleteFileW(wide.c_str()) != 0;
}

}  // namespace cme
