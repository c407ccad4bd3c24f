#pragma once
// UTF-8 names and texts of the program as the UTF-16 the Windows API takes,
// and Windows error codes as the reasons the program reports. Windows only.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace cme::win32 {

// False when the text is not valid UTF-8 (the wide text is then empty).
bool ToWide(std::string_view text, std::wstring& wide);
std::string ToUtf8(std::wstring_view wide);

// The reason for a failed file operation, in the words the Linux build
// uses for the same cause ("Permission denied", "No such file or
// directory", ...), else the system's own message.
std::string ErrorText(DWORD error);

}  // namespace cme::win32
