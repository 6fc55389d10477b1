/*
 * Makes a newly created folder for a test and deletes it with its contents on destruction. The
 * free functions around it read and write whole files, ask about paths and volumes, and convert
 * text through the ANSI code page.
 */
#include "temp_folder.h"

#include <shellapi.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int> g_counter{0};

}  // namespace

TempFolder::TempFolder(const std::wstring& under) {
  wchar_t base[MAX_PATH] = L"";
  if (under.empty()) {
    GetTempPathW(MAX_PATH, base);
  } else {
    wcsncpy(base, under.c_str(), MAX_PATH - 1);
  }
  // Wine reuses process ids, and a folder an earlier run could not remove (a program it started
  // still running there) would not be fresh: take the next name until a new folder is made.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    wchar_t name[64];
    // The counter moves on with each attempt and is shared by all instances in the process, so a
    // name that was taken is not tried again.
    swprintf(name, 64, L"korvessa-test-%lu-%d\\", GetCurrentProcessId(), g_counter++);
    path_ = std::wstring(base) + name;
    // CreateDirectoryW fails on a name that exists, so success means the folder is new.
    if (CreateDirectoryW(path_.c_str(), nullptr)) break;
  }
}

TempFolder::~TempFolder() {
  // SHFileOperation wants a double-terminated list and no trailing backslash.
  std::wstring from = path_.substr(0, path_.size() - 1);
  // c_str() supplies the second null after this one, which ends the list.
  from.push_back(L'\0');
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NO_UI;
  SHFileOperationW(&op);
}

// A file that cannot be opened and an empty file both give an empty string.
std::string ReadFileBytes(const std::wstring& path) {
  std::string bytes;
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return bytes;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  fclose(file);
  return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (!file) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose runs first so the file is closed even after a short write; its result counts because
  // buffered bytes may be written only then.
  return fclose(file) == 0 && ok;
}

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool VolumeKeepsStreams(const std::wstring& path) {
  wchar_t volume[MAX_PATH] = {};
  DWORD flags = 0;
  // GetVolumeInformationW needs the volume's root with a trailing backslash, which
  // GetVolumePathNameW supplies.
  return GetVolumePathNameW(path.c_str(), volume, MAX_PATH) &&
         GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
         (flags & FILE_NAMED_STREAMS) != 0;
}

std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  const int n =
      MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  // n counts the terminating null: "abc" gives 4 and is cut to 3. A failed conversion gives 0 and
  // an empty string.
  wide.resize(n > 0 ? n - 1 : 0);
  return wide;
}

std::string Narrow(const std::wstring& text) {
  std::string narrow(text.size() * 4 + 1, '\0');
  const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(),
                                    static_cast<int>(narrow.size()), nullptr, nullptr);
  narrow.resize(n > 0 ? n - 1 : 0);
  return narrow;
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.rfind(L'\\') + 1);
}
