// A whole file as bytes, for the vendor server's documents and keys.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline bool ReadFileText(const std::string& path, std::string* text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  *text = content.str();
  return true;
}
