#include "download_task.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "target_names.h"
#include "utf8.h"

namespace {

// Pieces arrive in libcurl's 16 KiB and leave in writes of 128 KiB: large enough to keep the
// system calls few, small enough that the data is still in the cache when it is written.
constexpr size_t kBufferSize = 128 * 1024;
// A resume record makes its bytes durable first (a sync), so while data flows it is written
// every five seconds only: a crash loses at most that much progress, and a fast download does
// not wait for the disk (the system writes the data back in the meantime, so each sync has
// little left to do). Pauses, stops and failures write one at once.
constexpr auto kRecordInterval = std::chrono::seconds(5);
constexpr int kMaxRetryDelayMs = 30000;

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t length = strlen(prefix);
  if (text.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// "bytes a-b/total" (total may be "*"). False when it is not of that form.
bool ParseContentRange(const std::string& text, int64_t* first, int64_t* total) {
  long long a = 0, b = 0, t = 0;
  char star = 0;
  if (sscanf(text.c_str(), "bytes %lld-%lld/%lld", &a, &b, &t) == 3 && a <= b && b < t) {
    *first = a;
    *total = t;
    return true;
  }
  if (sscanf(text.c_str(), "bytes %lld-%lld/%c", &a, &b, &star) == 3 && star == '*' && a <= b) {
    *first = a;
    *total = -1;
    return true;
  }
  return false;
}

// Failures worth another attempt: the network or the server may do better in a moment.
bool IsTransient(CURLcode result, long status) {
  if (status >= 500 || status == 408 || status == 429) return true;
  if (status >= 400) return false;
  switch (result) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_FILESIZE_EXCEEDED:
      return false;
    default:
      return true;
  }
}

}  // namespace

DownloadTask::DownloadTask(const TaskTarget& target, TaskSnapshot* snapshot)
    : target_(target),
      snapshot_(snapshot),
      finalPath_(JoinPath(target.folder, target.name)),
      partialPath_(JoinPath(target.folder, PartialName(target.name))),
      recordPath_(JoinPath(target.folder, ResumeRecordName(target.name))) {}

DownloadTask::~DownloadTask() {
  Pause();
}

CURL* DownloadTask::Start(const EngineSettings& settings) {
  const int state = snapshot_->state.load();
  if (easy_ || state == TASK_FINISHED) return nullptr;
  TaskError refused = TASK_ERROR_NONE;
  if (!IsSupportedUrl(target_.url)) refused = TASK_ERROR_BAD_URL;
  if (!IsPlainFileName(target_.name)) refused = TASK_ERROR_BAD_NAME;
  if (target_.folder.empty() || !IsFolder(target_.folder)) refused = TASK_ERROR_WRITE;
  if (refused != TASK_ERROR_NONE) {
    Fail(refused);
    return nullptr;
  }

  // Pick up where an earlier task for the same address and file stopped.
  next_ = 0;
  total_ = -1;
  record_ = ResumeRecord();
  std::string text;
  ResumeRecord saved;
  if (target_.allowResume && ReadSmallFile(recordPath_, &text) && ParseResumeRecord(text, &saved) &&
      saved.url == Utf8FromUtf16(target_.url) && FileSizeAt(partialPath_) >= saved.received) {
    record_ = saved;
    next_ = saved.received;
    total_ = saved.total;
  }
  if (!file_.Open(partialPath_, next_ == 0) || !file_.Truncate(next_)) {
    Fail(TASK_ERROR_WRITE);
    return nullptr;
  }
  buffer_.resize(kBufferSize);
  bufferAt_ = next_;
  requestedFrom_ = next_;
  savedAt_ = next_;
  savedTime_ = Clock::now();
  attemptStartedAt_ = next_;
  writeError_ = TASK_ERROR_NONE;
  restart_ = false;
  responseAccepted_ = false;
  status_ = 0;
  retryAt_ = Clock::time_point::max();
  snapshot_->error = TASK_ERROR_NONE;
  snapshot_->total = total_;
  snapshot_->received = next_;

  easy_ = curl_easy_init();
  if (!easy_) {
    Fail(TASK_ERROR_NETWORK);
    return nullptr;
  }
  const std::string url = Utf8FromUtf16(target_.url);
  curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  // Addresses come from the vendor's catalogue: never a local file or another protocol, also
  // not through a redirect.
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 5L);
  // With OpenSSL on Windows libcurl trusts nothing unless told to use the system store.
  curl_easy_setopt(easy_, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  if (!settings.caFile.empty()) curl_easy_setopt(easy_, CURLOPT_CAINFO, settings.caFile.c_str());
  if (!settings.userAgent.empty()) {
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, settings.userAgent.c_str());
  }
  if (!settings.proxy.empty()) curl_easy_setopt(easy_, CURLOPT_PROXY, settings.proxy.c_str());
  if (settings.maxBytesPerSecond > 0) {
    curl_easy_setopt(easy_, CURLOPT_MAX_RECV_SPEED_LARGE,
                     static_cast<curl_off_t>(settings.maxBytesPerSecond));
  }
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stallSeconds));
  if (next_ > 0) {
    const std::string range = std::to_string(next_) + "-";
    curl_easy_setopt(easy_, CURLOPT_RANGE, range.c_str());
  }
  SetState(TASK_CONNECTING);
  return easy_;
}

size_t DownloadTask::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* task = static_cast<DownloadTask*>(self);
  const std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after a redirect or an interim answer): forget the last one's headers.
    const size_t space = line.find(' ');
    task->status_ = space == std::string::npos ? 0 : atol(line.c_str() + space + 1);
    task->contentRange_.clear();
    task->etag_.clear();
    task->modified_.clear();
    task->contentLength_ = -1;
  } else if (StartsWithNoCase(line, "content-range:")) {
    task->contentRange_ = Trim(line.substr(14));
  } else if (StartsWithNoCase(line, "content-length:")) {
    task->contentLength_ = atoll(Trim(line.substr(15)).c_str());
  } else if (StartsWithNoCase(line, "etag:")) {
    task->etag_ = Trim(line.substr(5));
  } else if (StartsWithNoCase(line, "last-modified:")) {
    task->modified_ = Trim(line.substr(14));
  }
  return size * count;
}

size_t DownloadTask::OnBody(char* data, size_t size, size_t count, void* self) {
  return static_cast<DownloadTask*>(self)->Receive(data, size * count);
}

bool DownloadTask::AcceptResponse() {
  if (status_ == 206) {
    int64_t first = 0, total = -1;
    // Every partial answer must be exactly the range asked for, of the same file.
    if (!ParseContentRange(contentRange_, &first, &total) || first != requestedFrom_ ||
        (record_.total >= 0 && total != record_.total) ||
        (!record_.etag.empty() && !etag_.empty() && etag_ != record_.etag) ||
        (!record_.modified.empty() && !modified_.empty() && modified_ != record_.modified)) {
      restart_ = true;
      return false;
    }
    total_ = total;
  } else if (status_ == 200) {
    // The whole file although a range was asked for: start over with it, never append.
    if (requestedFrom_ > 0) {
      if (!file_.Truncate(0)) {
        writeError_ = TASK_ERROR_WRITE;
        return false;
      }
      next_ = bufferAt_ = requestedFrom_ = savedAt_ = attemptStartedAt_ = 0;
    }
    total_ = contentLength_;
  } else {
    return false;
  }
  const int64_t free = FreeBytesAt(target_.folder);
  if (total_ >= 0 && free >= 0 && free < total_ - next_) {
    writeError_ = TASK_ERROR_DISK_FULL;
    return false;
  }
  record_.url = Utf8FromUtf16(target_.url);
  record_.total = total_;
  record_.etag = etag_;
  record_.modified = modified_;
  snapshot_->total = total_;
  return true;
}

size_t DownloadTask::Receive(const char* data, size_t length) {
  if (!responseAccepted_) {
    if (!AcceptResponse()) return 0;
    responseAccepted_ = true;
    SetState(TASK_DOWNLOADING);
  }
  if (total_ >= 0 && next_ + static_cast<int64_t>(length) > total_) {
    writeError_ = TASK_ERROR_SIZE_MISMATCH;
    return 0;
  }
  for (size_t taken = 0; taken < length;) {
    const size_t used = static_cast<size_t>(next_ - bufferAt_);
    const size_t piece = std::min(length - taken, buffer_.size() - used);
    memcpy(buffer_.data() + used, data + taken, piece);
    taken += piece;
    next_ += static_cast<int64_t>(piece);
    if (next_ - bufferAt_ == static_cast<int64_t>(buffer_.size()) && !Flush()) return 0;
  }
  speedBytes_ += static_cast<int64_t>(length);
  snapshot_->received = next_;
  if (next_ > savedAt_ && Clock::now() - savedTime_ >= kRecordInterval) SaveRecord();
  return length;
}

bool DownloadTask::Flush() {
  const size_t used = static_cast<size_t>(next_ - bufferAt_);
  if (used == 0) return true;
  if (!file_.WriteAt(bufferAt_, buffer_.data(), used)) {
    const int64_t free = FreeBytesAt(target_.folder);
    writeError_ =
        free >= 0 && free < static_cast<int64_t>(used) ? TASK_ERROR_DISK_FULL : TASK_ERROR_WRITE;
    return false;
  }
  bufferAt_ = next_;
  return true;
}

void DownloadTask::NoteWriteFailure(size_t length) {
  const int64_t free = FreeBytesAt(target_.folder);
  writeError_ =
      free >= 0 && free < static_cast<int64_t>(length) ? TASK_ERROR_DISK_FULL : TASK_ERROR_WRITE;
}

void DownloadTask::SaveRecord() {
  // Only once a response named the file's validators; the record claims only bytes that are on
  // the disk.
  if (record_.url.empty() || !Flush() || !file_.Sync()) return;
  record_.received = next_;
  if (WriteFileSafely(recordPath_, FormatResumeRecord(record_))) savedAt_ = next_;
  savedTime_ = Clock::now();
}

void DownloadTask::StartOver() {
  file_.Close();
  RemoveFileAt(partialPath_);
  RemoveFileAt(recordPath_);
}

CURL* DownloadTask::Finish(CURLcode result, const EngineSettings& settings) {
  // An empty file never reaches the body callback: its response is judged here.
  if (result == CURLE_OK && !responseAccepted_ && (status_ == 200 || status_ == 206)) {
    responseAccepted_ = AcceptResponse();
  }
  const bool flushed = Flush();
  const bool accepted = responseAccepted_;
  const long status = status_;
  CloseTransfer();
  if (writeError_ != TASK_ERROR_NONE || !flushed) {
    Fail(writeError_ != TASK_ERROR_NONE ? writeError_ : TASK_ERROR_WRITE);
    return nullptr;
  }
  if (restart_) {
    StartOver();
    return Start(settings);
  }
  if (result == CURLE_OK && accepted && (total_ < 0 || next_ == total_)) {
    Complete();
    return nullptr;
  }
  if (status == 416 && requestedFrom_ > 0) {
    // Asked for the bytes after the end: complete when the record says the file has that size.
    if (record_.total >= 0 && requestedFrom_ == record_.total) {
      Complete();
      return nullptr;
    }
    StartOver();
    return Start(settings);
  }
  if (!IsTransient(result, status)) {
    Fail(status >= 400 ? TASK_ERROR_HTTP_STATUS : TASK_ERROR_NETWORK);
    return nullptr;
  }
  SaveRecord();
  file_.Close();
  if (next_ > attemptStartedAt_) attempts_ = 0;  // progress: the server is worth more patience
  if (++attempts_ > settings.maxRetries) {
    attempts_ = 0;
    Fail(status >= 500 || status == 408 || status == 429 ? TASK_ERROR_HTTP_STATUS
                                                         : TASK_ERROR_NETWORK);
    return nullptr;
  }
  const int delay = std::min(kMaxRetryDelayMs, settings.firstRetryDelayMs << (attempts_ - 1));
  retryAt_ = Clock::now() + std::chrono::milliseconds(delay);
  SetState(TASK_CONNECTING);
  return nullptr;
}

void DownloadTask::Complete() {
  file_.Close();
  if (!ReplaceFileWith(partialPath_, finalPath_)) {
    Fail(TASK_ERROR_WRITE);
    return;
  }
  RemoveFileAt(recordPath_);
  const int64_t size = FileSizeAt(finalPath_);
  snapshot_->total = size;
  snapshot_->received = size;
  snapshot_->bytesPerSecond = 0;
  SetState(TASK_FINISHED);
}

void DownloadTask::Pause() {
  if (easy_) {
    SaveRecord();
    CloseTransfer();
  }
  file_.Close();
  retryAt_ = Clock::time_point::max();
  const int state = snapshot_->state.load();
  if (state != TASK_FINISHED && state != TASK_FAILED) SetState(TASK_PAUSED);
  snapshot_->bytesPerSecond = 0;
}

void DownloadTask::Fail(TaskError error) {
  file_.Close();
  retryAt_ = Clock::time_point::max();
  snapshot_->error = error;
  snapshot_->bytesPerSecond = 0;
  SetState(TASK_FAILED);
}

void DownloadTask::SetState(TaskState state) {
  snapshot_->state = state;
}

void DownloadTask::CloseTransfer() {
  if (easy_) curl_easy_cleanup(easy_);
  easy_ = nullptr;
  responseAccepted_ = false;
}

void DownloadTask::UpdateSpeed(Clock::time_point now) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - speedAt_);
  if (elapsed.count() < 1000) return;
  snapshot_->bytesPerSecond = speedBytes_ * 1000 / elapsed.count();
  speedBytes_ = 0;
  speedAt_ = now;
}
