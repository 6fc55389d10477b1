// One download on the engine thread: its transfers, its partial file and resume record, and the
// rules that decide when the data is the file the server announced.
//
// How it is built: one phase at a time (task_phase.h), changed only by Enter; one plan of the
// file's segments (segment_plan.h, with the words the code keeps to); a Transfer per request
// (transfer.h, made by transfer_request.h); what an answer and an ended transfer mean as two
// pure verdicts (answer_verdict.h, end_verdict.h) the task switches on. The files: this one's
// .cpp runs the transfers, _answers judges answers and probes, _pace opens connections and
// watches their pace, _saves keeps the record and makes the file.
//
// Files beside the target "<folder>/<name>": "<name>.kvpart" with the data received so far and
// "<name>.kvresume" (resume_record.h). The partial file becomes "<name>" only when every byte
// of the size the server announced has arrived, and never over an existing "<name>": the task
// then fails with TASK_ERROR_TARGET_EXISTS and keeps both, so that a start once the name is
// free finishes without fetching again.
//
// Connections: the first transfer asks for the file (or for what is missing of it). When the
// server announces a size and serves byte ranges, every other connection the caller allows
// starts at that first answer (connection_count.h), the bytes still to fetch cut into shares of
// the same size; a transfer that finishes its share takes over the far half of the piece that
// would finish last, however small, and a connection far slower than the others hands its range
// back (slow_connections.h): no node holds the download hostage.
//
// Real mirrors: several nodes behind one name name the same bytes with their own validators.
// Whether an answer is the file on the disk is decided by one rule (same_file.h): validators
// that agree, or a stretch of the answer equal to bytes already on the disk. A resumed share
// asks from a little before what it lacks and compares (overlap_check.h); an answer with
// nothing to compare gives its range back and a probe asks for bytes already on the disk
// again, which teaches the task that node's validators. Bytes prove another file: the task
// starts from zero, a bounded number of times (retry_policy.h). An extra connection the server
// refuses (503 or 429, or failures past the retries) or answers unlike the others (another
// range, a coded body, the whole file) hands its range back, and the task goes on with fewer
// connections; its range goes to the first transfer when that one streams into it, or waits for
// a free connection. A refusal lowers what the engine asks of that server from then on. The task
// fails only when its last connection cannot go on.
//
// Proxy: a proxy the caller set (EngineSettings::proxy) wins; otherwise each transfer goes the
// way the system's settings chose for the address when the task started. A proxy that refuses
// the tunnel or asks for credentials ends the task at once with TASK_ERROR_PROXY; one that
// cannot be reached, or cannot reach the server (502, 503, 504), is an outage like any
// (below).
//
// Outages: when the network itself fails (retry_policy.h) and no other connection of the task
// is being served, the task keeps its data and state and tries again with a doubling pause, for
// as long as it is not paused or deleted; a download left running overnight survives a router
// restart. Its snapshot says it is waiting until data flows again.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connection_count.h"
#include "disk.h"
#include "disk_worker.h"
#include "end_verdict.h"
#include "engine_settings.h"
#include "part_writer.h"
#include "response_head.h"
#include "resume_record.h"
#include "same_file.h"
#include "segment_plan.h"
#include "speed_gate.h"
#include "task_phase.h"
#include "task_records.h"
#include "task_states.h"
#include "transfer_request.h"

using Clock = std::chrono::steady_clock;

// What each server allowed at most at once, learned from its refusals; the engine keeps it for
// its lifetime, so the next task for a mirror does not have to be refused again.
using ServerLimits = std::map<std::u16string, int>;

class DownloadTask {
 public:
  // The task adds its transfers to multi and removes them; the engine thread owns both, and
  // limits. disk takes its slow disk steps (record saves while data flows, the finish).
  DownloadTask(const TaskTarget& target, TaskSnapshot* snapshot, CURLM* multi, ServerLimits* limits,
               DiskWorker* disk);
  ~DownloadTask();
  DownloadTask(const DownloadTask&) = delete;
  DownloadTask& operator=(const DownloadTask&) = delete;

  // Starts or resumes: at once when the caller set a proxy, else once ProxyKnown brings the
  // system's choice for the address (AwaitsProxy). False when the task finished, failed at once
  // or already runs, and while its last save is with the disk worker (Saving): the engine starts
  // a task only once no save of its file is in flight, as the start reads the record.
  bool Start(const EngineSettings& settings);
  // Started, and waiting for the system's proxy for its address, which the engine looks up.
  bool AwaitsProxy() const { return phase_ == TaskPhase::kAwaitingProxy; }
  // The system's proxy for the address, when the system had a say (known); the task begins.
  void ProxyKnown(bool known, const std::string& proxy);
  // A transfer of this task ended (the engine found it in multi's messages).
  void TransferEnded(Segment* segment, CURLcode result);
  // Adds the transfers made inside libcurl's callbacks, which may not touch the multi handle.
  void AddPending();
  // Starts the transfers whose retry is due, and a start from zero that waited.
  void RunDue(Clock::time_point now);
  // Stops at once, keeping the partial data and its record. The record's save (a sync of the
  // part) goes to the disk worker; the state turns to paused when it is done, or to failed
  // when it fails, as a pause that cannot keep its place is none.
  void Pause();
  // Waits here until a pause's or failure's save is done, and takes its outcome: the engine
  // ends, and the task must not be left half stopped.
  void AwaitLastSave();
  // Ends the writer's thread once its writes are done; the next write starts another.
  void StopWriter() { writer_->Stop(); }
  // A pause's or failure's save is still with the disk worker.
  bool Saving() const {
    return phase_ == TaskPhase::kSavingForPause || phase_ == TaskPhase::kSavingForFailure;
  }
  // The task was deleted while Saving: it lives on until its save is done, with a snapshot of
  // its own, as its slot's is the next task's.
  void Retire();
  // Whether it is fetching (or waiting to fetch again) into its partial file, or still holds it
  // for a pause's save or the finish (IsLivePhase).
  bool IsLive() const;
  // The file it writes, as the file system compares names.
  std::u16string TargetKey() const;
  const std::u16string& Url() const { return target_.url; }
  // Ends as failed with error without having touched its files.
  void Refuse(TaskError error);
  // When a retry is due, or Clock::time_point::max().
  Clock::time_point RetryAt() const;
  // The system reports another network, or a connection of the task got through again: what
  // waits for the network tries it now, and waits from the first delay again if still down.
  void RetryNetworkNow(Clock::time_point now);
  void UpdateSpeed(Clock::time_point now);
  // Takes the outcome of its disk steps: a record that could not be saved fails the task, as
  // one written here would, a write that failed too, and a finish ends as finished or failed.
  void CheckDiskJobs();
  // The transfers its writes held (part_writer.h) go on once the writer has caught up, and
  // those the engine's speed limit held once it lets more through.
  void ResumeHeld();
  // The engine's speed limit, which every transfer's bytes pass (none without).
  void SetSpeedGate(SpeedGate* gate) { gate_ = gate; }

 private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* segment);
  static size_t OnBody(char* data, size_t size, size_t count, void* segment);
  bool BeginRun();
  void Judge(Segment& segment, CURLcode result);
  // What is known of a share's transfer once it ended, for its verdict (end_verdict.h).
  // Read before its transfer closes.
  EndFacts FactsOfEnd(const Segment& segment, CURLcode result) const;
  // The share holds its bytes (status: its transfer's last answer): the task completes, or the
  // free connection takes on more.
  void ShareDone(Segment& segment, long status);
  // The server delivers to a transfer of the task (other than besides's).
  bool ServerDelivering(const Segment* besides = nullptr) const;
  int ServedTransfers() const;
  void WaitForNetwork(Segment& segment);
  void ShowNetworkWait();
  bool Launch(Segment& segment);
  int ActiveTransfers() const;
  void LaunchWaiting();
  void HandBack(Segment& segment);
  void LowerLimit(int limit, bool serverRefused);
  size_t Receive(Segment& segment, const char* data, size_t length);
  // A plain request streams the whole file: at the end of its share it takes on the shares right
  // after it that wait for a connection (handed back by a refused one, say), instead of ending
  // and leaving them to new requests of a server that may refuse those too.
  void TakeOnWaitingAfter(Segment& streaming);
  // The segment right after streaming that holds nothing and waits for a connection, or null.
  Segment* WaitingAfter(const Segment& streaming) const;
  // Stores what a transfer received past its overlap; false to end the transfer.
  bool Store(Segment& segment, const char* data, size_t length, Clock::time_point now);
  // The answer's bytes after the overlap, on a transfer's first body byte.
  bool AcceptResponse(Segment& segment);
  bool AcceptProbe(Segment& probe);
  size_t ReceiveProbe(Segment& probe, const char* data, size_t length);
  // This answer cannot be used, though other transfers go on: its range goes back to the plan.
  bool RefuseAnswer(Segment& segment, bool unproven);
  // The overlap of an answer compared equal, or different.
  void Proved(Segment& segment);
  bool CanProbe() const;
  // The server named the file in ways nothing settled, and no probe is left to learn its
  // nodes: only an answer that brings bytes to compare can be judged now.
  bool ProofsSpent() const;
  // A share with no bytes before it to compare waits then; one that can compare goes first.
  bool MustWaitForProof(const Segment& segment, int64_t overlap) const;
  // A share without a transfer could ask for bytes on the disk right before its missing ones.
  bool CanCompareAShare() const;
  void LaunchProbe();
  void JudgeProbe(Segment& probe);
  // The ranges handed back for want of proof go again, up to the connections wanted; the rest
  // wait for a free one. The transfers running then.
  int LaunchUnproven();
  void WatchPaces(Clock::time_point now);
  // Sends the slowest transfer away when it is slow now, its range going to a free connection.
  bool TakeOverSlowest();
  // Ends a transfer that holds the download back; its range goes back to the plan.
  void SendAway(Segment& segment);
  // At the first answer: the connections the file allows, up to the limit, each for its share.
  void OpenConnections();
  // The far half of a share with at least 2 * leastPiece still to fetch goes to a new
  // connection, unless its own would finish it before the new one could answer and help.
  Segment* AddConnection(int64_t leastPiece);
  // Hands what the segment's transfer holds in memory to the writer.
  void Flush(Segment& segment);
  // The same for every share: before a step that claims or reads back what was received.
  void FlushAll() {
    for (auto& segment : plan_) Flush(*segment);
  }
  // The periodic save, when kRecordInterval or kRecordBytes have passed since the last; false,
  // with writeError_ set, when it failed.
  bool SaveIfDue(Clock::time_point now);
  // Makes the bytes received durable and records them, after the save in flight; false when
  // either fails.
  bool SaveRecord();
  // The same on the disk worker, unless a job is in flight; false when it had to save here, and
  // that failed.
  bool SaveRecordSoon();
  // The disk worker's job for a save: the writes handed over so far done, the part synced
  // through part, then the record written.
  DiskWorker::Job SaveJob(std::shared_ptr<PartialFile> part) const;
  // For a pause or a failure: the transfers stop, the part is closed, and its last save is made
  // ready for the disk worker; the caller enters the saving phase and posts it. False, with
  // nothing changed, when there is nothing to save that way; the caller then saves here.
  bool HandOverLastSave();
  // The last save goes to the disk worker once the save in flight, if any, is done.
  void PostLastSave();
  void LastSaveDone();
  // The record of the bytes on the disk, without the sync.
  bool WriteRecord();
  bool HasRoomFor(const Segment& segment, size_t length);
  // Ends the segment's transfer, if any, its bytes in memory handed to the writer first.
  void CloseTransfer(Segment& segment);
  // After the save in flight, if any, every transfer closes and its bytes are written.
  void StopTransfers();
  void CloseFile();
  void CloseTransfers();
  void Restart();
  // Every byte is here: the disk worker makes the part durable, marks it and gives it its name.
  void HandOverFinish();
  // The finish's outcome, once the disk worker is done with it.
  void FinishDone();
  void Fail(TaskError error);
  // The one way to change phase: runs the phase's entry, which sets what the snapshot shows.
  // error is the reason for kSavingForFailure and kFailed.
  void Enter(TaskPhase phase, TaskError error = TASK_ERROR_NONE);
  // The snapshot's state, within a phase too (connecting or downloading while running).
  void Show(TaskState state);
  int64_t Received() const;

  TaskTarget target_;
  TaskSnapshot* snapshot_;
  CURLM* multi_;
  ServerLimits* limits_;
  DiskWorker* disk_;
  SpeedGate* gate_ = nullptr;
  std::shared_ptr<DiskJobs> diskJobs_ = std::make_shared<DiskJobs>();
  // The last save could keep nothing: the engine has no record key (record_key.h). Set by the
  // saves, on the disk worker too; shown in the snapshot.
  std::shared_ptr<std::atomic<bool>> progressUnkept_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<PartWriter> writer_;  // shared with the saves that wait for its writes
  TaskPhase phase_ = TaskPhase::kIdle;
  DiskWorker::Job lastSave_;  // a pause's or failure's save, while a save before it is in flight
  std::unique_ptr<TaskSnapshot> retiredSnapshot_;
  EngineSettings settings_;
  // The system's proxy for this task's address, looked up once per start: a lookup may take
  // seconds (automatic detection), which no piece or retry should pay again. Unused when the
  // caller set a proxy or the system has no say (systemProxyKnown_ false).
  std::string systemProxy_;
  bool systemProxyKnown_ = false;
  std::u16string finalPath_, partialPath_, recordPath_;
  PartialFile file_;
  std::shared_ptr<PartialFile> writeFile_;  // the writes' own handle, open while file_ is
  SegmentPlan plan_{this};
  std::vector<Segment*> pending_;  // launched, not yet in the multi handle
  int64_t total_ = -1;
  bool rangesRefused_ = false;  // the server answered a range with the whole file
  ResumeRecord record_;         // validators of the server's copy, once a response named them
  TaskError writeError_ = TASK_ERROR_NONE;
  // For a response without a size: the file offset up to which the drive had room at the last
  // look (-1 when unknown), looked at again only when the data passes it.
  int64_t spaceEnd_ = -1;
  // Transfers at once: one until the first answer, then the caller's limit or what the server
  // allows.
  ConnectionCount connections_;
  int servedAtOnce_ = 0;   // the most transfers the server delivered to at once since BeginRun
  int restarts_ = 0;       // starts from zero since the caller's start
  SameFileRule sameFile_;  // which answers are the file on the disk, since the last BeginRun
  // An answer with validators not known to name these bytes had nothing to compare; probes ask
  // for bytes on the disk again until one answers with such validators, a bounded number.
  bool unknownSeen_ = false;
  std::unique_ptr<Segment> probe_;
  int probes_ = 0;
  int unprovenRetries_ = 0;   // ranges asked again after a pause, for want of proof
  int64_t typicalPace_ = -1;  // TypicalPace (slow_connections.h), bytes per second
  RequestHeaders requestHeaders_ = NewRequestHeaders();  // sent with every request
  Clock::time_point restartAt_;                          // when kWaitingToRestart begins again
  Clock::time_point savedTime_;
  int64_t savedBytes_ = 0;  // Received() at the last save
  Clock::time_point speedAt_ = Clock::now();
  int64_t speedBytes_ = 0;
};
