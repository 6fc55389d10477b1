#include "catalogue_worker.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "call_server.h"
#include "envelope_flags.h"
#include "window_messages.h"

Catalogue g_Catalogue;

namespace {

// The version the catalogue is asked for is fixed, whatever the configured client version.
constexpr int kCatalogueVersionId = 1011;
// A client started offline fills its list once the network comes, without a busy server
// hearing from every such client more than once a minute.
constexpr DWORD kFirstRetryMs = 5000;
constexpr DWORD kLongestRetryMs = 60000;

struct FetchJob {
  Catalogue* catalogue;
  ClientContext* context;
  HANDLE stop;
};

// False when the stop event came first.
bool WaitBeforeRetry(HANDLE stop, DWORD milliseconds) {
  if (stop == nullptr) {
    Sleep(milliseconds);
    return true;
  }
  return WaitForSingleObject(stop, milliseconds) == WAIT_TIMEOUT;
}

DWORD WINAPI FetchCatalogue(LPVOID parameter) {
  const std::unique_ptr<FetchJob> job(static_cast<FetchJob*>(parameter));
  char path[1024];
  snprintf(path, sizeof path, "common/gameInfoData?versionId=%d&softId=%d", kCatalogueVersionId,
           job->context->SoftId);
  char* reply = nullptr;
  int length = 0;
  DWORD retryMs = kFirstRetryMs;
  bool toldRetrying = false;
  while (!CallServer(ENVELOPE_SCRAMBLED | ENVELOPE_CRC32 | ENVELOPE_RSA_CRC32, path, &reply,
                     &length)) {
    if (!toldRetrying) {
      job->context->WaitForMainWindow(WM_CATALOGUE_RETRYING, 0, 0);
      toldRetrying = true;
    }
    if (!WaitBeforeRetry(job->stop, retryMs)) return 0;
    retryMs = retryMs * 2 < kLongestRetryMs ? retryMs * 2 : kLongestRetryMs;
  }
  std::unique_ptr<char, decltype(&free)> owned(reply, &free);
  CatalogueEntries entries;
  if (ParseCatalogueReply(reply, length, &entries)) job->catalogue->Publish(std::move(entries));
  job->context->WaitForMainWindow(WM_CATALOGUE_READY, 1, 0);
  return 0;
}

}  // namespace

void StartCatalogueFetch(Catalogue* catalogue, ClientContext* context, HANDLE stop) {
  auto* job = new FetchJob{catalogue, context, stop};
  context->CatalogueThread = CreateThread(nullptr, 0, FetchCatalogue, job, 0, nullptr);
  if (!context->CatalogueThread) delete job;
}
