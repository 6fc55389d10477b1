#include "call_server.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "http_transport.h"
#include "nonce.h"
#include "request_envelope.h"
#include "response_envelope.h"
#include "support_log.h"

int CallServer(unsigned flags, const char* pathAndQuery, char** reply, int* replyLength) {
  char nonce[kNonceSize];
  MakeNonce(nonce);
  char url[kRequestUrlSize];
  if (!BuildRequestUrl(flags, nonce, pathAndQuery, url, kRequestUrlSize)) return 0;

  char* body = nullptr;
  int length = 0;
  if (!HttpGet(url, &body, &length)) return 0;
  std::unique_ptr<char, decltype(&free)> owned(body, &free);

  printf("服务器返回的Base64数据:: \n\n%s\n\n", body);
  if (!reply) return 1;
  char* decoded = nullptr;
  int decodedLength = 0;
  if (!DecodeResponse(nonce, body, &decoded, &decodedLength)) {
    LogLine("server", RouteForLog(pathAndQuery) + " reply refused: its envelope does not verify");
    return 0;
  }
  std::unique_ptr<char, decltype(&free)> ownedReply(decoded, &free);
  // A reply that reports failure is not an answer, and one that arrives in the clear was never
  // checked against the vendor's key or the nonce: no service may read anything from it.
  const std::string_view text(decoded, static_cast<size_t>(decodedLength));
  if (text.find(kFailureMarker) != std::string_view::npos) {
    LogLine("server", RouteForLog(pathAndQuery) + " reply reports failure");
    return 0;
  }
  *reply = ownedReply.release();
  *replyLength = decodedLength;
  return 1;
}
