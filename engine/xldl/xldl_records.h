// The two binary records of xldl.dll's interface, byte for byte: what XL_CreateTask is given and
// what XL_QueryTaskInfoEx fills. Text fields are UTF-16 (char16_t here, so portable code reads
// them too) and NUL-terminated. The engine defines them; the client's binding includes this.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kTaskUrlUnits = 2084;
constexpr int kTaskNameUnits = 260;

#pragma pack(push, 1)

// What XL_CreateTask is given: every byte zero except the fields named here.
struct TaskParam {
  int32_t reserved0;
  char16_t url[kTaskUrlUnits];  // the file to download (http or https)
  uint8_t reserved1[16532 - 4 - 2 * kTaskUrlUnits];
  char16_t fileName[kTaskNameUnits];  // a plain file name, saved under the folder
  uint8_t reserved2[17572 - 16532 - 2 * kTaskNameUnits];
  char16_t folder[kTaskNameUnits];  // the folder to save into
  uint8_t reserved3[18096 - 17572 - 2 * kTaskNameUnits];
  int32_t reserved4;  // 0
  uint8_t reserved5[18356 - 18096 - 4];
  int32_t reserved6;       // 0
  int32_t maxConnections;  // 5: connections the engine may open for this file
  int32_t reserved7;       // 0
  int32_t allowResume;     // 1: partial data of an earlier task may be reused
  uint8_t reserved8[26564 - 18368 - 4];
};

// What XL_QueryTaskInfoEx fills. The client sets state 2, zero elsewhere, before each query and
// reads only state and fraction; the engine also reports its byte counts and whether it waits
// for the network.
struct TaskInfo {
  int32_t state;           // the engine's task state; 4 means finished
  int32_t errorCode;       // the engine's reason when the task failed, else 0
  int64_t totalBytes;      // the size the server announced, -1 while unknown
  int64_t receivedBytes;   // bytes safely on disk
  int64_t bytesPerSecond;  // current speed
  // 1 while the task waits for the network to come back (state stays 1 or 2, the data stays,
  // and it tries again by itself), else 0.
  int32_t waitingForNetwork;
  // 1 when the task's progress cannot be kept (the engine has no key to seal its resume
  // record): the download goes on, but a pause, a failure or a crash starts it over.
  int32_t progressUnkept;
  uint8_t reserved1[1064 - 40];
  float fraction;  // 0.0 to 1.0
  uint8_t reserved2[1164 - 1068];
  uint8_t reserved3;
  float reserved4;
  uint8_t reserved5[1429 - 1169];
};

#pragma pack(pop)

static_assert(sizeof(TaskParam) == 26564, "TaskParam size");
static_assert(offsetof(TaskParam, url) == 4, "TaskParam url");
static_assert(offsetof(TaskParam, fileName) == 16532, "TaskParam fileName");
static_assert(offsetof(TaskParam, folder) == 17572, "TaskParam folder");
static_assert(offsetof(TaskParam, reserved4) == 18096, "TaskParam field at 18096");
static_assert(offsetof(TaskParam, reserved6) == 18356, "TaskParam field at 18356");
static_assert(offsetof(TaskParam, maxConnections) == 18360, "TaskParam field at 18360");
static_assert(offsetof(TaskParam, reserved7) == 18364, "TaskParam field at 18364");
static_assert(offsetof(TaskParam, allowResume) == 18368, "TaskParam field at 18368");

static_assert(sizeof(TaskInfo) == 1429, "TaskInfo size");
static_assert(offsetof(TaskInfo, state) == 0, "TaskInfo state");
static_assert(offsetof(TaskInfo, errorCode) == 4, "TaskInfo field at 4");
static_assert(offsetof(TaskInfo, waitingForNetwork) == 32, "TaskInfo field at 32");
static_assert(offsetof(TaskInfo, progressUnkept) == 36, "TaskInfo field at 36");
static_assert(offsetof(TaskInfo, fraction) == 1064, "TaskInfo fraction");
static_assert(offsetof(TaskInfo, reserved3) == 1164, "TaskInfo byte at 1164");
static_assert(offsetof(TaskInfo, reserved4) == 1165, "TaskInfo float at 1165");
