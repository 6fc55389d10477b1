/*
 * Collects request entries in memory and, when a path is given, also in a file, one mutex keeping
 * numbers and lines in the same order.
 */
#include "request_log.h"

#include <fstream>
#include <utility>

RequestLog::RequestLog(const std::string& path) : path_(path) {}

void RequestLog::Add(Json::Value entry) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  std::lock_guard<std::mutex> lock(mutex_);
  // Numbered from the count under the lock, so the first entry gets 1.
  entry["seq"] = static_cast<Json::UInt64>(entries_.size() + 1);
  if (!path_.empty()) {
    std::ofstream file(path_, std::ios::app);
    file << Json::writeString(writer, entry) << '\n';
  }
  entries_.push_back(std::move(entry));
}

std::string RequestLog::Tagged(const std::string& tag) const {
  Json::Value list(Json::arrayValue);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Json::Value& entry : entries_) {
      if (entry["tag"].asString() == tag) list.append(entry);
    }
  }
  // The matches are copies, so formatting needs no lock.
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, list);
}
