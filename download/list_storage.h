// Reading and safely replacing a small file: the download list must survive a crash, a full
// disk or a failed write while it is being saved.
#pragma once

#include <string>

// The whole file, opened for reading with others still allowed to read and write it. False
// when it cannot be opened or read, or is larger than the list file can sensibly be.
bool ReadSharedFile(const wchar_t* path, std::string* bytes);

// Writes bytes to a temporary file beside path, flushes it to the disk and only then moves it
// over path. When any step fails the temporary file is removed, path is left as it was and
// the result is false.
bool ReplaceFileSafely(const wchar_t* path, const std::string& bytes);
