// UTF-16, the engine's text, to and from UTF-8, libcurl's and the POSIX file calls'.
#pragma once

#include <string>

// Unpaired surrogates become U+FFFD.
std::string Utf8FromUtf16(const std::u16string& text);
// Malformed sequences become U+FFFD, one for each maximal broken part (a lead byte and the
// continuation bytes it got), so the bytes after a break are read as themselves; overlong
// forms, encoded surrogates and code points past U+10FFFF are malformed.
std::u16string Utf16FromUtf8(const std::string& text);
