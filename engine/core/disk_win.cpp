#include <windows.h>
#include <winioctl.h>

#include <cwchar>

#include "disk.h"
#include "handle_owners.h"
#include "named_streams.h"
#include "reached_by_own_path.h"

namespace {

const wchar_t* Native(const std::u16string& path) {
  return reinterpret_cast<const wchar_t*>(path.c_str());
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, wcslen(prefix), prefix) == 0;
}

// The path every file call of the engine takes. A folder the download-folder rule accepts may be
// 259 characters long, and with the engine's names added ("\name.kvresume.tmp") its files lie
// past MAX_PATH, which Windows refuses unless the path has the \\?\ form. That form skips the
// system's own normalisation, so it is done first: GetFullPathNameW resolves "/", "." and "..",
// and trims trailing dots and spaces as a plain path would have them trimmed.
std::wstring LongPath(const std::u16string& path) {
  std::wstring full(path.begin(), path.end());
  if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) return full;
  const DWORD needed = GetFullPathNameW(full.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return full;
  std::wstring resolved(needed, L'\0');
  const DWORD length = GetFullPathNameW(full.c_str(), needed, resolved.data(), nullptr);
  if (length == 0 || length >= needed) return full;
  resolved.resize(length);
  // "//?/..." given with forward slashes comes back in the prefixed form.
  if (StartsWith(resolved, L"\\\\?\\") || StartsWith(resolved, L"\\\\.\\")) return resolved;
  if (StartsWith(resolved, L"\\\\")) return L"\\\\?\\UNC\\" + resolved.substr(2);
  if (resolved.size() >= 3 && resolved[1] == L':' && resolved[2] == L'\\') {
    return L"\\\\?\\" + resolved;
  }
  return resolved;
}

// Antivirus and indexers open every new file in the download folder to scan it, sharing neither
// delete nor (often) write, and let go within seconds. Meanwhile renaming or deleting that file
// fails with a sharing violation, replacing it with "access denied", and an open that would not
// share with them with a sharing violation. "Access denied" is also what a folder that cannot
// be written or a read-only file gives, for good: it counts only for the contested file that is
// there, writable and no folder, so those still fail at once.
bool HeldByAnother(DWORD error, const std::wstring& contested) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = GetFileAttributesW(contested.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

constexpr ULONGLONG kHeldForAtMostMs = 10000;
constexpr DWORD kHeldPauseMs = 50;

// Runs attempt (a call on contested that sets the last error when it fails) until it succeeds,
// fails for a reason no scanner causes, or a scanner held the file for too long. The caller
// reads the last attempt's error with GetLastError.
template <typename Attempt>
bool UntilReleased(const std::wstring& contested, Attempt attempt) {
  const ULONGLONG until = GetTickCount64() + kHeldForAtMostMs;
  while (!attempt()) {
    const DWORD error = GetLastError();
    if (!HeldByAnother(error, contested) || GetTickCount64() >= until) {
      SetLastError(error);
      return false;
    }
    Sleep(kHeldPauseMs);
  }
  return true;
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

std::u16string Utf16(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether handle (opened by path without following a link in the file's own name) is a plain
// file reached by path, with no other name.
bool IsPlainFile(HANDLE handle, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      info.nNumberOfLinks != 1) {
    return false;
  }
  bool finalPathUnknown = false;
  if (ReachedByItsOwnPath(handle, path.c_str(), &finalPathUnknown)) return true;
  // Wine tells no final path longer than MAX_PATH: there the folder's is judged instead.
  const size_t slash = path.find_last_of(L'\\');
  return finalPathUnknown && slash != std::wstring::npos &&
         IsFolderWithoutLinks(Utf16(path.substr(0, slash)));
}

}  // namespace

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty() || folder.back() == u'\\' || folder.back() == u'/') return folder + name;
  return folder + u'\\' + name;
}

bool IsFolder(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(LongPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolderWithoutLinks(const std::u16string& folder) {
  const std::wstring path = LongPath(folder);
  const UniqueHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(handle.Get(), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
         ReachedByItsOwnPath(handle.Get(), path.c_str());
}

int64_t FileSizeAt(const std::u16string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(LongPath(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return -1;
  }
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool ReadSmallFile(const std::u16string& path, size_t most, std::string* bytes) {
  const UniqueHandle file(CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  bytes->clear();
  char buffer[4096];
  DWORD read = 0;
  bool ok = true;
  while ((ok = ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr)) && read > 0 &&
         bytes->size() <= most) {
    bytes->append(buffer, read);
  }
  return ok && bytes->size() <= most;
}

namespace {

// The identity of the open file: its volume and its index there.
std::string IdentityOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return std::string();
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) +
         ":" + std::to_string(info.nFileIndexLow);
}

}  // namespace

std::string FileIdentityAt(const std::u16string& path) {
  const std::wstring own = LongPath(path);
  const UniqueHandle file(CreateFileW(own.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return std::string();
  return IsPlainFile(file.Get(), own) ? IdentityOf(file.Get()) : std::string();
}

bool WriteFileSafely(const std::u16string& path, const std::string& bytes) {
  const std::wstring target = LongPath(path);
  const std::wstring temporary = LongPath(path + u".tmp");
  UniqueHandle file;
  // Made new: a name that is there already (a link put in its place, say) is removed, and a
  // create that finds one again fails rather than follow it.
  if (!UntilReleased(temporary, [&] {
        if (!DeleteFileW(temporary.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
          return false;
        }
        file.Reset(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        return static_cast<bool>(file);
      })) {
    return false;
  }
  const bool written =
      WriteAll(file.Get(), bytes.data(), bytes.size(), 0) && FlushFileBuffers(file.Get());
  // Closed before the file is removed or renamed.
  file.Reset();
  if (!written) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  // Until it succeeds the earlier record stays whole under its name.
  return UntilReleased(target, [&] {
    return MoveFileExW(temporary.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  });
}

bool RenameWithoutReplacing(const std::u16string& from, const std::u16string& to,
                            bool* targetExists) {
  *targetExists = false;
  const std::wstring source = LongPath(from);
  const std::wstring target = LongPath(to);
  // Without MOVEFILE_REPLACE_EXISTING the system refuses in the same step when to exists, so
  // nothing that appears after a check can be replaced; that refusal is no scanner's and ends the
  // attempts at once.
  if (UntilReleased(source, [&] {
        return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
      })) {
    return true;
  }
  const DWORD error = GetLastError();
  *targetExists = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
  return false;
}

bool NamesAnotherFile(const std::u16string& folder, const std::u16string& name) {
  WIN32_FIND_DATAW found;
  // The callers' names hold no wildcard, so this finds the one file the name opens, which
  // reports its long name.
  const UniqueFind search(FindFirstFileW(LongPath(JoinPath(folder, name)).c_str(), &found));
  if (!search) return false;
  return CompareStringOrdinal(found.cFileName, -1, Native(name), static_cast<int>(name.size()),
                              TRUE) != CSTR_EQUAL;
}

bool RemoveFileAt(const std::u16string& path) {
  const std::wstring file = LongPath(path);
  return UntilReleased(file, [&] { return DeleteFileW(file.c_str()) != FALSE; });
}

bool MarkFromTheInternet(const std::u16string& path, const std::string& zoneText) {
  const std::wstring marked = LongPath(path);
  if (!HoldsNamedStreams(marked)) return true;
  const std::wstring stream = marked + L":Zone.Identifier";
  UniqueHandle file;
  if (!UntilReleased(stream, [&] {
        file.Reset(CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        return static_cast<bool>(file);
      })) {
    // FAT and other file systems without streams: there is nowhere to put the mark.
    const DWORD error = GetLastError();
    return error == ERROR_INVALID_NAME || error == ERROR_INVALID_PARAMETER ||
           error == ERROR_NOT_SUPPORTED;
  }
  DWORD written = 0;
  return WriteFile(file.Get(), zoneText.data(), static_cast<DWORD>(zoneText.size()), &written,
                   nullptr) &&
         written == zoneText.size();
}

int64_t FreeBytesAt(const std::u16string& folder) {
  ULARGE_INTEGER available{};
  std::wstring directory = LongPath(folder);
  // A share's name must end in a backslash here; any other folder may.
  if (!directory.empty() && directory.back() != L'\\') directory += L'\\';
  if (!GetDiskFreeSpaceExW(directory.c_str(), &available, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(available.QuadPart);
}

struct PartialFile::Impl {
  UniqueHandle file;
};

PartialFile::PartialFile() : impl_(std::make_unique<Impl>()) {}
PartialFile::~PartialFile() {
  Close();
}

bool PartialFile::Open(const std::u16string& path, bool truncate) {
  Close();
  const std::wstring file = LongPath(path);
  // A new part replaces the name, not what it may lead to: a link or a second name of another
  // file put there would otherwise have that file truncated and written.
  if (!UntilReleased(file, [&] {
        if (truncate && !DeleteFileW(file.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
          return false;
        }
        impl_->file.Reset(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, truncate ? CREATE_NEW : OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
        return IsOpen();
      })) {
    return false;
  }
  if (!IsPlainFile(impl_->file.Get(), file)) {
    Close();
    return false;
  }
  // Connections after the first write far past the end. In a file that is not sparse NTFS fills
  // the gap with zeros inside that WriteFile, on the engine thread, gigabytes of them for a large
  // file. A file system without sparse files (FAT) refuses, and the file is written as before.
  DWORD returned = 0;
  DeviceIoControl(impl_->file.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  return true;
}

bool PartialFile::IsOpen() const {
  return static_cast<bool>(impl_->file);
}

bool PartialFile::WriteAt(int64_t offset, const void* data, size_t length) {
  return IsOpen() && WriteAll(impl_->file.Get(), static_cast<const char*>(data), length, offset);
}

bool PartialFile::ReadAt(int64_t offset, void* data, size_t length) {
  auto* out = static_cast<char*>(data);
  while (IsOpen() && length > 0) {
    OVERLAPPED position = {};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD piece = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    DWORD read = 0;
    if (!ReadFile(impl_->file.Get(), out, piece, &read, &position) || read == 0) return false;
    out += read;
    length -= read;
    offset += read;
  }
  return IsOpen();
}

bool PartialFile::Truncate(int64_t size) {
  LARGE_INTEGER position;
  position.QuadPart = size;
  return IsOpen() && SetFilePointerEx(impl_->file.Get(), position, nullptr, FILE_BEGIN) &&
         SetEndOfFile(impl_->file.Get());
}

bool PartialFile::Sync() {
  return IsOpen() && FlushFileBuffers(impl_->file.Get());
}

bool PartialFile::DuplicateInto(PartialFile* copy) const {
  copy->Close();
  const HANDLE process = GetCurrentProcess();
  HANDLE duplicate = nullptr;
  if (!IsOpen() || !DuplicateHandle(process, impl_->file.Get(), process, &duplicate, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS)) {
    return false;
  }
  copy->impl_->file.Reset(duplicate);
  return true;
}

std::string PartialFile::Identity() const {
  return IsOpen() ? IdentityOf(impl_->file.Get()) : std::string();
}

void PartialFile::Close() {
  impl_->file.Reset();
}
