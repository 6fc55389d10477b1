#include "target_names.h"

#include <algorithm>
#include <cctype>

namespace {

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

bool IsReservedDeviceName(const std::u16string& name) {
  std::u16string stem = Lower(name.substr(0, name.find(u'.')));
  // Windows drops trailing spaces and dots before it looks for a device: "CON .exe" is CON.
  stem.erase(stem.find_last_not_of(u" .") + 1);
  static const char16_t* const kDevices[] = {u"con", u"prn", u"aux", u"nul", u"conin$", u"conout$"};
  for (const char16_t* device : kDevices) {
    if (stem == device) return true;
  }
  // COM1..COM9 and LPT1..LPT9, also with the superscript digits Windows treats alike.
  if (stem.size() == 4 && (stem.compare(0, 3, u"com") == 0 || stem.compare(0, 3, u"lpt") == 0)) {
    const char16_t digit = stem[3];
    return (digit >= u'1' && digit <= u'9') || digit == u'\u00b9' || digit == u'\u00b2' ||
           digit == u'\u00b3';
  }
  return false;
}

// Characters that change how a name is shown without being seen: the bidirectional controls
// that make "说明\u202Etxt.exe" read as a text file, joiners, invisible separators and tags.
// Unicode's format controls (category Cf), surrogates and unpaired halves of them.
bool IsFormatControl(char32_t c) {
  return c == 0x00AD || (c >= 0x0600 && c <= 0x0605) || c == 0x061C || c == 0x06DD || c == 0x070F ||
         c == 0x08E2 || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) ||
         c == 0x110BD || c == 0x110CD || (c >= 0x13430 && c <= 0x1343F) ||
         (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) || c == 0xE0001 ||
         (c >= 0xE0020 && c <= 0xE007F);
}

// False for a name with a format control or a surrogate that is not half of a pair.
bool IsVisibleText(const std::u16string& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    char32_t c = name[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
        name[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return false;
    }
    if (IsFormatControl(c)) return false;
  }
  return true;
}

}  // namespace

bool IsHttpsUrl(const std::u16string& url) {
  return Lower(url.substr(0, 6)) == u"https:";
}

std::u16string ServerKey(const std::u16string& url) {
  const size_t scheme = url.find(u"://");
  if (scheme == std::u16string::npos) return std::u16string();
  const size_t hostAt = scheme + 3;
  const size_t hostEnd = std::min(url.find_first_of(u"/?#", hostAt), url.size());
  std::u16string authority = url.substr(hostAt, hostEnd - hostAt);
  const size_t user = authority.rfind(u'@');
  if (user != std::u16string::npos) authority.erase(0, user + 1);
  return Lower(url.substr(0, hostAt) + authority);
}

bool IsSupportedUrl(const std::u16string& url) {
  const std::u16string lower = Lower(url);
  size_t hostAt = 0;
  if (lower.rfind(u"https://", 0) == 0) {
    hostAt = 8;
  } else if (lower.rfind(u"http://", 0) == 0) {
    hostAt = 7;
  } else {
    return false;
  }
  return hostAt < url.size() && url[hostAt] != u'/' &&
         std::none_of(url.begin(), url.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; });
}

bool IsPlainFileName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    switch (c) {
      case u'/':
      case u'\\':
      case u':':
      case u'<':
      case u'>':
      case u'"':
      case u'|':
      case u'?':
      case u'*':
        return false;
      default:
        break;
    }
  }
  if (name.back() == u'.' || name.back() == u' ') return false;
  return IsVisibleText(name) && !IsReservedDeviceName(name);
}

std::u16string PartialName(const std::u16string& name) {
  return name + u".kvpart";
}

std::u16string ResumeRecordName(const std::u16string& name) {
  return name + u".kvresume";
}
