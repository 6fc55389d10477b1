// Stands in for AutoUpdater.exe: writes its current folder and then the arguments it received,
// one per line, to updater_record.txt beside itself. Copies of it with bytes appended are still
// this program, so tests can tell an old and a new updater apart by their CRC.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  folder.resize(folder.rfind(L'\\') + 1);
  wchar_t current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  FILE* record = _wfopen((folder + L"updater_record.txt.tmp").c_str(), L"wb");
  if (!record) return 1;
  fprintf(record, "%ls\n", current);
  for (int i = 1; i < argc; ++i) fprintf(record, "%ls\n", argv[i]);
  fclose(record);
  // Renamed when complete, so the test never reads half a record.
  return MoveFileExW((folder + L"updater_record.txt.tmp").c_str(),
                     (folder + L"updater_record.txt").c_str(), MOVEFILE_REPLACE_EXISTING)
             ? 0
             : 1;
}
