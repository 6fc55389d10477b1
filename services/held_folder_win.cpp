#include "held_folder.h"

#include <utility>

namespace {

// "\\?\C:\..." and "\\?\UNC\server\..." as "C:\..." and "\\server\...".
std::wstring WithoutPrefix(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

std::wstring WithPrefix(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

// The path of an open file or folder as Windows resolved it, in long form, as "C:\..." or
// "\\server\share\..."; empty when unknown.
std::wstring FinalPathOf(HANDLE handle) {
  std::wstring path(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(
      handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= path.size()) return std::wstring();
  path.resize(length);
  return WithoutPrefix(path);
}

}  // namespace

HeldFolder::HeldFolder(const std::wstring& folder) {
  // Read and write sharing, so files in it can still be made, renamed and opened, but no delete
  // sharing: the folder itself can be neither renamed nor removed while this is open.
  handle_.Reset(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle_) return;
  std::wstring final = FinalPathOf(handle_.Get());
  if (final.empty()) return;
  if (final.back() != L'\\') final += L'\\';
  std::wstring usable = final;
  // Room for the longest name the client starts or loads from here ("ErrorReporter.exe").
  if (usable.size() + 24 >= MAX_PATH) {
    std::wstring shortForm(32768, L'\0');
    const DWORD length = GetShortPathNameW(WithPrefix(final).c_str(), shortForm.data(),
                                           static_cast<DWORD>(shortForm.size()));
    if (length == 0 || length >= shortForm.size()) return;
    shortForm.resize(length);
    usable = WithoutPrefix(shortForm);
    if (usable.size() + 24 >= MAX_PATH) return;
  }
  longPath_ = std::move(final);
  path_ = std::move(usable);
}

HeldFolder::~HeldFolder() = default;

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : handle_(std::move(other.handle_)),
      path_(std::exchange(other.path_, std::wstring())),
      longPath_(std::exchange(other.longPath_, std::wstring())) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    handle_ = std::move(other.handle_);
    path_ = std::exchange(other.path_, std::wstring());
    longPath_ = std::exchange(other.longPath_, std::wstring());
  }
  return *this;
}
