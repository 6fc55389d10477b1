// What a download task is doing, as XL_QueryTaskInfoEx reports it in TaskInfo::state, and why
// it failed, in TaskInfo::errorCode.
#pragma once

enum TaskState : int {
  TASK_IDLE = 0,         // created, not started
  TASK_CONNECTING = 1,   // asking the server (also between retries)
  TASK_DOWNLOADING = 2,  // receiving data
  TASK_PAUSED = 3,       // stopped by the caller; partial data and resume record kept
  TASK_FINISHED = 4,     // the file is complete under its final name, and nothing else is
  TASK_FAILED = 5,       // given up; errorCode says why. Partial data is kept for a later task
  TASK_QUEUED = 6,       // started, waiting for the engine thread to take it up
  TASK_WAITING = 7,      // started, waiting for its turn: as many tasks as may run at once run
};

enum TaskError : int {
  TASK_ERROR_NONE = 0,
  TASK_ERROR_BAD_URL = 1,            // not an http or https address
  TASK_ERROR_BAD_NAME = 2,           // not a plain file name, or one that opens another file
  TASK_ERROR_HTTP_STATUS = 3,        // the server refused (4xx, or 5xx that persisted)
  TASK_ERROR_NETWORK = 4,            // the connection failed in a way waiting does not mend (a
                                     // certificate refused; a handshake, or a server hanging up
                                     // before the body, failing every time). A network that is
                                     // down is waited out instead
  TASK_ERROR_DISK_FULL = 5,          // the file does not fit on the target drive
  TASK_ERROR_WRITE = 6,              // the folder or file cannot be written
  TASK_ERROR_SIZE_MISMATCH = 7,      // the server sent more or less than it announced
  TASK_ERROR_FILE_CHANGED = 8,       // the server's file changed under every attempt to fetch it
  TASK_ERROR_INSECURE_REDIRECT = 9,  // an https address redirected to plain http
  TASK_ERROR_TARGET_BUSY = 10,       // another task of this engine is downloading the same file
  TASK_ERROR_TARGET_EXISTS = 11,     // complete, but a file already has its name; the part and
                                     // record stay, so a start once the name is free finishes it
  TASK_ERROR_PROXY = 12,             // the proxy refused the connection or asked for credentials
                                     // (none are sent). A proxy that cannot be reached at all,
                                     // or cannot reach the server (502, 503, 504 to the
                                     // tunnel), counts as the network being down
  TASK_ERROR_CODED_BODY = 13,        // the server sent the file compressed (Content-Encoding)
                                     // although only its plain bytes were asked for
  TASK_ERROR_LINKED_FOLDER = 14,     // the folder, or one above it, is now a link, junction or
                                     // mount point that leads elsewhere: nothing is written
  TASK_ERROR_LAST = TASK_ERROR_LINKED_FOLDER,
};
