#include "platform/files.h"

#include <cstring>

#include "platform/win32/win32_text.h"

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

// Handles kept in the portable records as whole numbers; the invalid
// handle is -1 there too.
HANDLE HandleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t NumberOf(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

}  // namespace

FileReadStatus OpenFileStream(const std::string& name, FileStream& stream) {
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
  replacement.handle = NumberOf(handle);
  replacement.target = name;
  replacement.temporary = TemporaryNameFor(name);
  return true;
}

bool ReplacementWrite(FileReplacement& replacement, const std::uint8_t* data,
                      std::size_t size, std::string& error) {
  if (replacement.handle == -1) {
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

bool FinishReplacingFile(FileReplacement& replacement, std::string& error) {
  if (replacement.handle == -1) {
    error = "no replacement is open";
    return false;
  }
  if (!::FlushFileBuffers(HandleOf(replacement.handle))) {
    error = win32::ErrorText(::GetLastError());
    AbandonReplacingFile(replacement);
    return false;
  }
  const HANDLE handle = HandleOf(replacement.handle);
  replacement.handle = -1;
  if (!::CloseHandle(handle)) {
    error = win32::ErrorText(::GetLastError());
    AbandonReplacingFile(replacement);
    return false;
  }
  std::wstring target;
  std::wstring temp;
  win32::ToWide(replacement.target, target);
  win32::ToWide(replacement.temporary, temp);
  // Write-through: the call returns once the new name is on disk.
  if (!::MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = win32::ErrorText(::GetLastError());
    AbandonReplacingFile(replacement);
    return false;
  }
  replacement.temporary.clear();
  return true;
}

void AbandonReplacingFile(FileReplacement& replacement) {
  if (replacement.handle != -1) {
    ::CloseHandle(HandleOf(replacement.handle));
    replacement.handle = -1;
  }
  std::wstring temp;
  if (!replacement.temporary.empty() && win32::ToWide(replacement.temporary, temp)) {
    ::DeleteFileW(temp.c_str());
  }
  replacement.temporary.clear();
}

bool RemoveFile(const std::string& name) {
  std::wstring wide;
  return win32::ToWide(name, wide) && !wide.empty() && ::DeleteFileW(wide.c_str()) != 0;
}

}  // namespace cme
