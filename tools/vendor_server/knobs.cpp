#include "knobs.h"

#include <cctype>
#include <cstdlib>

namespace {

// A served size must stay far from overflowing, whatever the file on disk.
constexpr long long kMaxGrow = 1LL << 40;

// Digits beyond the range of long long come back as its limit and still count as parsed, so bounds
// are up to the caller.
bool ParseNumber(const std::string& text, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = strtoll(text.c_str(), &end, 10);
  return *end == '\0';
}

// The word becomes a file name in the server's directory. Without '/' and '.' it cannot point into
// another one.
bool IsPlainWord(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (!isalnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

bool Apply(const std::string& name, const std::string& value, Knobs* knobs) {
  long long number = 0;
  const bool numeric = ParseNumber(value, &number);
  if (name == "tag") {
    knobs->tag = value;
  } else if (name == "status" && numeric && number >= 100 && number <= 599) {
    knobs->status = static_cast<int>(number);
  } else if (name == "drop" && numeric && number >= 0) {
    knobs->dropAfter = number;
  } else if (name == "norange" && value == "1") {
    knobs->ignoreRange = true;
  } else if (name == "rate" && numeric && number > 0) {
    knobs->rate = number;
  } else if (name == "burst" && value == "1") {
    knobs->burst = true;
  } else if (name == "linkrate" && numeric && number > 0) {
    knobs->linkRate = number;
  } else if (name == "nonce" && value == "wrong") {
    knobs->wrongNonce = true;
  } else if (name == "checksum" && value == "bad") {
    knobs->badChecksum = true;
  } else if (name == "failure" && value == "1") {
    knobs->plainFailure = true;
  } else if (name == "empty" && value == "1") {
    knobs->emptyBody = true;
  } else if (name == "flags" && numeric && number >= 0 && number <= 7) {
    knobs->replyFlags = static_cast<unsigned>(number);
  } else if (name == "failfirst" && numeric && number >= 0 && number <= 1000) {
    knobs->failFirst = static_cast<int>(number);
  } else if (name == "delay" && numeric && number >= 0 && number <= 60000) {
    knobs->delayMs = static_cast<int>(number);
  } else if (name == "validators" && value == "changing") {
    knobs->changingValidators = true;
  } else if (name == "conns" && numeric && number >= 1 && number <= 64) {
    knobs->connections = static_cast<int>(number);
  } else if (name == "plain416" && value == "1") {
    knobs->plain416 = true;
  } else if (name == "nolength" && value == "1") {
    knobs->noLength = true;
  } else if (name == "tohttp" && value == "1") {
    knobs->toHttp = true;
  } else if (name == "total416" && numeric && number >= 0) {
    knobs->total416 = number;
  } else if (name == "total416" && value == "none") {
    knobs->no416Range = true;
  } else if (name == "nodes" && (value == "same" || value == "differ")) {
    knobs->nodes = value == "same" ? Knobs::Nodes::Same : Knobs::Nodes::Differ;
  } else if (name == "variant" && value == "1") {
    knobs->variant = true;
  } else if (name == "grow" && numeric && number >= 1 && number <= kMaxGrow) {
    knobs->grow = number;
  } else if (name == "novalidators" && value == "1") {
    knobs->noValidators = true;
  } else if (name == "gzip" && value == "1") {
    knobs->gzip = true;
  } else if (name == "trickle" && numeric && number >= 1 && number <= 1000) {
    knobs->trickleEvery = static_cast<int>(number);
  } else if (name == "tricklerate" && numeric && number >= 1) {
    knobs->trickleRate = number;
  } else if (name == "silent" && numeric && number >= 1 && number <= 1000) {
    knobs->silentEvery = static_cast<int>(number);
  } else if (name == "doc" && IsPlainWord(value)) {
    knobs->document = value;
  } else if (name == "plain" && IsPlainWord(value)) {
    knobs->plainDocument = value;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool ParseKnobPath(const std::string& path, Knobs* knobs, std::string* rest, std::string* error) {
  *knobs = Knobs();
  // An ordinary path is not an error.
  if (path.rfind("/k/", 0) != 0) {
    *rest = path;
    return true;
  }
  const size_t end = path.find('/', 3);
  if (end == std::string::npos) {
    *error = "knob list without the path after it";
    return false;
  }
  // For "/k/status=500,tag=t1/x" the closing slash is at 20, so the list is the 17 characters from
  // 3, and rest later starts at that slash, giving "/x".
  const std::string list = path.substr(3, end - 3);
  size_t start = 0;
  while (start < list.size()) {
    size_t comma = list.find(',', start);
    // The last item has no comma after it, so it runs to the end of the list. start then passes
    // the size and the loop stops; an empty list never enters it.
    if (comma == std::string::npos) comma = list.size();
    const std::string item = list.substr(start, comma - start);
    const size_t equals = item.find('=');
    if (equals == std::string::npos ||
        !Apply(item.substr(0, equals), item.substr(equals + 1), knobs)) {
      *error = "bad knob: " + item;
      // Knobs from earlier items stay set and rest is untouched, so use neither after a false.
      return false;
    }
    start = comma + 1;
  }
  *rest = path.substr(end);
  return true;
}
