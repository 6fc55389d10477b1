#include "request_envelope.h"

#include <cstring>
#include <string>
#include <vector>

#include "base64.h"
#include "crc32.h"
#include "envelope_flags.h"
#include "rsa_public.h"
#include "scramble.h"
#include "server_context.h"
#include "text_replace.h"

namespace {

constexpr int kRsaBlockCapacity = 256;

void AppendLittleEndian(std::vector<unsigned char>& bytes, unsigned value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

int BuildRequestUrl(unsigned flags, const char* nonce, const char* pathAndQuery, char* out,
                    int capacity) {
  if (!pathAndQuery || !nonce || !out || strlen(pathAndQuery) > kMaxPathAndQuery) return 0;
  const ServerContext& server = ProtocolServerContext();

  const std::string nonceParameter = std::string("nonce=") + nonce;
  const std::string whole = pathAndQuery;
  const size_t question = whole.find('?');
  std::string path = whole;
  std::string query = nonceParameter;
  if (question != std::string::npos) {
    // Also when nothing follows the "?", or the caller's query begins with "&": the server
    // reads the query as given.
    path = whole.substr(0, question);
    query = whole.substr(question + 1) + "&" + nonceParameter;
  }

  const unsigned checksum = Crc32(query.data(), static_cast<unsigned>(query.size()));
  std::vector<unsigned char> envelope;
  AppendLittleEndian(envelope, flags);
  if (flags & ENVELOPE_RSA_CRC32) {
    unsigned char plain[4];
    for (int i = 0; i < 4; ++i) plain[i] = static_cast<unsigned char>(checksum >> (8 * i));
    unsigned char wrapped[kRsaBlockCapacity];
    int wrappedLength = kRsaBlockCapacity;
    if (!RsaPublicEncrypt(server.ServerKeyText, plain, 4, wrapped, &wrappedLength)) return 0;
    envelope.insert(envelope.end(), wrapped, wrapped + wrappedLength);
  } else if (flags & ENVELOPE_CRC32) {
    AppendLittleEndian(envelope, checksum);
  }
  const size_t payloadAt = envelope.size();
  envelope.insert(envelope.end(), query.begin(), query.end());
  if (flags & ENVELOPE_SCRAMBLED) {
    ScrambleBuffer(envelope.data() + payloadAt, static_cast<int>(query.size()));
  }

  std::string base64(4 * ((envelope.size() + 2) / 3), '\0');
  base64.resize(Base64Encode(envelope.data(), static_cast<int>(envelope.size()), base64.data()));
  const std::string escaped = EscapeBase64ForUrl(base64);

  // The base URL counts because the transport puts it in front of this URL later.
  const size_t needed = escaped.size() + path.size() + strlen(server.BaseUrl) + 10;
  if (capacity < 0 || static_cast<size_t>(capacity) < needed) return 0;
  const std::string url = path + "?v_=" + escaped;
  memcpy(out, url.c_str(), url.size() + 1);
  return 1;
}
