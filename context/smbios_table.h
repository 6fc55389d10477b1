// Reading the system UUIDs out of a raw SMBIOS block as Windows hands it out: an 8-byte header
// (calling method, major, minor, DMI revision, 32-bit table length), then the structures, each a
// formatted area (type, length, handle, fields) followed by strings ending in two zero bytes.
#pragma once

#include <cstddef>

#include "client_id.h"

// Writes the UUID text of every System Information (type 1) structure into entries, up to
// capacity of them, and returns how many were written. A structure whose UUID would reach past
// its formatted area or past the block gives no text; nothing past size is ever read.
int CollectSmbiosUuids(const unsigned char* block, size_t size, HardwareText* entries,
                       int capacity);
