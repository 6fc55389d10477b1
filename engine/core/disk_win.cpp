#include <windows.h>

#include "disk.h"

namespace {

const wchar_t* Native(const std::u16string& path) {
  return reinterpret_cast<const wchar_t*>(path.c_str());
}

bool WriteAll(HANDLE file, const char* data, size_t length, int64_t offset) {
  while (length > 0) {
    const DWORD piece = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    OVERLAPPED position = {};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(file, data, piece, &written, &position) || written == 0) return false;
    data += written;
    length -= written;
    offset += written;
  }
  return true;
}

}  // namespace

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty() || folder.back() == u'\\' || folder.back() == u'/') return folder + name;
  return folder + u'\\' + name;
}

std::u16string FileNameKey(const std::u16string& path) {
  std::u16string key = path;
  for (char16_t& c : key) {
    if (c == u'/') c = u'\\';
  }
  // The file system's own rule: upper case by the invariant table.
  std::u16string upper(key.size(), u'\0');
  if (key.empty() ||
      LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, Native(key),
                    static_cast<int>(key.size()), reinterpret_cast<wchar_t*>(upper.data()),
                    static_cast<int>(upper.size()), nullptr, nullptr, 0) == 0) {
    return key;
  }
  return upper;
}

bool IsFolder(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(Native(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t FileSizeAt(const std::u16string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Native(path), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return -1;
  }
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool ReadSmallFile(const std::u16string& path, std::string* bytes) {
  HANDLE file = CreateFileW(Native(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  char buffer[4096];
  DWORD read = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &read, nullptr)) && read > 0) {
    bytes->append(buffer, read);
  }
  CloseHandle(file);
  return ok;
}

bool WriteFileSafely(const std::u16string& path, const std::string& bytes) {
  const std::u16string temporary = path + u".tmp";
  HANDLE file = CreateFileW(Native(temporary), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool written = WriteAll(file, bytes.data(), bytes.size(), 0) && FlushFileBuffers(file);
  CloseHandle(file);
  if (!written) {
    DeleteFileW(Native(temporary));
    return false;
  }
  return MoveFileExW(Native(temporary), Native(path),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool RenameWithoutReplacing(const std::u16string& from, const std::u16string& to,
                            bool* targetExists) {
  *targetExists = false;
  // Without MOVEFILE_REPLACE_EXISTING the system refuses in the same step when to exists, so
  // nothing that appears after a check can be replaced.
  if (MoveFileExW(Native(from), Native(to), MOVEFILE_WRITE_THROUGH)) return true;
  const DWORD error = GetLastError();
  *targetExists = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
  return false;
}

bool NamesAnotherFile(const std::u16string& folder, const std::u16string& name) {
  WIN32_FIND_DATAW found;
  // The callers' names hold no wildcard, so this finds the one file the name opens, which
  // reports its long name.
  HANDLE search = FindFirstFileW(Native(JoinPath(folder, name)), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return CompareStringOrdinal(found.cFileName, -1, Native(name), static_cast<int>(name.size()),
                              TRUE) != CSTR_EQUAL;
}

bool RemoveFileAt(const std::u16string& path) {
  return DeleteFileW(Native(path)) != FALSE;
}

int64_t FreeBytesAt(const std::u16string& folder) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(Native(folder), &available, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(available.QuadPart);
}

struct PartialFile::Impl {
  HANDLE file = INVALID_HANDLE_VALUE;
};

PartialFile::PartialFile() : impl_(std::make_unique<Impl>()) {}
PartialFile::~PartialFile() {
  Close();
}

bool PartialFile::Open(const std::u16string& path, bool truncate) {
  Close();
  impl_->file = CreateFileW(Native(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return impl_->file != INVALID_HANDLE_VALUE;
}

bool PartialFile::IsOpen() const {
  return impl_->file != INVALID_HANDLE_VALUE;
}

bool PartialFile::WriteAt(int64_t offset, const void* data, size_t length) {
  return IsOpen() && WriteAll(impl_->file, static_cast<const char*>(data), length, offset);
}

bool PartialFile::Truncate(int64_t size) {
  LARGE_INTEGER position;
  position.QuadPart = size;
  return IsOpen() && SetFilePointerEx(impl_->file, position, nullptr, FILE_BEGIN) &&
         SetEndOfFile(impl_->file);
}

bool PartialFile::Sync() {
  return IsOpen() && FlushFileBuffers(impl_->file);
}

void PartialFile::Close() {
  if (IsOpen()) CloseHandle(impl_->file);
  impl_->file = INVALID_HANDLE_VALUE;
}
