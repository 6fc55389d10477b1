#include "http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "crc32.h"
#include "openssl_start.h"
#include "platform.h"
#include "server_context.h"
#include "support_log.h"
#include "system_proxy.h"

namespace {

constexpr int kUrlSize = 5124;
constexpr long kTimeoutMs = 1500000;
// A server that cannot be reached, or a transfer that stalls, ends the call long before the
// overall limit: the callers try again or go on without the answer.
constexpr long kConnectTimeoutMs = 15000;
constexpr long kStallSeconds = 30;

std::string g_caFile;

// A server reply is a JSON document of a few kilobytes; the updater a program of a few
// megabytes. Whatever a sender says, no more than this is held in memory.
constexpr size_t kMostReplyBytes = 8 << 20;
constexpr size_t kMostFileBytes = 64 << 20;

// The body so far, always followed by a zero byte once anything arrived.
struct Body {
  char* data = nullptr;
  size_t count = 0;
  size_t room = 0;  // bytes allocated at data
  size_t most = 0;
  ~Body() { free(data); }
};

size_t Append(char* piece, size_t size, size_t count, void* userData) {
  auto* body = static_cast<Body*>(userData);
  const size_t bytes = size * count;
  if (bytes > body->most - body->count) return 0;  // ends the transfer as failed
  const size_t needed = body->count + bytes + 1;
  if (needed > body->room) {
    // Doubled, not grown to fit: a block grown by each 16 KiB piece is copied whole whenever
    // the allocator cannot extend it in place, which for a file of tens of MiB is gigabytes of
    // copying.
    const size_t room = std::min(body->most + 1, std::max(needed, 2 * body->room + 64 * 1024));
    char* grown = static_cast<char*>(realloc(body->data, room));
    if (!grown) return 0;
    body->data = grown;
    body->room = room;
  }
  memcpy(body->data + body->count, piece, bytes);
  body->count += bytes;
  body->data[body->count] = '\0';
  return bytes;
}

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The route of a call for the support log: the path after the host, without the query, which
// carries the enveloped client identifier.
std::string RouteOf(const char* url) {
  std::string_view rest(url);
  const size_t scheme = rest.find("://");
  if (scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    const size_t path = rest.find('/');
    rest = path == std::string_view::npos ? std::string_view() : rest.substr(path + 1);
  }
  return RouteForLog(rest);
}

void LogCall(const char* url, long status, unsigned startedMs, const char* outcome) {
  char line[160];
  snprintf(line, sizeof line, " %ld %u ms %s", status, TickCountMs() - startedMs, outcome);
  LogLine("server", RouteOf(url) + line);
}

}  // namespace

int SetServerBaseUrl(const char* url) {
  if (!url || strlen(url) >= sizeof ProtocolServerContext().BaseUrl) return CURLE_URL_MALFORMAT;
  strcpy(ProtocolServerContext().BaseUrl, url);
  // Already done by the client's entry point; a tool that starts here gets the same.
  if (!StartOpenSslUnconfigured()) return CURLE_FAILED_INIT;
  return curl_global_init(CURL_GLOBAL_WIN32);
}

void SetHttpCaFile(const char* pemPath) {
  g_caFile = pemPath ? pemPath : "";
}

namespace {

// HttpGet with a bound on the body.
int Fetch(const char* url, size_t most, char** body, int* length) {
  if (!url || !body || !length) return 0;
  std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
  if (!easy) return 0;

  char full[kUrlSize];
  const bool absolute = strstr(url, "https://") || strstr(url, "http://");
  const int written =
      absolute ? snprintf(full, sizeof full, "%s", url)
               : snprintf(full, sizeof full, "%s%s", ProtocolServerContext().BaseUrl, url);
  if (written < 0 || written >= kUrlSize) return 0;

  Body received;
  received.most = most;
  CURL* handle = easy.get();
  const std::unique_ptr<curl_slist, ListCleanup> identityOnly(
      curl_slist_append(nullptr, "Accept-Encoding: identity"));
  curl_easy_setopt(handle, CURLOPT_URL, full);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, kTimeoutMs);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
  // Without it any coding is allowed, and a reply a server or proxy compressed would reach the
  // envelope check as noise.
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, identityOnly.get());
  // Addresses come from the server's replies: never let one make curl read a local file or
  // speak another protocol.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // With OpenSSL on Windows libcurl trusts nothing unless told to use the system store. This
  // changes nothing else: certificate and host name are still verified.
  curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  if (!g_caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, g_caFile.c_str());
  // Users behind a company proxy reach the server only through it. An https address goes
  // through a CONNECT tunnel, so the certificate checks above still see the server's own. An
  // empty address keeps libcurl off its environment variables: the system's settings decide.
  std::string proxy;
  if (SystemProxyFor(full, &proxy)) curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());

  long status = 0;
  const unsigned startedMs = TickCountMs();
  const CURLcode result = curl_easy_perform(handle);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (result != CURLE_OK) {
    LogCall(url, status, startedMs, curl_easy_strerror(result));
    return 0;
  }
  if (status != 200) {
    LogCall(url, status, startedMs, "refused");
    return 0;
  }
  LogCall(url, status, startedMs, "ok");
  if (!received.data) received.data = static_cast<char*>(calloc(1, 1));
  if (!received.data) return 0;
  *body = received.data;
  *length = static_cast<int>(received.count);
  received.data = nullptr;
  return 1;
}

}  // namespace

int HttpGet(const char* url, char** body, int* length) {
  return Fetch(url, kMostReplyBytes, body, length);
}

int HttpGetToFile(const char* url, const char* path, unsigned expectedCrc32) {
  if (!path) return 0;
  char* body = nullptr;
  int length = 0;
  if (!Fetch(url, kMostFileBytes, &body, &length)) return 0;
  std::unique_ptr<char, decltype(&free)> owned(body, &free);
  if (expectedCrc32 != 0 && Crc32(body, static_cast<unsigned>(length)) != expectedCrc32) return 0;
  return WriteWholeFile(path, body, static_cast<size_t>(length)) ? 1 : 0;
}
