// Windows' UTF-16 text to and from UTF-8, for what the client writes to or reads from byte
// streams (the support log, the crash summary, the Mark of the Web).
#pragma once

#include <string>

std::string Utf8(const std::wstring& text);
std::wstring WideFromUtf8(const std::string& text);
