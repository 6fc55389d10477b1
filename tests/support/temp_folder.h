// A fresh folder under the system's temporary folder (or under another folder, given with its
// trailing backslash), removed with its files at the end.
#pragma once

#include <windows.h>

#include <string>

class TempFolder {
 public:
  explicit TempFolder(const std::wstring& under = L"");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's path with a trailing backslash.
  const std::wstring& Path() const { return path_; }
  std::wstring File(const std::wstring& name) const { return path_ + name; }

 private:
  std::wstring path_;
};

// The folder of the running test program, with a trailing backslash: helper programs built
// with the tests lie beside it.
std::wstring ProgramFolder();

// Whole-file helpers for tests that look at what was written.
std::string ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);
// Whether the volume that holds path keeps named streams (NTFS), where a file carries its Mark
// of the Web; Wine's drives and FAT keep none.
bool VolumeKeepsStreams(const std::wstring& path);
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);
