// The skin archive: a ZIP file held in memory (the executable's "ZIPRES" resource), read by
// entry name without regard to letter case. Stored and deflated entries; each extracted entry
// is checked against its CRC-32 and size. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ZipArchive {
 public:
  // Reads the central directory of data, which must stay alive while the archive is used.
  // False, with no entries, when data is not a ZIP archive this reader can use.
  bool Open(const unsigned char* data, size_t size);

  size_t EntryCount() const { return entries_.size(); }
  bool Contains(const std::string& name) const;
  // The entry's bytes. False when there is no such entry, or it is encrypted, compressed in
  // another way, larger than 64 MiB, reaches outside the archive or fails its checks.
  bool Read(const std::string& name, std::vector<unsigned char>* contents) const;

 private:
  struct Entry {
    std::string folded;  // the name in lower case, for lookups
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint32_t localHeader = 0;
  };
  const Entry* Find(const std::string& name) const;

  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
  std::vector<Entry> entries_;
};
