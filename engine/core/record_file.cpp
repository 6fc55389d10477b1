#include "record_file.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <mutex>

#include "disk.h"
#include "record_key.h"

namespace {

constexpr char kSeal[] = "seal ";

// How long a missing key is not looked for again: each look goes to the disk, and the data
// folder that held none may be back (a drive plugged in again, a home mounted late).
constexpr auto kKeyLookPause = std::chrono::minutes(1);

// The key, read or made once for the process, or looked for again a while after a look found
// none; the engine thread and a caller deleting files may ask at the same time.
bool EngineRecordKey(std::string* key) {
  static std::mutex lock;
  static std::string loaded;
  static bool found = false;
  static std::chrono::steady_clock::time_point nextLook{};
  std::lock_guard<std::mutex> guard(lock);
  const auto now = std::chrono::steady_clock::now();
  if (!found && now >= nextLook) {
    found = LoadEngineRecordKey(&loaded);
    if (!found) nextLook = now + kKeyLookPause;
  }
  *key = loaded;
  return found;
}

// The seal of text for the part whose identity is part, as hex digits; empty without a key.
std::string SealOf(const std::string& text, const std::string& part) {
  std::string key;
  if (!EngineRecordKey(&key) || part.empty()) return std::string();
  const std::string sealed = text + '\n' + part;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size(), digest,
            &length)) {
    return std::string();
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

// Compares in time that does not depend on where the texts differ.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

}  // namespace

bool ReadRecordFile(const std::u16string& recordPath, const std::u16string& partPath,
                    ResumeRecord* record) {
  std::string text;
  if (!ReadSmallFile(recordPath, kMostRecordBytes, &text)) return false;
  const size_t seal = text.rfind(kSeal);
  if (seal == std::string::npos || (seal > 0 && text[seal - 1] != '\n') || text.back() != '\n') {
    return false;
  }
  const std::string body = text.substr(0, seal);
  const std::string expected = SealOf(body, FileIdentityAt(partPath));
  const std::string given = text.substr(seal + sizeof kSeal - 1);
  return !expected.empty() && SameText(given, expected + '\n') && ParseResumeRecord(body, record);
}

RecordSave WriteRecordFile(const std::u16string& recordPath, const std::u16string& partPath,
                           const std::string& partIdentity, const ResumeRecord& record) {
  std::string key;
  if (!EngineRecordKey(&key)) {
    // Nothing can be sealed, so nothing is kept: an older record would claim less than the part
    // holds now, or bytes a new part never had.
    RemoveFileAt(recordPath);
    return RecordSave::kNoKey;
  }
  // The part may have been deleted, or made anew by another task, since its bytes were synced:
  // this record is not for what the name holds now.
  if (partIdentity.empty() || FileIdentityAt(partPath) != partIdentity) {
    return RecordSave::kPartGone;
  }
  const std::string body = FormatResumeRecord(record);
  const std::string seal = SealOf(body, partIdentity);
  return !seal.empty() && WriteFileSafely(recordPath, body + kSeal + seal + '\n')
             ? RecordSave::kSaved
             : RecordSave::kFailed;
}
