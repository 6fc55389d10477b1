// The support log: the one file support staff ask a user for.
//
//   SupportLog              one log folder with its writer thread
//   RouteForLog             what of a server address may be logged
//   process-wide log        OpenProcessSupportLog, LogLine, CloseProcessSupportLog
//   SupportLogTail          the last lines, for the crash reporter
//
// Each entry is one line "2026-12-16 18:45:31.123 [category] text" in local time, ended by CR LF
// so that Notepad on older Windows shows it as a line. The current file is korvessa.log; the
// rotated ones are korvessa.log.1 (newer) up to korvessa.log.<kept - 1>. Portable.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "work_queue.h"

// Longest line in the file, not counting its CR LF; a longer entry is cut and ends in "...".
constexpr size_t kSupportLogMaxLineBytes = 1000;

// A log in one folder. Write only queues; a thread of its own appends to the file, so a slow or
// missing disk never holds the caller. Nothing is written while the folder, or one above it, is
// a link that leads elsewhere (IsPlainFolder). Thread-safe; nothing here throws once
// constructed.
class SupportLog {
 public:
  static constexpr std::uintmax_t kDefaultMaxFileSize = 1024 * 1024;
  static constexpr int kDefaultFilesKept = 3;
  static constexpr size_t kDefaultQueueLines = 2000;

  // The folder is made when the first lines are written. A file is rotated before a line would
  // take it past maxFileSize; filesKept counts the current file too (at least 1). Past
  // queueLines waiting lines, the newest are dropped and a later line says how many.
  explicit SupportLog(std::filesystem::path folder,
                      std::uintmax_t maxFileSize = kDefaultMaxFileSize,
                      int filesKept = kDefaultFilesKept, size_t queueLines = kDefaultQueueLines);
  // Writes what is queued, then stops the writer.
  ~SupportLog();
  SupportLog(const SupportLog&) = delete;
  SupportLog& operator=(const SupportLog&) = delete;

  // Stamps the time now and queues the line. Control characters in either text become spaces,
  // so no entry can pass for another.
  void Write(std::string_view category, std::string_view text);

  // Returns once every line queued before the call is in the file, or was given up because the
  // folder or file could not be written (those are counted in a line once writing works again).
  void Flush();

  // For tests: while held, the writer takes no lines, as if the disk were stuck. Release it
  // before Flush, which would wait for ever; the destructor releases it itself.
  void HoldWriterForTest(bool held);

 private:
  struct Entry;
  // On the writer's thread: appends batches until no line waits.
  void Drain();
  void AppendBatch(std::vector<std::string>& lines, size_t dropped);
  size_t AppendEntries(const std::vector<Entry>& entries);
  void Rotate();

  const std::filesystem::path folder_;
  const std::uintmax_t maxFileSize_;
  const int filesKept_;
  const size_t queueLines_;

  std::mutex mutex_;
  std::condition_variable wake_;     // the writer: hold released or stopping
  std::condition_variable written_;  // Flush: finished_ moved on
  std::vector<std::string> queue_;
  size_t dropped_ = 0;           // lines refused since the writer last took the queue
  std::uint64_t submitted_ = 0;  // lines given to Write, queued or dropped
  std::uint64_t finished_ = 0;   // of those, the ones the writer is done with
  bool draining_ = false;        // a Drain is posted and has not yet found the queue empty
  bool held_ = false;
  bool stopping_ = false;

  // The writer's own: lines that could not be written since the last success.
  size_t unwritten_ = 0;

  WorkQueue writer_;  // last: its thread works on all of the above
};

// The path of a server call without its query and fragment. The query carries the enveloped
// client identifier, which must never reach the log; call this on every address logged.
std::string RouteForLog(std::string_view pathWithQuery);

// The process's log, once opened: until then, and after closing, LogLine writes nothing, so
// libraries and tests that never open it leave no file. Thread-safe; nothing throws.
// Opening again closes the log opened before.
void OpenProcessSupportLog(const std::filesystem::path& folder);
void LogLine(std::string_view category, std::string_view text);
// Writes what is queued and closes the log; call it before the process leaves main.
void CloseProcessSupportLog();

// Up to the last `lines` lines of the log in the folder, oldest first: from the current file
// and, when it has fewer, from the newest rotated one. Empty when there is no log.
std::vector<std::string> SupportLogTail(const std::filesystem::path& folder, size_t lines);
