// The binding to the download engine library xldl.dll beside the executable: its entry points
// looked up by name, and the ten the client uses forwarded. Every call is made on the main
// window's thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "task_param.h"

namespace DownEngine {

using TaskHandle = void*;

class CDownWrapper {
 public:
  // Loads xldl.dll from the running executable's folder, when the publisher signed it.
  CDownWrapper();
  // Loads the library at this full path, when the publisher signed it; for tests.
  explicit CDownWrapper(const wchar_t* libraryPath);
  // Ends the engine (XL_UnInit, which keeps every task's data) and frees the library.
  virtual ~CDownWrapper();
  CDownWrapper(const CDownWrapper&) = delete;
  CDownWrapper& operator=(const CDownWrapper&) = delete;

  // False when the library is missing, not signed by the publisher or could not be loaded; the
  // binding is then unusable and Error() says "can not load xldl.dll". Start-up checks this
  // instead of catching anything.
  bool Loaded() const { return module_ != nullptr; }
  const char* Error() const { return module_ ? "" : "can not load xldl.dll"; }

  // Each returns the entry point's result, or 0 without calling anything when the library
  // does not export it.
  BOOL Init();
  TaskHandle CreateTask(TaskParam& param);
  BOOL StartTask(TaskHandle task);
  BOOL ForceStopTask(TaskHandle task);
  BOOL StopTask(TaskHandle task);
  BOOL DeleteTask(TaskHandle task);
  BOOL QueryTaskInfoEx(TaskHandle task, TaskInfo& info);
  // One speed limit for all downloads in KB/s, 0 for none (XL_SetSpeedLimit).
  void SetSpeedLimit(int kibPerSecond);
  // How many downloads run at once, 0 for no limit; the others wait for their turn
  // (XL_SetMaxRunningTasks).
  void SetMaxRunningTasks(int count);
  // What the partial data of param's file holds, when the engine wrote it for that very part:
  // bytes complete and the announced size (-1 unknown) (XL_QueryPartialFile).
  BOOL QueryPartialFile(TaskParam& param, int64_t* complete, int64_t* total);

 private:
  void Load(const wchar_t* libraryPath);

  HMODULE module_ = nullptr;
  // One slot per entry point, in the library's order; those the client calls are typed.
  FARPROC entries_[23] = {};
};

}  // namespace DownEngine

// MakeTaskParam for the client's UTF-16 texts.
TaskParam MakeTaskParam(const wchar_t* url, const wchar_t* fileName, const wchar_t* folder);
