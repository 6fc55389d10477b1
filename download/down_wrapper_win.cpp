#include "down_wrapper.h"

#include <string>

#include "deployment_settings.h"
#include "executable_folder.h"
#include "publisher_signature.h"

namespace DownEngine {

namespace {

// Looked up in this order; the index of a name is its slot.
constexpr const char* kEntryNames[23] = {
    "XL_Init",
    "XL_UnInit",
    "XL_CreateTask",
    "XL_DeleteTask",
    "XL_StartTask",
    "XL_StopTask",
    "XL_ForceStopTask",
    "XL_QueryTaskInfo",
    "XL_QueryTaskInfoEx",
    "XL_DelTempFile",
    "XL_SetSpeedLimit",
    "XL_SetUploadSpeedLimit",
    "XL_SetProxy",
    "XL_SetUserAgent",
    "XL_ParseThunderPrivateUrl",
    "XL_GetFileSizeWithUrl",
    "XL_SetFileIdAndSize",
    "XL_SetAdditionInfo",
    "XL_CreateTaskByURL",
    "XL_CreateTaskByThunder",
    "XL_CreateBTTaskByThunder",
    "XL_SetMaxRunningTasks",
    "XL_QueryPartialFile",
};

enum Slot {
  kInit = 0,
  kUnInit = 1,
  kCreateTask = 2,
  kDeleteTask = 3,
  kStartTask = 4,
  kStopTask = 5,
  kForceStopTask = 6,
  kQueryTaskInfoEx = 8,
  kSetSpeedLimit = 10,
  kSetMaxRunningTasks = 21,
  kQueryPartialFile = 22
};

using InitFn = BOOL(WINAPI*)();
using CreateTaskFn = TaskHandle(WINAPI*)(TaskParam*);
using TaskFn = BOOL(WINAPI*)(TaskHandle);
using QueryFn = BOOL(WINAPI*)(TaskHandle, TaskInfo*);
using SetCountFn = void(WINAPI*)(INT32);
using PartialFn = BOOL(WINAPI*)(TaskParam*, INT64*, INT64*);

template <typename Fn>
Fn As(FARPROC entry) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(entry));
}

}  // namespace

CDownWrapper::CDownWrapper() {
  const std::wstring folder = ExecutableFolder();
  if (folder.empty()) return;
  Load((folder + L"xldl.dll").c_str());
}

CDownWrapper::CDownWrapper(const wchar_t* libraryPath) {
  Load(libraryPath);
}

CDownWrapper::~CDownWrapper() {
  // The engine runs a thread inside the library: unloading the library under it crashes the
  // process, so the engine is ended first, and a library that cannot be ended stays loaded.
  if (module_ == nullptr || entries_[kUnInit] == nullptr) return;
  As<InitFn>(entries_[kUnInit])();
  FreeLibrary(module_);
}

void CDownWrapper::Load(const wchar_t* libraryPath) {
  // The library runs as administrator behind the signed client's elevation prompt, from a
  // folder anybody may write to: only the publisher's own is loaded, and it and its folder are
  // held against writes, renames and deletion from the check until it is mapped.
  const CheckedFile checked = CheckPublisherSignature(libraryPath, kUpdaterPublisherKeySha256);
  if (!checked) return;
  // By the full path it was checked by (through no link): a library of that name elsewhere on
  // the search path is never taken. Its own imports follow the process's search, which the
  // client restricts to System32; the altered search would look for them beside the library, in
  // the folder the user started from.
  module_ = LoadLibraryExW(checked.Path().c_str(), nullptr, 0);
  if (!module_) return;
  for (int i = 0; i < 23; ++i) entries_[i] = GetProcAddress(module_, kEntryNames[i]);
}

BOOL CDownWrapper::Init() {
  return entries_[kInit] ? As<InitFn>(entries_[kInit])() : 0;
}

TaskHandle CDownWrapper::CreateTask(TaskParam& param) {
  return entries_[kCreateTask] ? As<CreateTaskFn>(entries_[kCreateTask])(&param) : nullptr;
}

BOOL CDownWrapper::StartTask(TaskHandle task) {
  return entries_[kStartTask] ? As<TaskFn>(entries_[kStartTask])(task) : 0;
}

BOOL CDownWrapper::ForceStopTask(TaskHandle task) {
  return entries_[kForceStopTask] ? As<TaskFn>(entries_[kForceStopTask])(task) : 0;
}

BOOL CDownWrapper::StopTask(TaskHandle task) {
  return entries_[kStopTask] ? As<TaskFn>(entries_[kStopTask])(task) : 0;
}

BOOL CDownWrapper::DeleteTask(TaskHandle task) {
  return entries_[kDeleteTask] ? As<TaskFn>(entries_[kDeleteTask])(task) : 0;
}

BOOL CDownWrapper::QueryTaskInfoEx(TaskHandle task, TaskInfo& info) {
  return entries_[kQueryTaskInfoEx] ? As<QueryFn>(entries_[kQueryTaskInfoEx])(task, &info) : 0;
}

void CDownWrapper::SetSpeedLimit(int kibPerSecond) {
  if (entries_[kSetSpeedLimit]) As<SetCountFn>(entries_[kSetSpeedLimit])(kibPerSecond);
}

BOOL CDownWrapper::QueryPartialFile(TaskParam& param, int64_t* complete, int64_t* total) {
  INT64 done = 0;
  INT64 size = -1;
  if (!entries_[kQueryPartialFile] ||
      !As<PartialFn>(entries_[kQueryPartialFile])(&param, &done, &size)) {
    return 0;
  }
  *complete = done;
  *total = size;
  return 1;
}

void CDownWrapper::SetMaxRunningTasks(int count) {
  if (entries_[kSetMaxRunningTasks]) As<SetCountFn>(entries_[kSetMaxRunningTasks])(count);
}

}  // namespace DownEngine

TaskParam MakeTaskParam(const wchar_t* url, const wchar_t* fileName, const wchar_t* folder) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 on Windows");
  return MakeTaskParam(reinterpret_cast<const char16_t*>(url),
                       reinterpret_cast<const char16_t*>(fileName),
                       reinterpret_cast<const char16_t*>(folder));
}
