// The little the portable layers need of the operating system.
#pragma once

#include <cstddef>
#include <string>

// Milliseconds since the system started, wrapping at 2^32.
unsigned TickCountMs();

// Creates (or replaces) the file at path, given in the thread's ANSI code page, and writes data
// in one call. False when the file cannot be created or the write fails; a file created before
// a failed write stays.
bool WriteWholeFile(const char* path, const void* data, size_t length);

// 8-bit text in the calling thread's ANSI code page, as the server and the list file write it,
// to UTF-16 (on Windows; elsewhere the text is taken as UTF-8). Invalid text gives "".
std::wstring WideFromThreadAnsi(const std::string& text);

// UTF-16 to 8-bit text in the calling thread's ANSI code page (on Windows; elsewhere UTF-8).
// Characters the code page lacks become its default character, as Windows converts them.
std::string ThreadAnsiFromWide(const std::wstring& text);
