// CRC-32 of IEEE 802.3 (the checksum of zlib and ZIP): reflected polynomial 0xEDB88320,
// initial value and final complement 0xFFFFFFFF. Envelopes and downloaded files are checked
// with it.
#pragma once

unsigned Crc32(const void* data, unsigned length);
