#include "call_server.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "http_transport.h"
#include "nonce.h"
#include "request_envelope.h"
#include "response_envelope.h"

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
  return DecodeResponse(nonce, body, reply, replyLength);
}
