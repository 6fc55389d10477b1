#include "response_envelope.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base64.h"
#include "crc32.h"
#include "envelope_flags.h"
#include "rsa_public.h"
#include "scramble.h"
#include "server_context.h"

namespace {

constexpr int kRsaBlock = 128;

unsigned ReadLittleEndian(const unsigned char* bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<unsigned>(bytes[3]) << 24);
}

bool HandOut(const char* text, size_t length, char** reply, int* replyLength) {
  if (length > 0x7FFFFFFF) return false;
  char* copy = static_cast<char*>(calloc(length + 1, 1));
  if (!copy) return false;
  memcpy(copy, text, length);
  *reply = copy;
  *replyLength = static_cast<int>(length);
  return true;
}

}  // namespace

int DecodeResponse(const char* nonce, const char* body, char** reply, int* replyLength,
                   bool* verified) {
  if (!nonce || !body || !reply || !replyLength) return 0;
  bool ignored = false;
  bool& checked = verified ? *verified : ignored;
  if (strstr(body, kFailureMarker)) {
    if (!HandOut(body, strlen(body), reply, replyLength)) return 0;
    checked = false;
    return 1;
  }

  const size_t bodyLength = strlen(body);
  if (bodyLength > 0x7FFFFFFF) return 0;
  // One spare zero byte keeps the decoded data a terminated text.
  std::vector<unsigned char> decoded(bodyLength + 1, 0);
  const int length = Base64Decode(body, static_cast<int>(bodyLength), decoded.data());
  if (length < 4) return 0;

  const unsigned flags = ReadLittleEndian(decoded.data());
  int position = 4;
  unsigned expected = 0;
  if (flags & ENVELOPE_RSA_CRC32) {
    if (length < 4 + kRsaBlock) return 0;
    unsigned char unwrapped[kRsaBlock];
    int unwrappedLength = kRsaBlock;
    if (!RsaPublicDecrypt(ProtocolServerContext().ServerKeyText, decoded.data() + 4, kRsaBlock,
                          unwrapped, &unwrappedLength) ||
        unwrappedLength < 4) {
      return 0;
    }
    expected = ReadLittleEndian(unwrapped);
    position = 4 + kRsaBlock;
  } else if (flags & ENVELOPE_CRC32) {
    if (length < 8) return 0;
    expected = ReadLittleEndian(decoded.data() + 4);
    position = 8;
  }

  unsigned char* payload = decoded.data() + position;
  const int payloadLength = length - position;
  // Tested as received: a scrambled zero is a plain 0xFF.
  if (memchr(payload, 0, payloadLength)) return 0;
  if (flags & ENVELOPE_SCRAMBLED) ScrambleBuffer(payload, payloadLength);
  if ((flags & (ENVELOPE_CRC32 | ENVELOPE_RSA_CRC32)) &&
      Crc32(payload, static_cast<unsigned>(payloadLength)) != expected) {
    return 0;
  }

  const std::string text(reinterpret_cast<const char*>(payload), payloadLength);
  const size_t trailerAt = text.rfind('{');
  if (trailerAt == std::string::npos) return 0;
  const std::string trailer = text.substr(trailerAt);
  if (trailer.rfind("{\"nonce\":\"", 0) != 0) return 0;
  char expectedTrailer[100];
  const int trailerLength =
      snprintf(expectedTrailer, sizeof expectedTrailer, "{\"nonce\":\"%s\"}", nonce);
  // A cut trailer would accept any nonce that starts the same way.
  if (trailerLength < 0 || trailerLength >= static_cast<int>(sizeof expectedTrailer)) return 0;
  const bool nonceMatches = trailer.rfind(expectedTrailer, 0) == 0;
  if (!nonceMatches && text.find(kFailureMarker) == std::string::npos) return 0;
  if (!HandOut(text.data(), trailerAt, reply, replyLength)) return 0;
  checked = nonceMatches;
  return 1;
}
