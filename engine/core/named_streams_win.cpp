#include "named_streams.h"

#include <windows.h>

#include "handle_owners.h"

bool HoldsNamedStreams(const std::wstring& path) {
  // Asked on the file's own handle: a folder mounted from another volume has that volume's rules.
  const UniqueHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) return true;
  DWORD flags = 0;
  const bool known = GetVolumeInformationByHandleW(handle.Get(), nullptr, 0, nullptr, nullptr,
                                                   &flags, nullptr, 0) != FALSE;
  return !known || (flags & FILE_NAMED_STREAMS) != 0;
}
