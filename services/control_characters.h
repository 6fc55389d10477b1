// The one test for control characters in text from outside (the catalogue, the list file).
#pragma once

#include <string>

// True when text holds a character below U+0020 (NUL included) or U+007F. A name or address
// that holds one reads differently to the code that checks it and the code that uses it: a NUL
// ends it early for every C string API, and the others change what a command line or a
// request line says.
bool HasControlCharacter(const std::wstring& text);
