/*
 * Makes and checks the text that ties a client to its machine. Hardware texts are reduced to
 * 16-bit checksums, packed with the creation time and a checksum of the record, and written as
 * URL-safe base64. Checking runs the same path backwards, then reads the hardware again and looks
 * for one matching value. Both directions share the hardware reader and the CRC, so a change to
 * either makes identifiers already stored fail.
 */
#include "client_id.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base64.h"
#include "platform.h"
#include "random15.h"

namespace {

// Twelve bytes are 96 bits, exactly 16 base64 characters of 6 bits, so the text needs no padding.
constexpr int kRecordSize = 12;
constexpr int kTextLength = 16;

// Entry i is the CRC of the single byte i, worked out at compile time. For i = 1, seven shifts
// take 0x0100 to 0x8000; the eighth gives 0x10000 ^ 0x1021, and the cast drops the top bit to
// leave 0x1021.
constexpr std::array<unsigned short, 256> MakeTable() {
  std::array<unsigned short, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned value = i << 8;
    for (int bit = 0; bit < 8; ++bit) value = (value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1;
    table[i] = static_cast<unsigned short>(value);
  }
  return table;
}

constexpr std::array<unsigned short, 256> kTable = MakeTable();

// Every hardware text of this machine: MACs in reading order, then SMBIOS UUIDs.
std::vector<std::string> ReadHardwareTexts(const HardwareTexts& hardware) {
  std::vector<std::string> texts;
  HardwareText entries[kMaxHardwareTexts];
  int count = kMaxHardwareTexts;
  memset(entries, 0, sizeof entries);
  // The return value can be ignored because a reader that fails sets count to 0, which adds no
  // texts.
  hardware.ReadAdapterMacs(entries, &count);
  for (int i = 0; i < count && i < kMaxHardwareTexts; ++i) texts.emplace_back(entries[i]);
  // The first reader has overwritten count, so the capacity is set again before the second one
  // uses it.
  count = kMaxHardwareTexts;
  memset(entries, 0, sizeof entries);
  hardware.ReadSmbiosUuids(entries, &count);
  for (int i = 0; i < count && i < kMaxHardwareTexts; ++i) texts.emplace_back(entries[i]);
  return texts;
}

unsigned short TextChecksum(const std::string& text) {
  return Crc16(text.data(), static_cast<int>(text.size()));
}

}  // namespace

// Handles one byte per step: the high byte of the value, mixed with the input byte, picks the
// table entry. A length of zero or less returns 0 without touching data.
unsigned short Crc16(const void* data, int length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  unsigned short value = 0;
  for (int i = 0; i < length; ++i) {
    value = static_cast<unsigned short>((value << 8) ^ kTable[((value >> 8) ^ bytes[i]) & 0xFF]);
  }
  return value;
}

void FormatMacText(const unsigned char mac[6], char* out) {
  snprintf(out, kHardwareTextSize, "%.2X-%.2X-%.2X-%.2X-%.2X-%.2X", mac[0], mac[1], mac[2], mac[3],
           mac[4], mac[5]);
}

// Bytes 00 11 22 33 become the word 0x33221100 and print as "33221100". The result is 32
// characters and a terminator, and out must hold kHardwareTextSize bytes.
void FormatSmbiosUuidText(const unsigned char uuid[16], char* out) {
  unsigned words[4];
  for (int i = 0; i < 4; ++i) {
    const unsigned char* b = uuid + 4 * i;
    words[i] = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<unsigned>(b[3]) << 24);
  }
  snprintf(out, kHardwareTextSize, "%08x%08x%08x%08x", words[0], words[1], words[2], words[3]);
}

int FormatClientId(const unsigned short values[3], unsigned creationTime, char* out, int capacity) {
  if (!out || capacity < kTextLength) return 0;
  unsigned char record[kRecordSize];
  for (int i = 0; i < 3; ++i) {
    record[2 * i] = static_cast<unsigned char>(values[i]);
    record[2 * i + 1] = static_cast<unsigned char>(values[i] >> 8);
  }
  for (int i = 0; i < 4; ++i) record[6 + i] = static_cast<unsigned char>(creationTime >> (8 * i));
  // Covers the three values and the time, so bytes 0 to 9 must be final before this point.
  const unsigned short checksum = Crc16(record, 10);
  record[10] = static_cast<unsigned char>(checksum);
  record[11] = static_cast<unsigned char>(checksum >> 8);

  char text[kTextLength];
  Base64Encode(record, kRecordSize, text);
  memset(out, 0, capacity);
  for (int i = 0; i < kTextLength; ++i) {
    out[i] = text[i] == '+' ? '-' : text[i] == '/' ? '_' : text[i];
  }
  return 1;
}

int MakeClientId(const HardwareTexts& hardware, char* out, int capacity) {
  const std::vector<std::string> texts = ReadHardwareTexts(hardware);
  unsigned short values[3];
  int filled = 0;
  for (; filled < 3 && filled < static_cast<int>(texts.size()); ++filled) {
    values[filled] = TextChecksum(texts[filled]);
  }
  SeedRandom15(TickCountMs());
  int draws[3];
  for (int& draw : draws) draw = NextRandom15();
  // Draws fill only the places hardware left open: with one text, values[0] is its checksum and
  // values[1] and values[2] take draws[0] and draws[1].
  for (int i = filled, draw = 0; i < 3; ++i, ++draw) {
    values[i] = static_cast<unsigned short>(draws[draw]);
  }
  return FormatClientId(values, static_cast<unsigned>(time(nullptr)), out, capacity);
}

// The length, decoding and checksum tests come first, so malformed text is refused without reading
// the hardware.
bool CheckClientId(const HardwareTexts& hardware, const char* text) {
  if (!text || strlen(text) != kTextLength) return false;
  char standard[kTextLength];
  for (int i = 0; i < kTextLength; ++i) {
    standard[i] = text[i] == '-' ? '+' : text[i] == '_' ? '/' : text[i];
  }
  unsigned char record[kTextLength];  // room for 3 * 16 / 4 bytes
  if (Base64Decode(standard, kTextLength, record) != kRecordSize) return false;
  if (Crc16(record, 10) != (record[10] | (record[11] << 8))) return false;
  // Compares every text, not just the first three, so an identifier still matches when adapters
  // are added or change order. With no hardware texts the result is false even for an identifier
  // made on this machine.
  for (const std::string& hardwareText : ReadHardwareTexts(hardware)) {
    const unsigned short checksum = TextChecksum(hardwareText);
    for (int i = 0; i < 3; ++i) {
      if ((record[2 * i] | (record[2 * i + 1] << 8)) == checksum) return true;
    }
  }
  return false;
}

bool HardwareClientIdentity::CheckClientId(const char* text) const {
  // The leading :: reaches the free function, which the member of the same name would otherwise
  // hide.
  return ::CheckClientId(hardware_, text);
}

int HardwareClientIdentity::MakeClientId(char* out, int capacity) const {
  return ::MakeClientId(hardware_, out, capacity);
}
