// The one conversion between UTF-8 (byte streams: libcurl, the POSIX file calls, the support log,
// the Mark of the Web) and wide text (UTF-16: Windows' and the engine's). Portable, so the engine's
// core, the client and the tests convert alike on both systems.
//
// Invalid input has one rule: each unpaired surrogate, and each maximal broken part of a UTF-8
// sequence (a lead byte and the continuation bytes it got), becomes one U+FFFD, and whatever
// follows is read as itself. Overlong forms, encoded surrogates and code points past U+10FFFF
// are broken parts. This is Unicode's recommended practice; Windows' own conversions replace
// too, but Wine's count broken parts their own way (and may take the byte after one with it),
// so text read here reads alike on every system. Embedded NULs are characters like any other.
#pragma once

#include <string>
#include <string_view>

std::string Utf8FromUtf16(std::u16string_view text);
std::u16string Utf16FromUtf8(std::string_view text);

// The same for wchar_t text: UTF-16 on Windows; where wchar_t has 32 bits, one code point per
// unit (a unit that is none, a surrogate or past U+10FFFF, becomes U+FFFD).
std::string Utf8FromWide(std::wstring_view text);
std::wstring WideFromUtf8(std::string_view text);

// True when text is well-formed UTF-8: nothing in it would be replaced.
bool IsWellFormedUtf8(std::string_view text);
