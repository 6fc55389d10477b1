/*
 * Turns attribute text into numbers, colours and geometry, and scales lengths between dpi values.
 * The public parsers return false for malformed text and write their output only on success. Edges
 * and pairs are split at commas by ParseIntList, which hands each piece to ParseInt. FittedDpi
 * tests sizes with ScaleForDpi, so its answer includes the same rounding. Nothing here keeps
 * state.
 */
#include "ui_values.h"

#include <cstdlib>
#include <vector>

namespace ui {
namespace {

bool ParseHexDigits(const std::wstring& digits, uint32_t* value) {
  // Eight hex digits fill a uint32_t exactly; a ninth would overflow.
  if (digits.empty() || digits.size() > 8) return false;
  uint32_t result = 0;
  for (wchar_t c : digits) {
    int digit;
    if (c >= L'0' && c <= L'9') {
      digit = c - L'0';
    } else if (c >= L'a' && c <= L'f') {
      digit = c - L'a' + 10;
    } else if (c >= L'A' && c <= L'F') {
      digit = c - L'A' + 10;
    } else {
      return false;
    }
    result = result * 16 + static_cast<uint32_t>(digit);
  }
  *value = result;
  return true;
}

// Each piece must be a number, so "", "1," and "1,,2" fail. values is cleared first and may hold a
// partial list after a failure.
bool ParseIntList(const std::wstring& text, size_t maxCount, std::vector<int>* values) {
  values->clear();
  size_t start = 0;
  while (true) {
    size_t comma = text.find(L',', start);
    std::wstring piece = text.substr(start, comma == std::wstring::npos ? comma : comma - start);
    int value;
    if (!ParseInt(piece, &value)) return false;
    values->push_back(value);
    if (values->size() > maxCount) return false;
    if (comma == std::wstring::npos) return true;
    start = comma + 1;
  }
}

}  // namespace

bool ParseColor(const std::wstring& text, uint32_t* argb) {
  std::wstring digits;
  if (text.size() > 1 && text[0] == L'#') {
    digits = text.substr(1);
  } else if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
    digits = text.substr(2);
  } else {
    return false;
  }
  uint32_t value;
  // Six digits get full alpha below: "#FF8000" becomes 0xFFFF8000, while "#80FF8000" is taken as
  // it is.
  if (digits.size() != 6 && digits.size() != 8) return false;
  if (!ParseHexDigits(digits, &value)) return false;
  *argb = digits.size() == 6 ? (0xFF000000u | value) : value;
  return true;
}

bool ParseInt(const std::wstring& text, int* value) {
  // Only spaces are trimmed; a tab makes the text invalid.
  size_t first = text.find_first_not_of(L' ');
  size_t last = text.find_last_not_of(L' ');
  if (first == std::wstring::npos) return false;
  std::wstring trimmed = text.substr(first, last - first + 1);
  size_t digitsAt = (trimmed[0] == L'-' || trimmed[0] == L'+') ? 1 : 0;
  // Rejects a lone sign and more than nine digits, leading zeros included. The largest result,
  // 999999999, fits a 32-bit long, so the loop cannot overflow.
  if (digitsAt == trimmed.size() || trimmed.size() - digitsAt > 9) return false;
  long result = 0;
  for (size_t i = digitsAt; i < trimmed.size(); ++i) {
    if (trimmed[i] < L'0' || trimmed[i] > L'9') return false;
    result = result * 10 + (trimmed[i] - L'0');
  }
  *value = static_cast<int>(trimmed[0] == L'-' ? -result : result);
  return true;
}

bool ParseEdges(const std::wstring& text, Edges* edges) {
  std::vector<int> values;
  if (!ParseIntList(text, 4, &values)) return false;
  // "4,2" becomes left 4, top 2, right 0, bottom 0.
  values.resize(4, 0);
  *edges = Edges{values[0], values[1], values[2], values[3]};
  return true;
}

bool ParsePair(const std::wstring& text, Pair* pair) {
  std::vector<int> values;
  // The list parser already rejects a third number; the size check catches a single one.
  if (!ParseIntList(text, 2, &values) || values.size() != 2) return false;
  *pair = Pair{values[0], values[1]};
  return true;
}

// Exact match only: "True" or " true" fails.
bool ParseBool(const std::wstring& text, bool* value) {
  if (text == L"true") {
    *value = true;
    return true;
  }
  if (text == L"false") {
    *value = false;
    return true;
  }
  return false;
}

int ScaleForDpi(int length, unsigned dpi) {
  // Widened before multiplying so that a large length does not overflow.
  long long scaled = static_cast<long long>(length) * dpi;
  long long half = 48;
  // Division truncates towards zero, so negatives are rounded as positives and negated: 5 at 144
  // dpi gives 768 / 96 = 8, and -5 gives -8.
  return static_cast<int>(scaled >= 0 ? (scaled + half) / 96 : -((-scaled + half) / 96));
}

// Steps down one dpi at a time. Size 800 x 600 in area 1000 x 700 from 144 stops at 112, where the
// height is exactly 700. At 48 it stops even if the size still does not fit, and a dpi already
// below 48 comes back unchanged.
unsigned FittedDpi(unsigned dpi, Pair size, Pair area) {
  constexpr unsigned kSmallest = 48;
  unsigned fitted = dpi;
  while (fitted > kSmallest &&
         (ScaleForDpi(size.x, fitted) > area.x || ScaleForDpi(size.y, fitted) > area.y)) {
    --fitted;
  }
  return fitted;
}

}  // namespace ui
