// The content of a demo package: deterministic bytes, so a test on either side of the wire can
// check a download without the file. Portable.
#pragma once

#include <cstddef>
#include <string>

// Writes the bytes at offset .. offset + length of the demo package stored as name.
void FillDemoBytes(const std::string& name, long long offset, char* out, size_t length);
