// Where a download task stands, for the task itself: the caller sees the coarser TaskState of
// its snapshot (task_states.h), which each phase's entry sets. A task changes phase only through
// DownloadTask::Enter. The ways through:
//   kIdle, kPaused or kFailed -> Start -> kAwaitingProxy -> kRunning (at once with the caller's
//     proxy) -> every byte -> kFinishing -> kFinished, or kFailed when the file cannot be made;
//   kRunning -> bytes of another file -> kRestartDue -> a transfer ends -> kRunning again, or
//     kWaitingToRestart -> kRunning;
//   a live phase -> Pause -> kSavingForPause -> kPaused, or kFailed when the save fails;
//   a live phase -> a failure -> kSavingForFailure -> kFailed.
#pragma once

enum class TaskPhase {
  kIdle,              // created, not started: nothing open
  kAwaitingProxy,     // started; the engine looks up the system's proxy for the address
  kRunning,           // transfers fetch into the part, or wait for a retry or the network
  kRestartDue,        // an answer or its bytes proved another file: the next transfer to end
                      // starts the task from zero (libcurl's callbacks may not end transfers)
  kWaitingToRestart,  // from zero again after RestartDelay: nothing open meanwhile
  kSavingForPause,    // stopped; the last save is with the disk worker: paused once it is done
  kSavingForFailure,  // failed; the last save is with the disk worker
  kFinishing,         // every byte is here: the disk worker makes the part the file
  kPaused,            // stopped by the caller, the part and its record kept
  kFailed,            // given up, for the snapshot's error; the part and record kept
  kFinished,          // the file is under its name
};

// Fetching, or about to fetch again, into the part: the engine counts it among the running
// tasks, and no other task may write its file. A pause's save and the finish still hold the
// part.
constexpr bool IsLivePhase(TaskPhase phase) {
  return phase == TaskPhase::kAwaitingProxy || phase == TaskPhase::kRunning ||
         phase == TaskPhase::kRestartDue || phase == TaskPhase::kWaitingToRestart ||
         phase == TaskPhase::kSavingForPause || phase == TaskPhase::kFinishing;
}
