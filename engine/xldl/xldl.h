// xldl.dll: the download engine's C interface, as the client loads it.
//
// Index
//   Life:      XL_Init, XL_UnInit
//   Tasks:     XL_CreateTask, XL_CreateTaskByURL, XL_StartTask, XL_StopTask, XL_ForceStopTask,
//              XL_DeleteTask, XL_DelTempFile
//   Progress:  XL_QueryTaskInfoEx, XL_QueryTaskInfo, XL_QueryPartialFile
//   Settings:  XL_SetSpeedLimit, XL_SetMaxRunningTasks, XL_SetUserAgent, XL_SetProxy
//   Refused:   XL_SetUploadSpeedLimit, XL_ParseThunderPrivateUrl, XL_GetFileSizeWithUrl,
//              XL_SetFileIdAndSize, XL_SetAdditionInfo, XL_CreateTaskByThunder,
//              XL_CreateBTTaskByThunder (they fail cleanly: this engine has no such features)
//
// Thread rules: every entry point may be called from any thread and returns at once; none waits
// for the network. Task operations queue work for the engine's own thread; the queries read a
// snapshot. A task handle is opaque and stays valid until XL_DeleteTask; 0, a deleted or a
// made-up handle is refused (FALSE), never followed.
//
// Files: a task for <folder>\<name> writes <name>.kvpart and <name>.kvresume beside it and
// renames the part to <name> only when the size the server announced is complete, never over an
// existing <name>: the task then fails with TASK_ERROR_TARGET_EXISTS (11) and keeps both files,
// so that XL_StartTask once the name is free finishes without downloading again.
// Task states (TaskInfo.state): 0 idle, 1 connecting, 2 downloading, 3 paused, 4 finished (the
// file is complete under its final name), 5 failed (TaskInfo.errorCode), 6 queued, 7 waiting for
// its turn (XL_SetMaxRunningTasks).
#pragma once

#include <windows.h>

#include "xldl_records.h"

extern "C" {

// Starts the engine's thread and listens for changes of the system's networks, on which tasks
// waiting for the network try again at once. TRUE; also when it already runs.
BOOL WINAPI XL_Init();
// Stops listening for network changes, pauses every task, keeping its partial data, and ends the
// engine's thread. Tasks may be started again after XL_Init. Call it before unloading the
// library.
BOOL WINAPI XL_UnInit();

// A task for param's url, folder and file name, idle until started. NULL when it cannot be
// made; GetLastError then says why: ERROR_INVALID_PARAMETER (not an http or https address, or
// not a plain file name), ERROR_TOO_MANY_OPEN_FILES (the engine holds as many tasks as it can:
// delete some), ERROR_NOT_READY (the engine could not start). Starting a task whose file another
// task is downloading ends it as failed with TASK_ERROR_TARGET_BUSY.
HANDLE WINAPI XL_CreateTask(TaskParam* param);
// The same from three texts; resume says whether earlier partial data may be used.
HANDLE WINAPI XL_CreateTaskByURL(const wchar_t* url, const wchar_t* folder, const wchar_t* fileName,
                                 BOOL resume);
// Starts, resumes after a pause, or retries after a failure. FALSE for a finished task.
BOOL WINAPI XL_StartTask(HANDLE task);
// Both stop at once and keep the partial data, so XL_StartTask resumes.
BOOL WINAPI XL_StopTask(HANDLE task);
BOOL WINAPI XL_ForceStopTask(HANDLE task);
// Forgets the task; unfinished data stays for a later task of the same file.
BOOL WINAPI XL_DeleteTask(HANDLE task);
// Deletes the partial data and resume record of param's file. TRUE when there was any; FALSE
// also while a task is downloading into them (they are left alone).
BOOL WINAPI XL_DelTempFile(TaskParam* param);

// Fills info: state, errorCode, byte counts, speed, the fraction done (0.0 to 1.0) and
// waitingForNetwork. A task whose network fails (no name, no connection, a broken or stalled
// link) does not fail: it stays in state 1 or 2 with waitingForNetwork 1 and tries again, with a
// pause doubling up to a minute, until data flows, it is stopped or deleted.
BOOL WINAPI XL_QueryTaskInfoEx(HANDLE task, TaskInfo* info);
BOOL WINAPI XL_QueryTaskInfo(HANDLE task, TaskInfo* info);
// What the partial data of param's file holds, when its part and a record this user's engine
// wrote for that very part are there (a task for the file continues from them): the bytes
// complete and the size the server announced (-1 when it announced none). FALSE, with nothing
// written, otherwise. Reads the two files on the calling thread.
BOOL WINAPI XL_QueryPartialFile(TaskParam* param, INT64* complete, INT64* total);

// One download speed limit in KiB/s for all tasks together, shared out among every running
// transfer of every task; 0 or less for none. Running transfers follow a change at once, and it
// holds for tasks paused and started again.
void WINAPI XL_SetSpeedLimit(INT32 kibPerSecond);
// At most count tasks download at once; 0 or less for no limit (the default). A task started
// beyond that is in state 7 until its turn: tasks run in the order they were started, the next
// when a running one finishes, fails, is stopped or deleted. XL_StartTask returns TRUE for it;
// XL_StopTask, XL_ForceStopTask or XL_DeleteTask take it out of its turn (state 3), and a start
// then joins at the end.
void WINAPI XL_SetMaxRunningTasks(INT32 count);
// The User-Agent header; NULL or empty for none.
void WINAPI XL_SetUserAgent(const wchar_t* userAgent);
// A proxy such as "http://host:port" or "socks5://host:port" for every task started from now
// on; NULL or empty to follow the user's Windows proxy settings (Internet Options), read when a
// task starts. A proxy that refuses the connection or asks for credentials fails the task with
// TASK_ERROR_PROXY (12); one that cannot reach the server (502, 503, 504) is waited out like a
// network that is down.
BOOL WINAPI XL_SetProxy(const wchar_t* proxy);

void WINAPI XL_SetUploadSpeedLimit(INT32 kibPerSecond, INT32 reserved);
BOOL WINAPI XL_ParseThunderPrivateUrl(const wchar_t* url, wchar_t* out, INT32 capacity);
BOOL WINAPI XL_GetFileSizeWithUrl(const wchar_t* url, INT64* size);
BOOL WINAPI XL_SetFileIdAndSize(HANDLE task, const char* fileId, INT64 size);
BOOL WINAPI XL_SetAdditionInfo(HANDLE task, const void* info, INT32 length);
HANDLE WINAPI XL_CreateTaskByThunder(const wchar_t* url, const wchar_t* fileName,
                                     const wchar_t* folder, const wchar_t* comment,
                                     const wchar_t* referrer, const wchar_t* cookie);
HANDLE WINAPI XL_CreateBTTaskByThunder(const wchar_t* torrentPath);
}
