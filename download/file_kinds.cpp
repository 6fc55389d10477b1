#include "file_kinds.h"

namespace {

// Only ASCII letters fold: an extension that needs any other folding to match names no kind,
// which errs on the side of asking the user.
wchar_t FoldAscii(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool EqualsFolded(const std::wstring& text, size_t start, const wchar_t* lower) {
  for (size_t i = start; i < text.size(); ++i, ++lower) {
    if (*lower == L'\0' || FoldAscii(text[i]) != *lower) return false;
  }
  return *lower == L'\0';
}

bool EndsWithFolded(const std::wstring& text, const std::wstring& suffix) {
  if (text.size() < suffix.size()) return false;
  return EqualsFolded(text, text.size() - suffix.size(), suffix.c_str());
}

bool IsPackageKind(FileKind kind) {
  return kind == FileKind::kInstaller || kind == FileKind::kArchive;
}

}  // namespace

const FileKindEntry kFileKinds[] = {
    {L".exe", FileKind::kInstaller}, {L".rar", FileKind::kArchive},  {L".zip", FileKind::kArchive},
    {L".7z", FileKind::kArchive},    {L".txt", FileKind::kText},     {L".jpg", FileKind::kPicture},
    {L".jpeg", FileKind::kPicture},  {L".png", FileKind::kPicture},  {L".gif", FileKind::kPicture},
    {L".bmp", FileKind::kPicture},   {L".webp", FileKind::kPicture}, {L".mp4", FileKind::kVideo},
    {L".avi", FileKind::kVideo},     {L".mkv", FileKind::kVideo},    {L".wmv", FileKind::kVideo},
    {L".mov", FileKind::kVideo},     {L".flv", FileKind::kVideo},    {L".webm", FileKind::kVideo},
    {L".mp3", FileKind::kAudio},     {L".wav", FileKind::kAudio},    {L".ogg", FileKind::kAudio},
    {L".flac", FileKind::kAudio},    {L".wma", FileKind::kAudio},    {L".m4a", FileKind::kAudio},
    {L".aac", FileKind::kAudio},     {L".pdf", FileKind::kPdf},
};
const size_t kFileKindCount = sizeof kFileKinds / sizeof kFileKinds[0];

FileKind KindOfExtension(const std::wstring& extension) {
  // A std::wstring keeps a NUL inside, so ".txt\0.exe" compares whole and matches nothing.
  for (const FileKindEntry& entry : kFileKinds) {
    if (EqualsFolded(extension, 0, entry.extension)) return entry.kind;
  }
  return FileKind::kOther;
}

bool IsPassiveKind(const std::wstring& extension) {
  const FileKind kind = KindOfExtension(extension);
  return kind != FileKind::kOther && !IsPackageKind(kind);
}

bool MatchesPackageSuffix(const std::wstring& extension) {
  for (const FileKindEntry& entry : kFileKinds) {
    if (IsPackageKind(entry.kind) && EndsWithFolded(extension, entry.extension)) return true;
  }
  return false;
}
