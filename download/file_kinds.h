// What a file's extension says it is. The one table that every place deciding what to offer,
// fetch or open reads: installers and archives are what the download list offers, the passive
// kinds are the only ones that may be fetched without the user's click.
#pragma once

#include <cstddef>
#include <string>

enum class FileKind {
  kOther,      // anything the table does not name; never fetched unasked
  kInstaller,  // runs code: only ever on the user's click
  kArchive,
  kText,
  kPicture,
  kVideo,
  kAudio,
  kPdf,
};

struct FileKindEntry {
  const wchar_t* extension;  // lower case, with its dot
  FileKind kind;
};

extern const FileKindEntry kFileKinds[];
extern const size_t kFileKindCount;

// The kind whose extension is exactly extension, letter case ignored and the leading dot
// required (".TXT" is text; "txt", ".txt ", ".txt.exe" and ".txt:stream" are kOther).
FileKind KindOfExtension(const std::wstring& extension);

// True when extension is exactly one of text, picture, video, audio or PDF, as
// KindOfExtension reads it.
bool IsPassiveKind(const std::wstring& extension);

// True when extension ends with the extension of an installer or archive (".exe", ".rar",
// ".zip", ".7z"), in any letter case. Unlike KindOfExtension the match is on the end only: the
// list has always offered "x.7z" as an archive.
bool MatchesPackageSuffix(const std::wstring& extension);
