// A library that exports four of the engine's entry points, answering recognisably, and lets
// the test read back the last TaskParam it was given.
#include <windows.h>

#include <cstring>

#include "task_param.h"

namespace {

TaskParam g_last;
void* const kTask = reinterpret_cast<void*>(0x1234);

}  // namespace

extern "C" {

__declspec(dllexport) BOOL WINAPI XL_Init() {
  return 7;
}

__declspec(dllexport) void* WINAPI XL_CreateTask(TaskParam* param) {
  memcpy(&g_last, param, sizeof g_last);
  return kTask;
}

__declspec(dllexport) BOOL WINAPI XL_StartTask(void* task) {
  return task == kTask ? 1 : 0;
}

__declspec(dllexport) BOOL WINAPI XL_QueryTaskInfoEx(void* task, TaskInfo* info) {
  if (task != kTask) return 0;
  info->state = 4;
  info->fraction = 0.5f;
  return 1;
}

__declspec(dllexport) const TaskParam* WINAPI TestLastTaskParam() {
  return &g_last;
}
}
