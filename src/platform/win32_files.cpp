#include "platform/files.h"

#include <cstring>
#include <new>

#include "platform/win32_text.h"

namespace cme {
namespace {

// The folder part of a path with its closing separator ("maps\" for
// "maps\level.cbm", "C:/" for "C:/level.cbm", "C:" for "C:level.cbm");
// empty when it has none. Windows takes both '\' and '/'.
std::string FolderPrefix(const std::string& name) {
  const auto separator = name.find_last_of("\\/");
  if (separator != std::string::npos) return name.substr(0, separator + 1);
  if (name.size() >= 2 && name[1] == ':') return name.substr(0, 2);
  return std::string();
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

}  // namespace

FileReadStatus ReadFileBytes(const std::string& name, std::size_t maxBytes,
                             std::vector<std::uint8_t>& bytes,
                             std::uint64_t& fileLength) {
  bytes.clear();
  fileLength = 0;
  std::wstring wide;
  if (name.empty() || !win32::ToWide(name, wide)) return FileReadStatus::Missing;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileReadStatus::Unreadable;
  }
  const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? FileReadStatus::Missing
               : FileReadStatus::Unreadable;
  }
  // Nothing but a file on disk is read: a device or a pipe could wait.
  LARGE_INTEGER size{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size) ||
      size.QuadPart < 0) {
    ::CloseHandle(handle);
    return FileReadStatus::Unreadable;
  }
  const auto length = static_cast<std::uint64_t>(size.QuadPart);
  const std::size_t wanted = length < maxBytes ? static_cast<std::size_t>(length) : maxBytes;
  try {
    bytes.resize(wanted);
  } catch (const std::bad_alloc&) {
    ::CloseHandle(handle);
    bytes = std::vector<std::uint8_t>();
    return FileReadStatus::NoMemory;
  }
  std::size_t got = 0;
  bool failed = false;
  while (got < wanted) {
    constexpr std::size_t CHUNK = 1u << 30;
    const std::size_t left = wanted - got;
    DWORD n = 0;
    if (!::ReadFile(handle, bytes.data() + got, static_cast<DWORD>(left < CHUNK ? left : CHUNK), &n,
                    nullptr)) {
      failed = true;
      break;
    }
    if (n == 0) break;  // an end before the expected length: keep what was read
    got += n;
  }
  ::CloseHandle(handle);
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
  std::wstring target;
  std::wstring temp;
  if (!win32::ToWide(name, target) || !win32::ToWide(TemporaryNameFor(name), temp)) {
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
  ::DeleteFileW(temp.c_str());  // left by an interrupted save of this target
  const HANDLE handle = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = win32::ErrorText(::GetLastError());
    return false;
  }
  if (!WriteAll(handle, data, size) || !::FlushFileBuffers(handle)) {
    error = win32::ErrorText(::GetLastError());
    ::CloseHandle(handle);
    ::DeleteFileW(temp.c_str());
    return false;
  }
  if (!::CloseHandle(handle)) {
    error = win32::ErrorText(::GetLastError());
    ::DeleteFileW(temp.c_str());
    return false;
  }
  // Write-through: the call returns once the new name is on disk.
  if (!::MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = win32::ErrorText(::GetLastError());
    ::DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

bool DeleteFile(const std::string& name) {
  std::wstring wide;
  return win32::ToWide(name, wide) && !wide.empty() && ::DeleteFileW(wide.c_str()) != 0;
}

}  // namespace cme
