#include <windows.h>

#include "handle_owners.h"
#include "list_storage.h"
#include "plain_folder.h"

namespace {

constexpr LONGLONG kLargestListFile = 64LL << 20;

UniqueHandle Open(const wchar_t* path, DWORD access, DWORD share, DWORD disposition) {
  return UniqueHandle(
      CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool WriteAndFlush(const wchar_t* path, const std::string& bytes) {
  UniqueHandle file = Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
  if (!file) return false;
  DWORD written = 0;
  return bytes.size() <= MAXDWORD &&
         WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size() && FlushFileBuffers(file.Get());
}

}  // namespace

bool ReadSharedFile(const wchar_t* path, std::string* bytes) {
  bytes->clear();
  UniqueHandle file = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  LARGE_INTEGER size;
  if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart > kLargestListFile) return false;
  bytes->resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  return bytes->empty() ||
         (ReadFile(file.Get(), bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) &&
          read == bytes->size());
}

bool ReplaceFileSafely(const wchar_t* path, const std::string& bytes) {
  // Without a path the temporary would land in whatever folder is current.
  if (path == nullptr || path[0] == L'\0') return false;
  // A read-only list file is the user's wish to keep it. Windows refuses to move over one, but
  // Wine does not, so it is checked here.
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return false;
  }
  const std::wstring temporary = std::wstring(path) + L".saving";
  // Written as administrator beside the program, in a folder anybody may write to: never
  // through a link, nor onto another name of a file elsewhere.
  if (!IsPlainFileTarget(path) || !IsPlainFileTarget(temporary)) return false;
  if (!WriteAndFlush(temporary.c_str(), bytes)) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  if (!MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}
