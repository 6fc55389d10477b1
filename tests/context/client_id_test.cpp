/*
 * Checks the 16-character client identifier from its parts up to the whole. Hardware texts, which
 * are MAC addresses and SMBIOS UUIDs, are each reduced to a 16-bit CRC, and three such values are
 * packed with a time and a checksum into 12 bytes written as URL-safe Base64. Making fills the
 * three values from the hardware, checking looks for a match with the hardware at hand, and a fake
 * hardware source lets the tests decide what the machine reports. The last part covers the walk
 * through the raw SMBIOS block that yields the UUIDs, including blocks cut short at every length.
 */
#include "client_id.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base64.h"
#include "smbios_table.h"

namespace {

class FakeHardware : public HardwareTexts {
 public:
  std::vector<std::string> macs;
  std::vector<std::string> uuids;

  int ReadAdapterMacs(HardwareText* entries, int* count) const override {
    return Fill(macs, entries, count);
  }
  int ReadSmbiosUuids(HardwareText* entries, int* count) const override {
    return Fill(uuids, entries, count);
  }

 private:
  // count carries the capacity in and the number written out; texts beyond the capacity are
  // dropped. A machine without texts still returns 1, with a count of 0.
  static int Fill(const std::vector<std::string>& texts, HardwareText* entries, int* count) {
    int written = 0;
    for (; written < *count && written < static_cast<int>(texts.size()); ++written) {
      // strcpy checks no bounds, so every text a test supplies has to fit a HardwareText with its
      // closing zero; a UUID needs 33 bytes.
      strcpy(entries[written], texts[written].c_str());
    }
    *count = written;
    return 1;
  }
};

unsigned short Crc(const std::string& text) {
  return Crc16(text.data(), static_cast<int>(text.size()));
}

// The three values of an identifier's record.
std::vector<unsigned short> Values(const std::string& id) {
  std::string standard = id;
  // Undoes the URL-safe alphabet, since the decoder is given standard Base64 here.
  for (char& c : standard) c = c == '-' ? '+' : c == '_' ? '/' : c;
  unsigned char record[16];
  EXPECT_EQ(Base64Decode(standard.data(), 16, record), 12);
  // The values are stored low byte first: an identifier starting with "e3cB" decodes to 7B 77 01,
  // so the first value is 0x777B. The six bytes after the three values are not looked at.
  return {static_cast<unsigned short>(record[0] | record[1] << 8),
          static_cast<unsigned short>(record[2] | record[3] << 8),
          static_cast<unsigned short>(record[4] | record[5] << 8)};
}

TEST(Crc16, XmodemCheckValue) {
  EXPECT_EQ(Crc16("123456789", 9), 0x31C3);
  EXPECT_EQ(Crc("00-11-22-33-44-55"), 0x777B);
}

TEST(HardwareTextForms, MacAndSmbiosUuid) {
  const unsigned char mac[6] = {0x00, 0x11, 0x22, 0xAB, 0xcd, 0x0F};
  char text[kHardwareTextSize];
  FormatMacText(mac, text);
  EXPECT_STREQ(text, "00-11-22-AB-CD-0F");
  unsigned char uuid[16];
  for (int i = 0; i < 16; ++i) uuid[i] = static_cast<unsigned char>(i);
  FormatSmbiosUuidText(uuid, text);
  // Each group of four bytes is written back to front: 00 01 02 03 becomes 03020100. This differs
  // from the usual UUID text, and the order and the lower case matter because the CRC is taken
  // over these characters.
  EXPECT_STREQ(text, "03020100070605040b0a09080f0e0d0c");
}

TEST(FormatClientId, WorkedExampleAndCapacities) {
  // In the expected text the bytes 7B 77, 01 00 and 02 00 are these values, and 00 F1 53 65 is the
  // time 1700000000, or 0x6553F100, low byte first. The last two bytes, 6B 41, are the checksum.
  const unsigned short values[3] = {0x777B, 1, 2};
  const struct {
    int capacity;
    int result;
    std::string buffer;  // what the 20-byte buffer holds afterwards
  } cases[] = {
      {15, 0, std::string(20, '#')},
      {16, 1, "e3cBAAIAAPFTZWtB####"},
      {17, 1, std::string("e3cBAAIAAPFTZWtB\0###", 20)},
      {20, 1, std::string("e3cBAAIAAPFTZWtB\0\0\0\0", 20)},
  };
  for (const auto& c : cases) {
    char buffer[20];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(FormatClientId(values, 1700000000u, buffer, c.capacity), c.result) << c.capacity;
    EXPECT_EQ(std::string(buffer, 20), c.buffer) << c.capacity;
  }
}

TEST(MakeClientId, ValuesComeFromMacsThenUuidsThenRandom) {
  const std::string mac1 = "00-11-22-33-44-55", mac2 = "00-11-22-33-44-66";
  const std::string mac3 = "00-11-22-33-44-77", uuid = "03020100070605040b0a09080f0e0d0c";
  FakeHardware two;
  two.macs = {mac1, mac2};
  two.uuids = {uuid};
  FakeHardware three;
  three.macs = {mac1, mac2, mac3};
  three.uuids = {uuid};

  char id[20];
  ASSERT_EQ(MakeClientId(two, id, 20), 1);
  EXPECT_EQ(Values(id), (std::vector<unsigned short>{Crc(mac1), Crc(mac2), Crc(uuid)}));
  // Three addresses fill all three places, so the UUID is left out.
  ASSERT_EQ(MakeClientId(three, id, 20), 1);
  EXPECT_EQ(Values(id), (std::vector<unsigned short>{Crc(mac1), Crc(mac2), Crc(mac3)}));
  EXPECT_EQ(strlen(id), 16u);
  EXPECT_EQ(std::string(id).find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);

  // The UUID no longer takes part in making, but it still counts when testing.
  FakeHardware uuidOnly;
  uuidOnly.uuids = {uuid};
  // One matching value is enough: 1 and 2 are not derived from any hardware text, so acceptance
  // rests on the third.
  const unsigned short withUuid[3] = {1, 2, Crc(uuid)};
  char other[20];
  FormatClientId(withUuid, 1700000000u, other, 20);
  EXPECT_TRUE(CheckClientId(three, other));
  EXPECT_TRUE(CheckClientId(uuidOnly, other));
}

TEST(CheckClientId, RefusesMalformedAndForeignIdentifiers) {
  FakeHardware machine;
  machine.macs = {"00-11-22-33-44-55"};
  char good[20];
  ASSERT_EQ(MakeClientId(machine, good, 20), 1);
  // The refusals below mean something only if the unchanged identifier is accepted first.
  ASSERT_TRUE(CheckClientId(machine, good));

  const std::string id = good;
  std::string badChecksum = id;
  // Picks a letter that differs from the present one, so the checksum changes whatever the
  // identifier was.
  badChecksum[15] = badChecksum[15] == 'A' ? 'B' : 'A';
  std::string badThird = id;
  badThird[2] = '!';  // ends decoding early, so fewer than 12 bytes
  FakeHardware elsewhere;
  elsewhere.macs = {"AA-BB-CC-DD-EE-FF"};
  const struct {
    const char* title;
    std::string text;
    // A reference, because HardwareTexts is an abstract base and cannot be held by value; machine
    // and elsewhere have to outlive the table.
    const HardwareTexts& hardware;
  } cases[] = {
      {"15 characters", id.substr(0, 15), machine},
      {"17 characters", id + "A", machine},
      {"bad checksum", badChecksum, machine},
      {"character outside the alphabet", badThird, machine},
      {"made on another machine", id, elsewhere},
      {"empty", "", machine},
  };
  for (const auto& c : cases) EXPECT_FALSE(CheckClientId(c.hardware, c.text.c_str())) << c.title;
}

TEST(MakeClientId, WithoutHardwareIsRandomAndNeverChecks) {
  FakeHardware none;
  char first[20];
  ASSERT_EQ(MakeClientId(none, first, 20), 1);
  // The identifier is well formed, but with no hardware text there is nothing its values could
  // match.
  EXPECT_FALSE(CheckClientId(none, first));
  char untouched[20];
  memset(untouched, '#', sizeof untouched);
  EXPECT_EQ(MakeClientId(none, untouched, 15), 0);
  EXPECT_EQ(std::string(untouched, 20), std::string(20, '#'));
}

// A raw block: 8-byte header, then structures given as formatted bytes and strings.
std::vector<unsigned char> Block(const std::vector<std::vector<unsigned char>>& structures) {
  // The 8 header bytes stay zero, including the table length Windows puts there, so the walk has
  // to go by the size passed in.
  std::vector<unsigned char> block(8, 0);
  for (const auto& s : structures) block.insert(block.end(), s.begin(), s.end());
  return block;
}

std::vector<unsigned char> SystemInformation(unsigned char formattedLength, unsigned char first) {
  std::vector<unsigned char> s(formattedLength, 0);
  s[0] = 1;
  s[1] = formattedLength;
  // The UUID takes bytes 8 to 23 of the formatted part. A shorter structure gets only as much as
  // fits: with a length of 20, just 12 of its 16 bytes.
  for (int i = 8; i < 24 && i < formattedLength; ++i)
    s[i] = static_cast<unsigned char>(first + i - 8);
  const char strings[] = "Maker\0Model\0";
  s.insert(s.end(), strings, strings + sizeof strings);  // ends in the double zero
  return s;
}

std::vector<unsigned char> OtherStructure(unsigned char type) {
  // Four formatted bytes, then the string "x" and the double zero that ends the structure; the
  // walk has to skip past these strings to find the next one.
  return {type, 4, 0, 0, 'x', 0, 0};
}

TEST(CollectSmbiosUuids, WalksStructuresAndNeverReadsPastTheBlock) {
  HardwareText entries[kMaxHardwareTexts];
  auto block = Block({OtherStructure(0), SystemInformation(25, 0), OtherStructure(2),
                      SystemInformation(27, 0x10)});
  ASSERT_EQ(CollectSmbiosUuids(block.data(), block.size(), entries, kMaxHardwareTexts), 2);
  EXPECT_STREQ(entries[0], "03020100070605040b0a09080f0e0d0c");
  EXPECT_STREQ(entries[1], "13121110171615141b1a19181f1e1d1c");
  EXPECT_EQ(CollectSmbiosUuids(block.data(), block.size(), entries, 1), 1) << "stops when full";

  // An old 8-byte structure has no UUID; one cut short would reach into its strings.
  block = Block({SystemInformation(8, 0), SystemInformation(20, 0)});
  EXPECT_EQ(CollectSmbiosUuids(block.data(), block.size(), entries, kMaxHardwareTexts), 0);

  // A block that ends inside the UUID gives nothing; exact-size copies let the sanitizers see
  // any read past the end.
  const auto full = Block({SystemInformation(25, 0)});
  for (size_t size = 0; size < full.size(); ++size) {
    std::vector<unsigned char> cut(full.begin(), full.begin() + size);
    const int found = CollectSmbiosUuids(cut.data(), cut.size(), entries, kMaxHardwareTexts);
    // The header's 8 bytes plus 24 up to the end of the UUID make 32. From that size on the UUID
    // counts, even though the rest of the structure and its strings are cut off.
    EXPECT_EQ(found, size >= 8 + 24 ? 1 : 0) << size;
  }
}

}  // namespace
