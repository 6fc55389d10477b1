#include "transfer_request.h"

namespace {

// Pieces arrive in reads of up to kReceiveSize and leave in the writer's buffers
// (part_writer.h).
constexpr size_t kReceiveSize = 256 * 1024;

}  // namespace

RequestHeaders NewRequestHeaders() {
  // Without it any coding is allowed, and a server or a proxy that compresses would have its
  // compressed stream taken for the file.
  return RequestHeaders(curl_slist_append(nullptr, "Accept-Encoding: identity"),
                        curl_slist_free_all);
}

CURL* NewTransfer(const TransferRequest& request, const curl_slist* headers) {
  CURL* easy = curl_easy_init();
  if (!easy) return nullptr;
  const EngineSettings& settings = *request.settings;
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, request.owner);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  // Every build speaks what the shipped one does: the Windows libcurl has no HTTP/2, and the
  // connection logic counts one stream per connection.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // A transfer ended while its host name is still being looked up (a pause, a slow or dead DNS
  // server) leaves the lookup's thread to finish alone instead of waiting for it, seconds in
  // which the engine's thread would serve no transfer.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, request.onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.owner);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, request.onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.owner);
  // Addresses come from the vendor's catalogue: never a local file or another protocol, also
  // not through a redirect; and a file asked for over https never arrives in the clear.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, request.https ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  // With OpenSSL on Windows libcurl trusts nothing unless told to use the system store.
  curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  if (!settings.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, settings.caFile.c_str());
  if (!settings.userAgent.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.userAgent.c_str());
  }
  // An https file goes through a CONNECT tunnel, so the certificate checks above still see the
  // server's own. An empty system proxy keeps libcurl off its environment variables.
  if (!settings.proxy.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXY, settings.proxy.c_str());
  } else if (request.systemProxy) {
    curl_easy_setopt(easy, CURLOPT_PROXY, request.systemProxy->c_str());
  }
  // The proxy's answer to the CONNECT is not the server's: it must not reach the header parser.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Large receive pieces: fewer reads and callbacks, and most pieces skip the copy.
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kReceiveSize));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stallSeconds));
  if (!request.range.empty()) curl_easy_setopt(easy, CURLOPT_RANGE, request.range.c_str());
  return easy;
}
