// The engine's files on disk, the little of them it needs: positional writes to the partial
// file, whole small files written safely, a rename that never replaces, free space. Paths are
// UTF-16 (on POSIX systems converted to UTF-8). disk_win.cpp and disk_posix.cpp implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// folder and name joined with the system's separator.
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name);

bool IsFolder(const std::u16string& path);
// True when folder exists and is reached by its own path: neither it nor a folder above it is a
// link, junction or mount point that leads elsewhere. Judged on an open handle each time a write
// depends on it: a folder replaced by a link after it was chosen would send an elevated
// program's files wherever the link points.
bool IsFolderWithoutLinks(const std::u16string& folder);
// Size of a file, or -1 when it does not exist or cannot be read.
int64_t FileSizeAt(const std::u16string& path);
// The whole file, when it holds at most most bytes.
bool ReadSmallFile(const std::u16string& path, size_t most, std::string* bytes);
// What tells this file from any other on the system while it lives (its volume and its index
// there), as text; empty when there is none, and for a file this engine never makes: one
// reached through a link, a link itself, or a file with a second name (a hard link elsewhere,
// through which a write here would change another file).
std::string FileIdentityAt(const std::u16string& path);
// Writes a temporary name beside path, flushes it to the disk and renames it over path, so a
// crash leaves either the old file or the new one. Whatever had the temporary name (a link
// planted there) is removed first, never written through.
bool WriteFileSafely(const std::u16string& path, const std::string& bytes);
// Renames from to to, never over anything already at to: also a file that appears meanwhile
// stays. When it fails because to exists, *targetExists is set.
bool RenameWithoutReplacing(const std::u16string& from, const std::u16string& to,
                            bool* targetExists);
// True when opening name in folder would reach a file whose own name is another (not merely in
// letter case): on Windows an 8.3 alias such as "KORVES~1.EXE" opens the long-named file it
// abbreviates. False when nothing is there, and always on other systems.
bool NamesAnotherFile(const std::u16string& folder, const std::u16string& name);
bool RemoveFileAt(const std::u16string& path);
// Writes the Mark of the Web (zone_identifier.h) on the file at path, as its Zone.Identifier
// stream; true, writing nothing, where the file's volume holds no named streams (and always on
// other systems).
bool MarkFromTheInternet(const std::u16string& path, const std::string& zoneText);
// Bytes free for this user on the drive that holds folder, or -1 when unknown.
int64_t FreeBytesAt(const std::u16string& folder);

// The partial file of a download: written at any offset, kept open while the task runs.
class PartialFile {
 public:
  PartialFile();
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  // Opens or creates path; truncate starts a new empty file in place of whatever had the name
  // (never writing through a link there). Without truncate the file must be a plain one,
  // reached by its own path, with no other name (FileIdentityAt not empty).
  bool Open(const std::u16string& path, bool truncate);
  bool IsOpen() const;
  bool WriteAt(int64_t offset, const void* data, size_t length);
  // Reads exactly length bytes; false when fewer are there.
  bool ReadAt(int64_t offset, void* data, size_t length);
  bool Truncate(int64_t size);
  // Makes what was written durable, so a resume record may claim it.
  bool Sync();
  // Makes copy a second handle to this open file: another thread may make the data durable
  // through it while this one goes on writing.
  bool DuplicateInto(PartialFile* copy) const;
  // The open file's identity, as FileIdentityAt gives it for the path that names it; empty when
  // closed or unknown.
  std::string Identity() const;
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
