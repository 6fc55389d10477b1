#include "package_name.h"

#include "target_names.h"

namespace {

// The engine's names are UTF-16. On Windows a wide text already is; natively it holds code
// points, and one that UTF-16 cannot carry (a surrogate, or past U+10FFFF) becomes "?", as it
// does in a file written back, so a name reads the same on both systems.
std::u16string Utf16(const std::wstring& text) {
  std::u16string units;
  for (const wchar_t c : text) {
    const auto code = static_cast<unsigned long>(c);
    if (sizeof(wchar_t) == sizeof(char16_t)) {
      units.push_back(static_cast<char16_t>(code));
    } else if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      units.push_back(u'?');
    } else if (code >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
  }
  return units;
}

}  // namespace

bool IsPlainPackageFileName(const std::wstring& name) {
  return IsPlainFileName(Utf16(name));
}

bool HasPlainFileName(const PackageItem& item) {
  if (!item.extension.empty() && !IsPlainPackageFileName(item.extension)) return false;
  return IsPlainPackageFileName(item.name + item.extension);
}
