#include "usage_report.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "call_server.h"
#include "envelope_flags.h"
#include "handle_owners.h"

namespace {

constexpr int kStartType = 6;
constexpr DWORD kWaitMs = 500;

struct Report {
  int type;
  int detail;
  std::string extra;  // appended to the query unchanged; no report of this client has one
  const ClientContext* context;
};

// The report's path and query.
std::string UsageReportPath(int type, int detail, const ClientContext& context) {
  int channel = 0;
  if (type == kStartType && detail == 0 && context.ConfigPath[0]) {
    channel = static_cast<int>(GetPrivateProfileIntW(L"soft", L"channel", 0, context.ConfigPath));
    if (channel < 0) channel = 0;
  }
  // The query begins with "?&": its first parameter is empty. openid has no source here.
  char path[1024];
  snprintf(path, sizeof path,
           "/client/reportlog?&openid=%s&uuid=%s&softid=%d&version=%d&type=%d&channelId=%d"
           "&detail=%d",
           "", context.Uuid, context.SoftId, context.Version, type, channel, detail);
  return path;
}

DWORD WINAPI ReportWorker(LPVOID parameter) {
  const std::unique_ptr<Report> report(static_cast<Report*>(parameter));
  const std::string path =
      UsageReportPath(report->type, report->detail, *report->context) + report->extra;
  CallServer(ENVELOPE_SCRAMBLED, path.c_str(), nullptr, nullptr);
  return 0;
}

}  // namespace

void ReportUsage(int type, int detail, bool wait, const ClientContext* context) {
  auto* report = new Report{type, detail, std::string(), context};
  const UniqueHandle thread(CreateThread(nullptr, 0, ReportWorker, report, 0, nullptr));
  if (!thread) {
    delete report;
    return;
  }
  if (wait) WaitForSingleObject(thread.Get(), kWaitMs);
}
