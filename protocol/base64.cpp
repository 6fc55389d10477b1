#include "base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kInvalid = 255;

constexpr std::array<unsigned char, 256> MakeDecodeTable() {
  std::array<unsigned char, 256> table{};
  for (auto& value : table) value = kInvalid;
  for (unsigned char i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

constexpr std::array<unsigned char, 256> kDecode = MakeDecodeTable();

}  // namespace

int Base64Encode(const unsigned char* data, int length, char* out) {
  int written = 0;
  int i = 0;
  for (; length - i >= 3; i += 3) {
    const unsigned bits = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out[written++] = kAlphabet[(bits >> 18) & 63];
    out[written++] = kAlphabet[(bits >> 12) & 63];
    out[written++] = kAlphabet[(bits >> 6) & 63];
    out[written++] = kAlphabet[bits & 63];
  }
  const int rest = length - i;
  if (rest == 1) {
    out[written++] = kAlphabet[data[i] >> 2];
    out[written++] = kAlphabet[(data[i] & 3) << 4];
    out[written++] = '=';
    out[written++] = '=';
  } else if (rest == 2) {
    out[written++] = kAlphabet[data[i] >> 2];
    out[written++] = kAlphabet[((data[i] & 3) << 4) | (data[i + 1] >> 4)];
    out[written++] = kAlphabet[(data[i + 1] & 15) << 2];
    out[written++] = '=';
  }
  return written;
}

int Base64Decode(const char* text, int length, unsigned char* out) {
  // A position at or past the end counts as invalid and is never read.
  auto valueAt = [&](int pos) -> unsigned {
    return pos < length ? kDecode[static_cast<unsigned char>(text[pos])] : kInvalid;
  };
  int written = 0;
  for (int i = 0; i < length; i += 4) {
    const unsigned first = valueAt(i);
    const unsigned second = valueAt(i + 1);
    const unsigned third = valueAt(i + 2);
    const unsigned fourth = valueAt(i + 3);
    out[written++] = static_cast<unsigned char>((first << 2 | second >> 4) & 0xFF);
    if (third >= 64) break;
    out[written++] = static_cast<unsigned char>((second << 4 | third >> 2) & 0xFF);
    if (fourth >= 64) break;
    out[written++] = static_cast<unsigned char>((third << 6 | fourth) & 0xFF);
  }
  return written;
}
