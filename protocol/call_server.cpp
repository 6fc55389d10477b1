#include "call_server.h"

#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "http_transport.h"
#include "nonce.h"
#include "request_envelope.h"
#include "response_envelope.h"
#include "support_log.h"

namespace {

// Whether a verified reply says the operation failed: its own top-level "status", written any
// way JSON allows. The same text inside a description or a member of its own says nothing.
bool ReportsFailure(const char* text, int length) {
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value document;
  std::string errors;
  if (!reader->parse(text, text + length, &document, &errors) || !document.isObject()) {
    return false;
  }
  const Json::Value& status = document["status"];
  return status.isString() && status.asString() == "FAILED";
}

}  // namespace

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
  bool verified = false;
  if (!DecodeResponse(nonce, body, &decoded, &decodedLength, &verified)) {
    LogLine("server", RouteForLog(pathAndQuery) + " reply refused: its envelope does not verify");
    return 0;
  }
  std::unique_ptr<char, decltype(&free)> ownedReply(decoded, &free);
  // What arrives in the clear (the server's plain failure report) was never checked against
  // the vendor's key or the nonce: no service may read anything from it. A verified reply that
  // reports failure is no answer either.
  if (!verified || ReportsFailure(decoded, decodedLength)) {
    LogLine("server", RouteForLog(pathAndQuery) + " reply reports failure");
    return 0;
  }
  *reply = ownedReply.release();
  *replyLength = decodedLength;
  return 1;
}
