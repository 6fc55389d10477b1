// skin-preview LAYOUT [options] --out FILE.png: shows a layout of the embedded skin in a real
// window and saves what the kit drew. Exit code 0 when saved, 1 when the layout or the
// picture failed, 2 for bad usage.
#include <cstdio>
#include <cwchar>

#include "skin_preview.h"
#include "tool_version.h"

namespace {

constexpr wchar_t kUsage[] =
    L"usage: skin-preview LAYOUT [--tab N] [--rows N] [--row new|downloading:PCT|paused:PCT|"
    L"stopped|finished]\n"
    L"                    [--show NAME]... [--hover NAME] [--press NAME] [--dpi N] --out "
    L"FILE.png\n";

// Takes "LOOK" or "LOOK:PCT". Without a colon, find returns npos and substr keeps the whole text.
// In "downloading:42.5" the look is 11 characters long, so the number starts at index 12 and
// percent becomes 42.5.
bool ParseRow(const std::wstring& text, PreviewRequest* request) {
  std::wstring look = text.substr(0, text.find(L':'));
  const struct {
    const wchar_t* name;
    int status;
  } looks[] = {{L"new", 0}, {L"downloading", 1}, {L"finished", 2}, {L"paused", 3}, {L"stopped", 4}};
  for (const auto& entry : looks) {
    if (look != entry.name) continue;
    request->rowStatus = entry.status;
    if (text.size() > look.size()) {
      wchar_t* end = nullptr;
      std::wstring number = text.substr(look.size() + 1);
      request->percent = wcstof(number.c_str(), &end);
      // A bare colon leaves an empty number, so end stays at its start; trailing characters leave
      // end short of the terminator. Both are refused.
      if (end == number.c_str() || *end != L'\0') return false;
    }
    return true;
  }
  return false;
}

// "NAME=VALUE" split at the first '='.
bool SplitAssignment(const std::wstring& text, std::wstring* name, std::wstring* value) {
  size_t equals = text.find(L'=');
  // An empty name is refused but an empty value passes. Later '=' signs stay in the value: "a=b=c"
  // gives "a" and "b=c".
  if (equals == 0 || equals == std::wstring::npos) return false;
  *name = text.substr(0, equals);
  *value = text.substr(equals + 1);
  return true;
}

bool ParseNumber(const wchar_t* text, int* value) {
  wchar_t* end = nullptr;
  long number = wcstol(text, &end, 10);
  // wcstol saturates on overflow, so the upper bound refuses such input too and the cast to int
  // cannot lose digits.
  if (end == text || *end != L'\0' || number < 0 || number > 100000) return false;
  *value = static_cast<int>(number);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (PrintVersionIfAsked(argc, argv, "skin-preview")) return 0;
  PreviewRequest request;
  std::wstring out;
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    bool hasValue = i + 1 < argc;
    int number = 0;
    std::wstring name;
    std::wstring value;
    // Options take their value inside the condition, so a value that fails to parse is already
    // consumed. The chain then goes on with arg unchanged; its leading '-' keeps it from becoming
    // the layout, and it ends in the usage error. The --row branch is empty because ParseRow has
    // already filled the request.
    if (arg == L"--out" && hasValue) {
      out = argv[++i];
    } else if (arg == L"--tab" && hasValue && ParseNumber(argv[++i], &number)) {
      request.tab = number;
    } else if (arg == L"--rows" && hasValue && ParseNumber(argv[++i], &number)) {
      request.rows = number;
    } else if (arg == L"--dpi" && hasValue && ParseNumber(argv[++i], &number) && number >= 48) {
      request.dpi = static_cast<unsigned>(number);
    } else if (arg == L"--row" && hasValue && ParseRow(argv[++i], &request)) {
    } else if (arg == L"--text" && hasValue && SplitAssignment(argv[++i], &name, &value)) {
      request.texts.emplace_back(name, value);
    } else if (arg == L"--value" && hasValue && SplitAssignment(argv[++i], &name, &value) &&
               ParseNumber(value.c_str(), &number)) {
      request.values.emplace_back(name, number);
    } else if (arg == L"--show" && hasValue) {
      request.show.push_back(argv[++i]);
    } else if (arg == L"--hover" && hasValue) {
      request.hover = argv[++i];
    } else if (arg == L"--press" && hasValue) {
      request.press = argv[++i];
    } else if (request.layout.empty() && !arg.empty() && arg[0] != L'-') {
      // A second bare argument finds the layout set and falls through to the usage error.
      request.layout = arg;
    } else {
      fputws(kUsage, stderr);
      return 2;
    }
  }
  if (request.layout.empty() || out.empty()) {
    fputws(kUsage, stderr);
    return 2;
  }
  // Has to come before Open, which builds its layout from this archive.
  if (!SkinPreview::UseEmbeddedSkin()) {
    fwprintf(stderr, L"skin-preview: this program carries no skin archive\n");
    return 1;
  }
  SkinPreview preview;
  if (!preview.Open(request)) {
    fwprintf(stderr, L"skin-preview: cannot build %ls\n", request.layout.c_str());
    return 1;
  }
  Snapshot snapshot;
  // Reads the live window, so preview must still exist here.
  if (!preview.Capture(&snapshot) || !snapshot.SavePng(out)) {
    fwprintf(stderr, L"skin-preview: cannot save %ls\n", out.c_str());
    return 1;
  }
  return 0;
}
