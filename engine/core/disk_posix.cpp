#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "disk.h"
#include "reached_by_own_path.h"
#include "utf8.h"

namespace {

std::string Native(const std::u16string& path) {
  return Utf8FromUtf16(path);
}

bool WriteAll(int fd, const char* data, size_t length, off_t offset) {
  while (length > 0) {
    const ssize_t written = pwrite(fd, data, length, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    length -= static_cast<size_t>(written);
    offset += written;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name lives in its folder: until the folder is on the disk too, a power cut may bring back
// the name as it was before a rename (a record gone, a finished file under its partial name).
// At best effort: the rename has happened whatever the folder's sync says, and a file system
// that cannot sync a folder keeps its names its own way.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

void SyncFoldersOf(const std::string& from, const std::string& to) {
  const std::string target = FolderOf(to);
  SyncFolder(target);
  if (FolderOf(from) != target) SyncFolder(FolderOf(from));
}

}  // namespace

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty() || folder.back() == u'/') return folder + name;
  return folder + u'/' + name;
}

bool IsFolder(const std::u16string& path) {
  struct stat info {};
  return stat(Native(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

bool IsPlainFile(int fd, const std::string& path) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
         ReachedByItsOwnPath(path.c_str());
}

}  // namespace

bool IsFolderWithoutLinks(const std::u16string& folder) {
  const std::string path = Native(folder);
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ReachedByItsOwnPath(path.c_str());
}

int64_t FileSizeAt(const std::u16string& path) {
  struct stat info {};
  if (stat(Native(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size;
}

bool ReadSmallFile(const std::u16string& path, size_t most, std::string* bytes) {
  const int fd = open(Native(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes->clear();
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0 && bytes->size() <= most) {
    bytes->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return n == 0 && bytes->size() <= most;
}

namespace {

// The identity of the open file fd: its device and inode, and its birth where the system keeps
// one.
std::string IdentityOf(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::string();
  std::string identity = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
#ifdef STATX_BTIME
  // An inode number is given again as soon as its file is gone; with its birth a file made in
  // its place is still another.
  struct statx more {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &more) == 0 && (more.stx_mask & STATX_BTIME)) {
    identity +=
        ":" + std::to_string(more.stx_btime.tv_sec) + "." + std::to_string(more.stx_btime.tv_nsec);
  }
#endif
  return identity;
}

}  // namespace

std::string FileIdentityAt(const std::u16string& path) {
  const int fd = open(Native(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::string();
  const std::string identity = IsPlainFile(fd, Native(path)) ? IdentityOf(fd) : std::string();
  close(fd);
  return identity;
}

bool WriteFileSafely(const std::u16string& path, const std::string& bytes) {
  const std::string target = Native(path);
  const std::string temporary = target + ".tmp";
  // Made new: a link put in its place is removed, never followed.
  if (unlink(temporary.c_str()) != 0 && errno != ENOENT) return false;
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes.data(), bytes.size(), 0) && fsync(fd) == 0;
  if (close(fd) != 0 || !written) {
    unlink(temporary.c_str());
    return false;
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) return false;
  SyncFoldersOf(temporary, target);
  return true;
}

bool RenameWithoutReplacing(const std::u16string& from, const std::u16string& to,
                            bool* targetExists) {
  *targetExists = false;
  const std::string source = Native(from);
  const std::string target = Native(to);
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    SyncFoldersOf(source, target);
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    *targetExists = errno == EEXIST;
    return false;
  }
#endif
  // A file system without the flag: a hard link is made only where nothing is, atomically.
  // Checking first and renaming after would let a file that appears in between be replaced.
  if (link(source.c_str(), target.c_str()) != 0) {
    *targetExists = errno == EEXIST;
    return false;
  }
  if (unlink(source.c_str()) != 0) {
    // Two names for one file would let a later task truncate the finished one through its
    // partial name.
    unlink(target.c_str());
    return false;
  }
  SyncFoldersOf(source, target);
  return true;
}

bool NamesAnotherFile(const std::u16string&, const std::u16string&) {
  return false;
}

bool MarkFromTheInternet(const std::u16string&, const std::string&) {
  return true;
}

bool RemoveFileAt(const std::u16string& path) {
  return unlink(Native(path).c_str()) == 0;
}

int64_t FreeBytesAt(const std::u16string& folder) {
  struct statvfs info {};
  if (statvfs(Native(folder).c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

// The system is asked to start writing the data out every this many bytes, while the download
// goes on: the sync that makes a finished file durable then finds little left to write, instead
// of the whole file at the end.
constexpr int64_t kWritebackEvery = 16 << 20;

struct PartialFile::Impl {
  int fd = -1;
  int64_t unsent = 0;  // written since the last start of writeback
};

PartialFile::PartialFile() : impl_(std::make_unique<Impl>()) {}
PartialFile::~PartialFile() {
  Close();
}

bool PartialFile::Open(const std::u16string& path, bool truncate) {
  Close();
  const std::string file = Native(path);
  // A new part replaces the name, not what it may lead to.
  if (truncate && unlink(file.c_str()) != 0 && errno != ENOENT) return false;
  impl_->fd =
      open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (truncate ? O_EXCL : 0), 0644);
  if (impl_->fd >= 0 && !IsPlainFile(impl_->fd, file)) Close();
  return impl_->fd >= 0;
}

bool PartialFile::IsOpen() const {
  return impl_->fd >= 0;
}

bool PartialFile::WriteAt(int64_t offset, const void* data, size_t length) {
  if (impl_->fd < 0 || !WriteAll(impl_->fd, static_cast<const char*>(data), length, offset)) {
    return false;
  }
#ifdef __linux__
  impl_->unsent += static_cast<int64_t>(length);
  if (impl_->unsent >= kWritebackEvery) {
    impl_->unsent = 0;
    sync_file_range(impl_->fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // starts it; waits for nothing
  }
#endif
  return true;
}

bool PartialFile::ReadAt(int64_t offset, void* data, size_t length) {
  auto* out = static_cast<char*>(data);
  while (impl_->fd >= 0 && length > 0) {
    const ssize_t read = pread(impl_->fd, out, length, offset);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) return false;
    out += read;
    length -= static_cast<size_t>(read);
    offset += read;
  }
  return impl_->fd >= 0;
}

bool PartialFile::Truncate(int64_t size) {
  return impl_->fd >= 0 && ftruncate(impl_->fd, size) == 0;
}

bool PartialFile::Sync() {
  return impl_->fd >= 0 && fdatasync(impl_->fd) == 0;
}

bool PartialFile::DuplicateInto(PartialFile* copy) const {
  copy->Close();
  copy->impl_->fd = impl_->fd >= 0 ? fcntl(impl_->fd, F_DUPFD_CLOEXEC, 0) : -1;
  return copy->impl_->fd >= 0;
}

std::string PartialFile::Identity() const {
  return impl_->fd >= 0 ? IdentityOf(impl_->fd) : std::string();
}

void PartialFile::Close() {
  if (impl_->fd >= 0) close(impl_->fd);
  impl_->fd = -1;
}
