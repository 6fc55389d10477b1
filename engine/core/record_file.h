// A resume record as the engine keeps it beside a part: the record's text (resume_record.h)
// followed by a seal, an HMAC-SHA-256 under the engine's own key (record_key.h) of that text and
// of the identity of the part file it describes. Only a record this user's engine wrote for this
// very part is ever used: a record and a part a web page had a browser save into the folder, or
// a record moved beside another part, are not, and the download starts clean.
#pragma once

#include <string>

#include "resume_record.h"

// Records are a few lines; anything longer is no record of ours and is not read whole.
constexpr size_t kMostRecordBytes = 64 * 1024;

// Reads the record at recordPath for the part at partPath; false when there is none, it is not
// sealed for that part by this engine's key, or it does not parse.
bool ReadRecordFile(const std::u16string& recordPath, const std::u16string& partPath,
                    ResumeRecord* record);
enum class RecordSave {
  kSaved,
  kNoKey,     // this engine has no key (record_key.h): no record is kept, an older one removed
  kPartGone,  // partPath no longer names the part that was saved: nothing written
  kFailed,
};
// Writes record, sealed for the part whose identity (FileIdentityAt, or PartialFile::Identity of
// the handle the bytes were synced through) is partIdentity, safely (disk.h), while partPath
// still names that part.
RecordSave WriteRecordFile(const std::u16string& recordPath, const std::u16string& partPath,
                           const std::string& partIdentity, const ResumeRecord& record);
