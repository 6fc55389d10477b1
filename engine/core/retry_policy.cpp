#include "retry_policy.h"

#include <algorithm>

namespace {

constexpr int kMaxRetryDelayMs = 30000;
constexpr int kMaxNetworkRetryDelayMs = 60000;
constexpr int kFirstRestartDelayMs = 1000;

std::chrono::milliseconds Doubled(const EngineSettings& settings, int count, int mostMs) {
  const int shift = std::min(std::max(count - 1, 0), 20);
  const long long delay = static_cast<long long>(std::max(settings.firstRetryDelayMs, 0)) << shift;
  return std::chrono::milliseconds(std::min<long long>(delay, mostMs));
}

// Failures that happen where no server has a say: the name, the route, the connection itself.
bool IsNetworkCode(CURLcode result) {
  switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:  // also the stall: libcurl's low-speed abort
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return true;
    default:
      // Not CURLE_SSL_CONNECT_ERROR: a handshake the server or a middlebox refuses looks the
      // same as one cut off, and a refusal would be tried forever.
      return false;
  }
}

}  // namespace

bool IsTransient(CURLcode result, long status) {
  if (status >= 500 || status == 408 || status == 429) return true;
  if (status >= 400) return false;
  switch (result) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_FILESIZE_EXCEEDED:
      return false;
    default:
      return true;
  }
}

FailureKind ClassifyFailure(CURLcode result, long status, bool bodyArrived) {
  if (!IsTransient(result, status)) return FailureKind::kFinal;
  // What the server answered is judged as its answer, however the connection ended after it.
  if (status >= 400) return FailureKind::kLimited;
  if (!IsNetworkCode(result)) return FailureKind::kLimited;
  // A server that begins the file and hangs up before any of it, every time, is no outage: the
  // next connection reaches it just the same.
  if ((status == 200 || status == 206) && !bodyArrived) return FailureKind::kLimited;
  return FailureKind::kNetwork;
}

std::chrono::milliseconds RetryDelay(const EngineSettings& settings, int attempts) {
  return Doubled(settings, attempts, kMaxRetryDelayMs);
}

std::chrono::milliseconds NetworkRetryDelay(const EngineSettings& settings, int waits) {
  return Doubled(settings, waits, kMaxNetworkRetryDelayMs);
}

bool ProxyCannotReachServer(long tunnelStatus) {
  return tunnelStatus == 502 || tunnelStatus == 503 || tunnelStatus == 504;
}

std::chrono::milliseconds RestartDelay(int restarts) {
  if (restarts <= 1) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(kFirstRestartDelayMs << std::min(restarts - 2, 10));
}
