// Whole-file reads and replacements, built on each system's piece-by-piece
// file calls.
#include "platform/files.h"

#include <new>

namespace cme {

const char* FileReadProblem(FileReadStatus status) {
  switch (status) {
    case FileReadStatus::Ok: return "";
    case FileReadStatus::Missing: return "no such file";
    case FileReadStatus::Folder: return "it is a folder";
    case FileReadStatus::NoPermission: return "permission denied";
    case FileReadStatus::NotRegular: return "not a regular file";
    case FileReadStatus::Unreadable: break;
    case FileReadStatus::NoMemory: return "it does not fit in the memory";
  }
  return "it could not be read";
}

FileReadStatus ReadFileBytes(const std::string& name, std::size_t maxBytes,
                             std::vector<std::uint8_t>& bytes,
                             std::uint64_t& fileLength) {
  fileLength = 0;
  FileStream stream;
  const FileReadStatus status = OpenFileStream(name, stream);
  if (status != FileReadStatus::Ok) {
    bytes.clear();
    return status;
  }
  const std::uint64_t length = stream.length;
  const std::size_t wanted =
      length < maxBytes ? static_cast<std::size_t>(length) : maxBytes;
  // The block given is reused as it is: the read writes every byte kept,
  // so only bytes beyond its old size are zeroed first.
  try {
    bytes.resize(wanted);
  } catch (const std::bad_alloc&) {
    CloseFileStream(stream);
    bytes = std::vector<std::uint8_t>();
    return FileReadStatus::NoMemory;
  }
  // An end before the expected length keeps what was read.
  const std::int64_t got = FileStreamRead(stream, bytes.data(), wanted);
  CloseFileStream(stream);
  if (got < 0) {
    bytes.clear();
    return FileReadStatus::Unreadable;
  }
  bytes.resize(static_cast<std::size_t>(got));
  fileLength = length;
  return FileReadStatus::Ok;
}

bool WriteFileReplacing(const std::string& name, const std::uint8_t* data,
                        std::size_t size, std::string& error) {
  FileReplacement replacement;
  return BeginReplacingFile(name, replacement, error) &&
         ReplacementWrite(replacement, data, size, error) &&
         FinishReplacingFile(replacement, error);
}

bool FinishReplacingFile(FileReplacement& replacement, std::string& error) {
  if (!replacement.flushed && !FlushReplacingFile(replacement, error)) return false;
  return CommitReplacingFile(replacement, error);
}

}  // namespace cme
