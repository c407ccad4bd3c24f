#pragma once
// The names of the temporary files that a replacement writes before it
// renames them over their target, shared by both systems' file code
// (posix/posix_files.cpp, win32/win32_files.cpp); nothing outside the
// platform room uses them.
#include <cstddef>
#include <string>

namespace cme {

// The longest folder entry name, in bytes of UTF-8: Linux's limit. A name
// within it is within Windows' limit of 255 UTF-16 units too (no character
// takes more units than bytes), also where a Windows program's files lie
// on a Linux file system (Wine).
constexpr std::size_t NAME_LIMIT = 255;

// How many random names a replacement tries before it gives up (each is
// taken only when it is free, so more than one is needed only when the
// folder holds another save's file of that very name).
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;

// `text` cut to at most `limit` bytes at a character's boundary, never
// inside a UTF-8 sequence. Bytes that are not UTF-8 (a Linux name may hold
// any) count as characters of their own.
std::string CutAtCharacter(const std::string& text, std::size_t limit);

// A fresh temporary entry name for a replacement of the folder entry
// `fileName`: "." + as much of the name as fits + "." + six random
// letters and digits + ".cme-save", at most NAME_LIMIT bytes.
std::string ReplacementTemporaryName(const std::string& fileName);

// The single temporary name an earlier version of the editor used for a
// save of `fileName` (".NAME.cme-save", cut at 245 bytes), which an
// interrupted save of it may have left.
std::string EarlierTemporaryName(const std::string& fileName);

// Whether the clean-up that a save of `fileName` makes in its folder looks
// at the entry `entry`: every replacement's temporary file, and the
// earlier version's one of this target.
bool IsCleanupCandidate(const std::string& entry, const std::string& fileName);

}  // namespace cme
