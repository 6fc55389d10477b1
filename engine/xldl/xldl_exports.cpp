// Winsock before windows.h (from xldl.h), and its IP definitions before the IP helper's, or
// MinGW's headers leave out the interface rows of the network change notifications.
#include <winsock2.h>
#include <ws2ipdef.h>

#include "xldl.h"

#include <iphlpapi.h>
#include <netioapi.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "download_engine.h"
#include "utf8.h"

namespace {

// Never destroyed: tearing the engine thread down from DllMain at unload would wait on a
// thread that needs the loader lock. XL_UnInit ends it properly; the process end does the rest.
DownloadEngine& Engine() {
  static DownloadEngine* engine = new DownloadEngine();
  return *engine;
}

std::mutex g_lifeLock;              // XL_Init and XL_UnInit
HANDLE g_networkChanges = nullptr;  // the registration for network change notifications

// Runs on a thread of the system's; the engine only queues the retry.
void WINAPI OnNetworkChange(PVOID, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE) {
  Engine().NetworkChanged();
}

uint64_t Id(HANDLE task) {
  return reinterpret_cast<uint64_t>(task);
}

HANDLE AsHandle(uint64_t id) {
  return reinterpret_cast<HANDLE>(id);
}

std::u16string Text(const wchar_t* text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

std::string Utf8(const wchar_t* text) {
  return text ? Utf8FromWide(text) : std::string();
}

// The texts of a TaskParam, each ending within its field.
TaskTarget TargetOf(const TaskParam& param) {
  auto field = [](const char16_t* text, int units) {
    int length = 0;
    while (length < units && text[length]) ++length;
    return length < units ? std::u16string(text, length) : std::u16string();
  };
  return TaskTarget{field(param.url, kTaskUrlUnits), field(param.folder, kTaskNameUnits),
                    field(param.fileName, kTaskNameUnits), param.allowResume != 0,
                    std::max(1, std::min(16, static_cast<int>(param.maxConnections)))};
}

// A task's handle; NULL with the reason in the thread's last error.
HANDLE Create(const TaskTarget& target) {
  CreateFailure failure = CreateFailure::kNone;
  const uint64_t task = Engine().CreateTask(target, &failure);
  switch (failure) {
    case CreateFailure::kNone:
      break;
    case CreateFailure::kBadTarget:
      SetLastError(ERROR_INVALID_PARAMETER);
      break;
    case CreateFailure::kTableFull:
      SetLastError(ERROR_TOO_MANY_OPEN_FILES);
      break;
    case CreateFailure::kNoEngine:
      SetLastError(ERROR_NOT_READY);
      break;
  }
  return AsHandle(task);
}

BOOL Query(HANDLE task, TaskInfo* info) {
  TaskProgress progress;
  if (!info || !Engine().Query(Id(task), &progress)) return FALSE;
  info->state = progress.state;
  info->errorCode = progress.error;
  info->totalBytes = progress.total;
  info->receivedBytes = progress.received;
  info->bytesPerSecond = progress.bytesPerSecond;
  info->waitingForNetwork = progress.waitingForNetwork ? 1 : 0;
  info->progressUnkept = progress.progressUnkept ? 1 : 0;
  info->fraction = progress.state == TASK_FINISHED ? 1.0f
                   : progress.total > 0
                       ? static_cast<float>(static_cast<double>(progress.received) /
                                            static_cast<double>(progress.total))
                       : 0.0f;
  return TRUE;
}

}  // namespace

extern "C" {

BOOL WINAPI XL_Init() {
  std::lock_guard<std::mutex> lock(g_lifeLock);
  // A name lookup the engine gave up on goes on in a thread of its own, which returns into this
  // library when the lookup ends: the library stays mapped until the process ends, whoever
  // frees it.
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&Engine), &self);
  if (!Engine().Init()) return FALSE;
  // A network that comes back (an interface or address appears) is tried at once instead of at
  // the end of each waiting task's pause. Without the notification tasks only wait longer.
  if (!g_networkChanges && NotifyIpInterfaceChange(AF_UNSPEC, OnNetworkChange, nullptr, FALSE,
                                                   &g_networkChanges) != NO_ERROR) {
    g_networkChanges = nullptr;
  }
  return TRUE;
}

BOOL WINAPI XL_UnInit() {
  std::lock_guard<std::mutex> lock(g_lifeLock);
  // Before the engine stops, and before the client unloads this library: the cancel waits for a
  // callback under way, and none comes after it.
  if (g_networkChanges) {
    CancelMibChangeNotify2(g_networkChanges);
    g_networkChanges = nullptr;
  }
  Engine().UnInit();
  return TRUE;
}

HANDLE WINAPI XL_CreateTask(TaskParam* param) {
  if (!param) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Create(TargetOf(*param));
}

HANDLE WINAPI XL_CreateTaskByURL(const wchar_t* url, const wchar_t* folder, const wchar_t* fileName,
                                 BOOL resume) {
  return Create(TaskTarget{Text(url), Text(folder), Text(fileName), resume != FALSE, 5});
}

BOOL WINAPI XL_StartTask(HANDLE task) {
  return Engine().StartTask(Id(task)) ? TRUE : FALSE;
}

BOOL WINAPI XL_StopTask(HANDLE task) {
  return Engine().PauseTask(Id(task)) ? TRUE : FALSE;
}

BOOL WINAPI XL_ForceStopTask(HANDLE task) {
  return Engine().PauseTask(Id(task)) ? TRUE : FALSE;
}

BOOL WINAPI XL_DeleteTask(HANDLE task) {
  return Engine().DeleteTask(Id(task)) ? TRUE : FALSE;
}

BOOL WINAPI XL_DelTempFile(TaskParam* param) {
  return param && Engine().DeletePartialFiles(TargetOf(*param)) ? TRUE : FALSE;
}

BOOL WINAPI XL_QueryTaskInfoEx(HANDLE task, TaskInfo* info) {
  return Query(task, info);
}

BOOL WINAPI XL_QueryTaskInfo(HANDLE task, TaskInfo* info) {
  return Query(task, info);
}

BOOL WINAPI XL_QueryPartialFile(TaskParam* param, INT64* complete, INT64* total) {
  int64_t done = 0;
  int64_t size = -1;
  if (!param || !complete || !total || !Engine().PartialProgress(TargetOf(*param), &done, &size)) {
    return FALSE;
  }
  *complete = done;
  *total = size;
  return TRUE;
}

void WINAPI XL_SetSpeedLimit(INT32 kibPerSecond) {
  Engine().SetMaxBytesPerSecond(kibPerSecond > 0 ? static_cast<int64_t>(kibPerSecond) * 1024 : 0);
}

void WINAPI XL_SetMaxRunningTasks(INT32 count) {
  Engine().SetMaxRunningTasks(count > 0 ? count : 0);
}

void WINAPI XL_SetUserAgent(const wchar_t* userAgent) {
  Engine().SetUserAgent(Utf8(userAgent));
}

BOOL WINAPI XL_SetProxy(const wchar_t* proxy) {
  Engine().SetProxy(Utf8(proxy));
  return TRUE;
}

void WINAPI XL_SetUploadSpeedLimit(INT32, INT32) {}

BOOL WINAPI XL_ParseThunderPrivateUrl(const wchar_t*, wchar_t* out, INT32 capacity) {
  if (out && capacity > 0) out[0] = L'\0';
  return FALSE;
}

BOOL WINAPI XL_GetFileSizeWithUrl(const wchar_t*, INT64* size) {
  if (size) *size = -1;
  return FALSE;
}

BOOL WINAPI XL_SetFileIdAndSize(HANDLE, const char*, INT64) {
  return FALSE;
}

BOOL WINAPI XL_SetAdditionInfo(HANDLE, const void*, INT32) {
  return FALSE;
}

HANDLE WINAPI XL_CreateTaskByThunder(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                     const wchar_t*, const wchar_t*) {
  return nullptr;
}

HANDLE WINAPI XL_CreateBTTaskByThunder(const wchar_t*) {
  return nullptr;
}
}
