#include <windows.h>

#include <shellapi.h>

#include "shell_launch.h"

namespace {

void RunThroughShell(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                     int show) {
  ShellExecuteW(nullptr, verb, file, parameters, nullptr, show);
}

ShellRunner& Runner() {
  static ShellRunner runner = RunThroughShell;
  return runner;
}

}  // namespace

void ShellOpen(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, int show) {
  Runner()(verb, file, parameters, show);
}

void SetShellRunner(ShellRunner runner) {
  Runner() = runner ? std::move(runner) : RunThroughShell;
}
