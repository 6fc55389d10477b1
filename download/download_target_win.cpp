#include "download_target.h"

#include <windows.h>

#include "executable_folder.h"
#include "handle_owners.h"
#include "recycle_bin.h"

namespace {

// Opened for its attributes only, sharing everything, so a file in use by another program is
// still identified; folders open through the backup flag.
UniqueHandle OpenForIdentity(const std::wstring& path) {
  return UniqueHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool Information(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* info) {
  const UniqueHandle handle = OpenForIdentity(path);
  return handle && GetFileInformationByHandle(handle.Get(), info);
}

std::wstring ClientFolder() {
  const std::wstring folder = ExecutableFolder();
  return folder.empty() ? folder : folder.substr(0, folder.size() - 1);
}

std::wstring ProgramFileName() {
  const std::wstring path = ExecutablePath();
  return path.substr(path.find_last_of(L'\\') + 1);
}

// However each is spelt: case, short names, links and junctions on the way.
bool SameFileOrFolder(const std::wstring& a, const std::wstring& b) {
  BY_HANDLE_FILE_INFORMATION first = {};
  BY_HANDLE_FILE_INFORMATION second = {};
  return Information(a, &first) && Information(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace

FileIdentity IdentifyFile(const std::wstring& path) {
  FileIdentity identity;
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!Information(path, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return identity;
  }
  identity.volume = info.dwVolumeSerialNumber;
  identity.index =
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  identity.written = (static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                     info.ftLastWriteTime.dwLowDateTime;
  identity.known = true;
  return identity;
}

namespace {

bool IsClientFileName(const std::wstring& name) {
  static const wchar_t* const kClientFiles[] = {L"Korvessa.exe",    L"xldl.dll",
                                                L"gameTools.ini",   L"gameList.dat",
                                                L"AutoUpdater.exe", L"ErrorReporter.exe"};
  bool listed =
      CompareStringOrdinal(name.c_str(), -1, ProgramFileName().c_str(), -1, TRUE) == CSTR_EQUAL;
  for (const wchar_t* file : kClientFiles) {
    listed = listed || CompareStringOrdinal(name.c_str(), -1, file, -1, TRUE) == CSTR_EQUAL;
  }
  return listed;
}

// The long name of what name opens in folder: an 8.3 alias such as "AUTOUP~1.EXE" opens the
// file it abbreviates. The name itself when nothing is there.
std::wstring LongFormOf(const std::wstring& folder, const std::wstring& name) {
  WIN32_FIND_DATAW found;
  // A plain name holds no wildcard, so this finds the one file the name opens.
  const UniqueFind search(FindFirstFileW((folder + L"\\" + name).c_str(), &found));
  if (!search) return name;
  return found.cFileName;
}

}  // namespace

bool IsClientFile(const std::wstring& folder, const std::wstring& name) {
  if (!SameFileOrFolder(folder, ClientFolder())) return false;
  return IsClientFileName(name) || IsClientFileName(LongFormOf(folder, name));
}

TargetState FreeDownloadTarget(const std::wstring& folder, const std::wstring& name,
                               const FileIdentity& mine) {
  const std::wstring path = folder + L"\\" + name;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return TargetState::kFree;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TargetState::kNotAFile;
  if (IdentifyFile(path) == mine) {
    return DeleteFileW(path.c_str()) ? TargetState::kFree : TargetState::kNotRemoved;
  }
  return MoveToRecycleBin(path) ? TargetState::kFree : TargetState::kNotRecycled;
}
