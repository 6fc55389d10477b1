// The machine-bound client identifier: 16 characters of URL-safe base64 of a 12-byte record
//
//   0  value 1   2 bytes  CRC-16 of a hardware text, or a random number
//   2  value 2   2 bytes
//   4  value 3   2 bytes
//   6  created   4 bytes  seconds since 1970, low 32 bits
//   10 checksum  2 bytes  CRC-16 of bytes 0..9
//
// little-endian throughout. An identifier belongs to a machine while one of its values is the
// checksum of one of the machine's hardware texts (permanent MACs of PCI adapters first, then
// SMBIOS system UUIDs). Portable; the hardware comes through HardwareTexts.
#pragma once

#include "client_identity.h"

constexpr int kHardwareTextSize = 50;  // one entry of a reader's table
constexpr int kMaxHardwareTexts = 6;   // entries each reader may fill
using HardwareText = char[kHardwareTextSize];

// Where the hardware texts come from. Each reader fills at most *count entries and sets *count
// to the number written; it returns 1 when its source could be read, else 0 with *count 0.
class HardwareTexts {
 public:
  virtual ~HardwareTexts() = default;
  virtual int ReadAdapterMacs(HardwareText* entries, int* count) const = 0;
  virtual int ReadSmbiosUuids(HardwareText* entries, int* count) const = 0;
};

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no final XOR.
unsigned short Crc16(const void* data, int length);

// "00-11-22-33-44-55": the six bytes as uppercase hexadecimal pairs.
void FormatMacText(const unsigned char mac[6], char* out);
// The 16 bytes read as four little-endian 32-bit words, each as 8 lowercase hex digits.
void FormatSmbiosUuidText(const unsigned char uuid[16], char* out);

// The text form of a record with these values and creation time. Returns 1, or 0 with out
// untouched when capacity is below 16; clears all of out first, so 17 or more terminate it.
int FormatClientId(const unsigned short values[3], unsigned creationTime, char* out, int capacity);

// Makes a new identifier for this machine: the checksums of up to three hardware texts, random
// numbers for the values left, the current time. Same results as FormatClientId.
int MakeClientId(const HardwareTexts& hardware, char* out, int capacity);

// True when text is 16 characters that decode to a record with a matching checksum and one of
// whose values is the checksum of a hardware text of this machine.
bool CheckClientId(const HardwareTexts& hardware, const char* text);

// The identity the configuration loader uses, backed by a machine's hardware texts.
class HardwareClientIdentity : public ClientIdentity {
 public:
  explicit HardwareClientIdentity(const HardwareTexts& hardware) : hardware_(hardware) {}
  bool CheckClientId(const char* text) const override;
  int MakeClientId(char* out, int capacity) const override;

 private:
  const HardwareTexts& hardware_;
};
