#include "support_log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>

#include "plain_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr char kFileName[] = "korvessa.log";
constexpr char kEllipsis[] = "...";

fs::path RotatedPath(const fs::path& folder, int number) {
  return folder / (std::string(kFileName) + "." + std::to_string(number));
}

std::uintmax_t FileSizeOrZero(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

// "2026-12-16 18:45:31.123", local time: support compares it with what the user saw on the clock.
std::string StampNow() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  char stamp[80];  // room for any int in every field, so -Wformat-truncation has no case
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(ms % 1000));
  return stamp;
}

// Only C0 controls and DEL are replaced: the text may be UTF-8 or in the ANSI code page, and in
// both every byte from 0x80 up may be part of a character. Stops one byte past the line's limit,
// so a huge text costs no more than a long one and the caller still sees that it was cut.
void AppendSafe(std::string& line, std::string_view text) {
  const size_t room =
      line.size() <= kSupportLogMaxLineBytes ? kSupportLogMaxLineBytes + 1 - line.size() : 0;
  for (const char c : text.substr(0, room)) {
    const auto byte = static_cast<unsigned char>(c);
    line.push_back(byte < 0x20 || byte == 0x7F ? ' ' : c);
  }
}

std::string FormatLine(std::string_view category, std::string_view text) {
  std::string line = StampNow();
  line += " [";
  AppendSafe(line, category);
  line += "] ";
  AppendSafe(line, text);
  if (line.size() > kSupportLogMaxLineBytes) {
    size_t cut = kSupportLogMaxLineBytes - (sizeof kEllipsis - 1);
    // Never inside a UTF-8 character: step back over its continuation bytes.
    for (int back = 0; back < 3 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80; ++back) {
      --cut;
    }
    line.resize(cut);
    line += kEllipsis;
  }
  line += "\r\n";
  return line;
}

}  // namespace

// A line with the number of entries it stands for: 1, or the count a note reports.
struct SupportLog::Entry {
  std::string line;
  size_t standsFor;
};

SupportLog::SupportLog(fs::path folder, std::uintmax_t maxFileSize, int filesKept,
                       size_t queueLines)
    : folder_(std::move(folder)),
      maxFileSize_(maxFileSize),
      filesKept_(std::max(filesKept, 1)),
      queueLines_(std::max<size_t>(queueLines, 1)),
      writer_({"support log", WorkQueue::AtStop::kFinish}) {
  // Now rather than at the first line: a process that can have no thread finds out while it
  // opens its log, and goes on without one.
  writer_.Start();
}

SupportLog::~SupportLog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.Stop();
}

void SupportLog::Write(std::string_view category, std::string_view text) {
  std::string line = FormatLine(category, text);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++submitted_;
    if (queue_.size() >= queueLines_) {
      ++dropped_;
    } else {
      queue_.push_back(std::move(line));
    }
    if (std::exchange(draining_, true)) return;
  }
  writer_.Post([this] { Drain(); });
}

void SupportLog::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::uint64_t target = submitted_;
  written_.wait(lock, [&] { return finished_ >= target; });
}

void SupportLog::HoldWriterForTest(bool held) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = held;
  }
  wake_.notify_one();
}

void SupportLog::Drain() {
  std::vector<std::string> batch;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !held_; });
    // Only a full queue drops lines: none waits, none was dropped.
    if (queue_.empty()) break;
    batch.swap(queue_);
    const size_t dropped = std::exchange(dropped_, 0);
    const std::uint64_t taken = submitted_;
    lock.unlock();
    AppendBatch(batch, dropped);
    batch.clear();
    lock.lock();
    finished_ = taken;
    written_.notify_all();
  }
  draining_ = false;
}

void SupportLog::AppendBatch(std::vector<std::string>& lines, size_t dropped) {
  std::vector<Entry> entries;
  entries.reserve(lines.size() + 2);
  // Lines a failed write lost came before this batch; the queue dropped its lines after these,
  // since it only drops while full and only the writer empties it.
  if (unwritten_ > 0) {
    entries.push_back(
        {FormatLine("log", "lines not written to the log file: " + std::to_string(unwritten_)),
         unwritten_});
  }
  for (std::string& line : lines) entries.push_back({std::move(line), 1});
  if (dropped > 0) {
    entries.push_back({FormatLine("log", "lines dropped, faster than the disk took them: " +
                                             std::to_string(dropped)),
                       dropped});
  }
  const size_t written = AppendEntries(entries);
  // A note that did not reach the file still counts the lines it stood for.
  unwritten_ = 0;
  for (size_t i = written; i < entries.size(); ++i) unwritten_ += entries[i].standsFor;
}

// The file is opened for each batch and closed after it, so that a folder made usable again is
// picked up by the next batch and the file can be rotated or copied between batches.
size_t SupportLog::AppendEntries(const std::vector<Entry>& entries) {
  // Made, written, rotated and removed by name as administrator: never through a folder that
  // leads elsewhere. Its lines count as not written, and a later batch says so.
  if (!MakePlainFolder(folder_)) return 0;
  const fs::path path = folder_ / kFileName;
  std::uintmax_t size = FileSizeOrZero(path);
  std::ofstream file;
  size_t written = 0;
  for (const Entry& entry : entries) {
    if (size > 0 && size + entry.line.size() > maxFileSize_) {
      file.close();
      Rotate();
      // Still the old size when the file could not be moved: it grows rather than loses lines.
      size = FileSizeOrZero(path);
    }
    if (!file.is_open()) {
      file.open(path, std::ios::binary | std::ios::app);
      if (!file) break;
    }
    if (!file.write(entry.line.data(), static_cast<std::streamsize>(entry.line.size())).flush()) {
      break;
    }
    size += entry.line.size();
    ++written;
  }
  return written;
}

// The current file is moved aside first: on Windows it cannot be renamed while another process
// (the crash reporter reading the tail) has it open, and shifting the older files before finding
// that out would drop one of them at every retry.
void SupportLog::Rotate() {
  std::error_code error;
  const fs::path current = folder_ / kFileName;
  if (filesKept_ == 1) {
    fs::remove(current, error);
    return;
  }
  const fs::path aside = folder_ / (std::string(kFileName) + ".rotating");
  fs::rename(current, aside, error);
  if (error) return;
  fs::remove(RotatedPath(folder_, filesKept_ - 1), error);
  for (int number = filesKept_ - 2; number >= 1; --number) {
    fs::rename(RotatedPath(folder_, number), RotatedPath(folder_, number + 1), error);
  }
  fs::rename(aside, RotatedPath(folder_, 1), error);
}

std::string RouteForLog(std::string_view pathWithQuery) {
  return std::string(pathWithQuery.substr(0, pathWithQuery.find_first_of("?#")));
}

namespace {

struct ProcessLog {
  std::mutex mutex;
  std::unique_ptr<SupportLog> log;
};

ProcessLog& Process() {
  static ProcessLog process;
  return process;
}

// Swaps in the new log and lets the old one write its queue outside the lock, so LogLine on
// other threads never waits for the disk.
void ReplaceProcessLog(std::unique_ptr<SupportLog> next) {
  std::unique_ptr<SupportLog> previous;
  {
    std::lock_guard<std::mutex> lock(Process().mutex);
    previous = std::exchange(Process().log, std::move(next));
  }
}

}  // namespace

void OpenProcessSupportLog(const fs::path& folder) {
  std::unique_ptr<SupportLog> opened;
  try {
    opened = std::make_unique<SupportLog>(folder);
  } catch (const std::exception&) {
    // No thread to be had: the process goes on without its log rather than fail to start.
  }
  ReplaceProcessLog(std::move(opened));
}

void LogLine(std::string_view category, std::string_view text) {
  std::lock_guard<std::mutex> lock(Process().mutex);
  if (Process().log) Process().log->Write(category, text);
}

void CloseProcessSupportLog() {
  ReplaceProcessLog(nullptr);
}

namespace {

std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream file(path, std::ios::binary);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::vector<std::string> SupportLogTail(const fs::path& folder, size_t lines) {
  std::vector<std::string> tail = ReadLines(folder / kFileName);
  if (tail.size() >= lines) {
    tail.erase(tail.begin(), tail.end() - static_cast<std::ptrdiff_t>(lines));
    return tail;
  }
  const std::vector<std::string> older = ReadLines(RotatedPath(folder, 1));
  const size_t take = std::min(older.size(), lines - tail.size());
  tail.insert(tail.begin(), older.end() - static_cast<std::ptrdiff_t>(take), older.end());
  return tail;
}
