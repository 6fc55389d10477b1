/*
 * Parses a ZIP central directory once and later extracts single entries from the same caller-owned
 * bytes. Open turns directory records into entries with lowercased names, and Contains and Read
 * both look names up through Find, so they work only after a successful Open. Contains consults
 * the directory alone, so it can return true for an entry that Read then refuses.
 */
#include "zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kDirectoryEntry = 0x02014b50;
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kDirectoryEntrySize = 46;
constexpr size_t kLocalHeaderSize = 30;
// 64 MiB is 67108864 bytes. Read tests the declared size against this before allocating, so a
// header cannot demand a buffer of up to 4 GiB.
constexpr uint32_t kMaxEntrySize = 64u << 20;
constexpr uint16_t kEncrypted = 1;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

uint16_t Read16(const unsigned char* at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}

uint32_t Read32(const unsigned char* at) {
  // The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

std::string Fold(const std::string& name) {
  std::string folded = name;
  // tolower needs a non-negative value, hence the unsigned char cast where char is signed.
  for (char& c : folded) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return folded;
}

bool Inflate(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize) {
  z_stream stream{};
  // Negative window bits select raw deflate, since ZIP entries carry no zlib header or trailer.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = const_cast<unsigned char*>(in);
  stream.avail_in = static_cast<uInt>(inSize);
  stream.next_out = out;
  stream.avail_out = static_cast<uInt>(outSize);
  const int result = inflate(&stream, Z_FINISH);
  // Too much data never reaches Z_STREAM_END in this buffer, and too little fails the total_out
  // test.
  const bool complete = result == Z_STREAM_END && stream.total_out == outSize;
  inflateEnd(&stream);
  return complete;
}

}  // namespace

bool ZipArchive::Open(const unsigned char* data, size_t size) {
  data_ = nullptr;
  size_ = 0;
  entries_.clear();
  if (!data || size < kEndSize) return false;
  // The end record sits at the end, behind a comment of at most 65535 bytes.
  const size_t lowest = size > kEndSize + 0xFFFF ? size - kEndSize - 0xFFFF : 0;
  // One past the first candidate, because the loop decrements after comparing: for 100 bytes it
  // starts at 79 and first tests 78.
  size_t end = size - kEndSize + 1;
  bool found = false;
  while (end-- > lowest) {
    // The comment length must reach exactly to the end of the data, which rejects a signature that
    // merely occurs inside a comment.
    if (Read32(data + end) == kEndOfDirectory && end + kEndSize + Read16(data + end + 20) == size) {
      found = true;
      break;
    }
  }
  if (!found) return false;
  const uint16_t count = Read16(data + end + 10);
  const uint32_t directorySize = Read32(data + end + 12);
  const uint32_t directoryAt = Read32(data + end + 16);
  if (static_cast<uint64_t>(directoryAt) + directorySize > end) return false;

  // Filled locally and moved into the members last, so a bad record halfway leaves the archive
  // empty.
  std::vector<Entry> entries;
  size_t at = directoryAt;
  for (uint16_t i = 0; i < count; ++i) {
    if (at + kDirectoryEntrySize > end || Read32(data + at) != kDirectoryEntry) return false;
    const unsigned char* header = data + at;
    const size_t nameLength = Read16(header + 28);
    const size_t extraLength = Read16(header + 30);
    const size_t commentLength = Read16(header + 32);
    const size_t next = at + kDirectoryEntrySize + nameLength + extraLength + commentLength;
    if (next > end) return false;
    Entry entry;
    entry.flags = Read16(header + 8);
    entry.method = Read16(header + 10);
    entry.crc = Read32(header + 16);
    entry.compressedSize = Read32(header + 20);
    entry.size = Read32(header + 24);
    entry.localHeader = Read32(header + 42);
    entry.folded =
        Fold(std::string(reinterpret_cast<const char*>(header + kDirectoryEntrySize), nameLength));
    entries.push_back(std::move(entry));
    at = next;
  }
  data_ = data;
  size_ = size;
  entries_ = std::move(entries);
  return true;
}

const ZipArchive::Entry* ZipArchive::Find(const std::string& name) const {
  const std::string folded = Fold(name);
  for (const Entry& entry : entries_) {
    // With duplicate names, the first in directory order wins.
    if (entry.folded == folded) return &entry;
  }
  return nullptr;
}

bool ZipArchive::Contains(const std::string& name) const {
  return Find(name) != nullptr;
}

bool ZipArchive::Read(const std::string& name, std::vector<unsigned char>* contents) const {
  const Entry* entry = Find(name);
  if (!entry || (entry->flags & kEncrypted) || entry->size > kMaxEntrySize ||
      (entry->method != kStored && entry->method != kDeflated)) {
    return false;
  }
  const size_t local = entry->localHeader;
  if (local + kLocalHeaderSize > size_ || Read32(data_ + local) != kLocalHeader) return false;
  // The local name and extra lengths are read again because they may differ from the directory's.
  const size_t start =
      local + kLocalHeaderSize + Read16(data_ + local + 26) + Read16(data_ + local + 28);
  // Testing start first keeps the subtraction from wrapping.
  if (start > size_ || entry->compressedSize > size_ - start) return false;
  const unsigned char* packed = data_ + start;

  std::vector<unsigned char> bytes(entry->size);
  if (entry->method == kStored) {
    if (entry->compressedSize != entry->size) return false;
    std::copy(packed, packed + entry->size, bytes.begin());
  } else if (entry->size > 0 &&
             !Inflate(packed, entry->compressedSize, bytes.data(), bytes.size())) {
    return false;
  }
  if (crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())) != entry->crc) return false;
  // Reached only after the checksum matches, so a failed Read leaves the caller's vector
  // untouched.
  contents->swap(bytes);
  return true;
}
