#pragma once
// Whole-file reads and safe replacement writes, one file at a time.
// Names are relative to the working directory unless absolute.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cme {

enum class FileReadStatus {
  Ok,
  Missing,     // no such file
  Unreadable,  // not a regular file (folder, FIFO, device, socket), or no permission
  NoMemory,    // the bytes asked for could not be held in memory
};

// Reads at most `maxBytes` from the start of the file into `bytes` (which is
// replaced) and the file's full length into `fileLength`. Never creates a
// file, and never waits: anything but a regular file is refused before a
// byte is read. On failure `bytes` is empty and `fileLength` 0.
FileReadStatus ReadFileBytes(const std::string& name, std::size_t maxBytes,
                             std::vector<std::uint8_t>& bytes,
                             std::uint64_t& fileLength);

// Replaces the file with exactly these bytes. The old file is untouched
// until the new contents are complete on disk: they go to a temporary file
// in the same folder, which is flushed and then renamed over the target.
// On failure returns false with a reason in `error`, and leaves no
// temporary file behind.
bool WriteFileReplacing(const std::string& name, const std::uint8_t* data,
                        std::size_t size, std::string& error);

// Removes the file; false when it could not be removed.
bool DeleteFile(const std::string& name);

}  // namespace cme
