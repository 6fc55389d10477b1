// `--version` for the tools: the build's version, the one every shipped binary carries.
#pragma once

#include <cstdio>
#include <cwchar>

#include "korvessa_version.h"

// Prints "NAME VERSION" and returns true when --version is the only argument.
template <typename Char>
bool PrintVersionIfAsked(int argc, Char** argv, const char* name) {
  static constexpr Char kOption[] = {'-', '-', 'v', 'e', 'r', 's', 'i', 'o', 'n', 0};
  if (argc != 2) return false;
  for (int i = 0; kOption[i] != 0 || argv[1][i] != 0; ++i) {
    if (argv[1][i] != kOption[i]) return false;
  }
  printf("%s %s\n", name, kKorvessaVersion);
  return true;
}
