// What the crash reporter tells support: the exception a minidump records, the reporter's
// argument, and the summary the user copies. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The exception of a minidump's exception stream and the dump's own time stamp.
struct DumpException {
  uint32_t code = 0;
  uint64_t address = 0;
  uint32_t writtenAt = 0;  // seconds since 1970, UTC
};

// False when bytes are not a minidump or hold no whole exception stream.
bool ReadDumpException(std::string_view bytes, DumpException* exception);

// The dump path from the reporter's argument "<configuration>,<dump path>": everything after the
// first comma, when it is an absolute path of a ".dmp" file; empty otherwise.
std::wstring DumpPathFromArgument(const std::wstring& argument);

struct CrashFacts {
  std::string version;  // the program's version
  std::string time;     // when it crashed, local time, "2026-12-16 19:40:12"
  bool hasException = false;
  DumpException exception;
  std::string dumpPath;  // UTF-8; empty when no dump was written
  std::string logPath;   // UTF-8; empty when there is no log
  std::vector<std::string> logTail;
};

// "2026-12-16 19:40:12" for seconds since 1970 in local time.
std::string LocalTimeText(uint32_t secondsSince1970);

// The text the user hands to support, lines ended by CR LF.
std::string FormatCrashSummary(const CrashFacts& facts);
