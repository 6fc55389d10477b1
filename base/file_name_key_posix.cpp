#include "file_name_key.h"

std::u16string FileNameKey(std::u16string_view path) {
  return std::u16string(path);
}

std::wstring FileNameKey(std::wstring_view path) {
  return std::wstring(path);
}
