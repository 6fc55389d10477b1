#include "named_streams.h"

#include <windows.h>

bool HoldsNamedStreams(const std::wstring& path) {
  // Asked on the file's own handle: a folder mounted from another volume has that volume's rules.
  const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return true;
  DWORD flags = 0;
  const bool known = GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags,
                                                   nullptr, 0) != FALSE;
  CloseHandle(handle);
  return !known || (flags & FILE_NAMED_STREAMS) != 0;
}
