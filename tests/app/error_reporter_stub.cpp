// Stands in for ErrorReporter.exe: writes its current folder and then the arguments it
// received, one per line, to reporter_record.txt beside itself, so a test sees which copy ran.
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
  FILE* record = _wfopen((folder + L"reporter_record.txt.tmp").c_str(), L"wb");
  if (!record) return 1;
  fprintf(record, "%ls\n", current);
  for (int i = 1; i < argc; ++i) fprintf(record, "%ls\n", argv[i]);
  fclose(record);
  // Renamed when complete, so the test never reads half a record.
  return MoveFileExW((folder + L"reporter_record.txt.tmp").c_str(),
                     (folder + L"reporter_record.txt").c_str(), MOVEFILE_REPLACE_EXISTING)
             ? 0
             : 1;
}
