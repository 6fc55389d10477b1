#include "retry_policy.h"

#include <algorithm>

namespace {

constexpr int kMaxRetryDelayMs = 30000;
constexpr int kFirstRestartDelayMs = 1000;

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

std::chrono::milliseconds RetryDelay(const EngineSettings& settings, int attempts) {
  const int shift = std::min(std::max(attempts - 1, 0), 20);
  const long long delay = static_cast<long long>(std::max(settings.firstRetryDelayMs, 0)) << shift;
  return std::chrono::milliseconds(std::min<long long>(delay, kMaxRetryDelayMs));
}

std::chrono::milliseconds RestartDelay(int restarts) {
  if (restarts <= 1) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(kFirstRestartDelayMs << std::min(restarts - 2, 10));
}
