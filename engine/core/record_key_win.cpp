#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include <map>
#include <mutex>

#include "client_data_folder.h"
#include "disk.h"
#include "folder_rule.h"
#include "handle_owners.h"
#include "record_key.h"

namespace {

constexpr size_t kKeyBytes = 32;

// The data folder where it led the first time this process asked for it: a user who moved the
// application data to another drive through a junction keeps a key there, as the download
// folder is followed where it led when it was chosen. Only that path is used from then on, and
// judged on a handle each time: a folder on it made into a link later (under the running
// client) is refused. ClientDataFolder has judged where it leads by the rule for the user's
// folders.
std::wstring ResolvedDataFolder() {
  static std::mutex lock;
  static std::map<std::wstring, std::wstring> seen;
  const std::wstring folder = ClientDataFolder();
  if (folder.empty()) return folder;
  std::lock_guard<std::mutex> guard(lock);
  auto known = seen.find(folder);
  if (known == seen.end()) {
    std::wstring resolved = ResolvedUserFolder(folder.c_str());
    if (!resolved.empty() && resolved.back() != L'\\') resolved += L'\\';
    known = seen.emplace(folder, resolved).first;
  }
  return known->second;
}

// The key is made as administrator in a folder the user may replace by a link to one only
// administrators may write: nothing is made, read or written there while it leads elsewhere.
std::wstring KeyPath() {
  const std::wstring folder = ResolvedDataFolder();
  if (folder.empty()) return folder;
  const std::wstring parent = folder.substr(0, folder.find_last_of(L'\\', folder.size() - 2));
  if (!IsFolderWithoutLinks(std::u16string(parent.begin(), parent.end()))) return std::wstring();
  CreateDirectoryW(folder.c_str(), nullptr);
  if (!IsFolderWithoutLinks(std::u16string(folder.begin(), folder.end()))) return std::wstring();
  return folder + L"engine.key";
}

std::string ReadBytes(const std::wstring& path) {
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::string();
  std::string bytes(4096, '\0');
  DWORD read = 0;
  if (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
    read = 0;
  }
  bytes.resize(read);
  return bytes;
}

// The key in the file, which DPAPI protects for this user.
bool ReadKey(const std::wstring& path, std::string* key) {
  std::string sealed = ReadBytes(path);
  DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(sealed.data())};
  DATA_BLOB out{};
  if (sealed.empty() || !CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr,
                                            CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return false;
  }
  const UniqueLocal<BYTE*> owned(out.pbData);
  key->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  return key->size() == kKeyBytes;
}

// A new key under a temporary name, moved into place only where none is: two processes that
// make one at once end up with the same, the first. One that cannot be read any more (DPAPI's
// keys go with a reset password) is replaced.
bool MakeKey(const std::wstring& path, bool replace, std::string* key) {
  std::string made(kKeyBytes, '\0');
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(made.data()),
                                      static_cast<ULONG>(made.size()),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return false;
  }
  DATA_BLOB in{static_cast<DWORD>(made.size()), reinterpret_cast<BYTE*>(made.data())};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, L"Korvessa", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &out)) {
    return false;
  }
  const UniqueLocal<BYTE*> owned(out.pbData);
  const std::wstring temporary = path + L"." + std::to_wstring(GetCurrentProcessId());
  // Whatever has that name (a link to another file, say) goes, and is never written through.
  DeleteFileW(temporary.c_str());
  UniqueHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file.Get(), out.pbData, out.cbData, &written, nullptr) &&
                  written == out.cbData && FlushFileBuffers(file.Get());
  // Closed before the file is moved or removed.
  file.Reset();
  const bool moved =
      ok && MoveFileExW(temporary.c_str(), path.c_str(),
                        MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0));
  DeleteFileW(temporary.c_str());
  if (moved) {
    *key = made;
    return true;
  }
  return ReadKey(path, key);
}

}  // namespace

bool LoadEngineRecordKey(std::string* key) {
  const std::wstring path = KeyPath();
  if (path.empty()) return false;
  if (ReadKey(path, key)) return true;
  return MakeKey(path, GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES, key);
}
