#include "control_characters.h"

#include <algorithm>

bool HasControlCharacter(const std::wstring& text) {
  return std::any_of(text.begin(), text.end(), [](wchar_t c) {
    const auto code = static_cast<unsigned long>(c);
    return code < 0x20 || code == 0x7F;
  });
}
