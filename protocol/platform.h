// The little the portable layers need of the operating system.
#pragma once

#include <cstddef>

// Milliseconds since the system started, wrapping at 2^32.
unsigned TickCountMs();

// Creates (or replaces) the file at path, given in the thread's ANSI code page, and writes data
// in one call. False when the file cannot be created or the write fails; a file created before
// a failed write stays.
bool WriteWholeFile(const char* path, const void* data, size_t length);
