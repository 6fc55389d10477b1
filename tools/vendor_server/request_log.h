// Every request the vendor server decoded or refused, as JSON lines in a file and in memory,
// so tests can read back exactly what the client sent.
#pragma once

#include <json/json.h>

#include <mutex>
#include <string>
#include <vector>

class RequestLog {
 public:
  explicit RequestLog(const std::string& path);
  // Appends one entry (a JSON object) and gives it the next sequence number.
  void Add(Json::Value entry);
  // The entries whose "tag" is tag, oldest first, as a JSON array text.
  std::string Tagged(const std::string& tag) const;

 private:
  std::string path_;
  mutable std::mutex mutex_;
  std::vector<Json::Value> entries_;
};
