// The way a program or page is started: as the desktop's user when the client is elevated.
#include "shell_launch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace {

std::string Call(const char* route, const wchar_t* verb, const wchar_t* file,
                 const wchar_t* parameters, int show) {
  return std::string(route) + " " + Narrow(verb) + "|" + Narrow(file) + "|" +
         (parameters ? Narrow(parameters) : "(none)") + "|" + std::to_string(show);
}

TEST(StartAsDesktopUser, ElevatedGoesThroughTheDesktopShellFirst) {
  const struct {
    const char* what;
    bool elevated;
    bool desktopAnswers;
    std::vector<std::string> calls;
  } cases[] = {
      {"elevated: the desktop's shell starts it",
       true,
       true,
       {"desktop open|C:\\a b\\x.exe|/select,\"C:\\a b\\y.rar\"|5"}},
      {"elevated, no desktop shell answers: nothing runs as administrator",
       true,
       false,
       {"desktop open|C:\\a b\\x.exe|/select,\"C:\\a b\\y.rar\"|5"}},
      {"not elevated: started here, the desktop is not asked",
       false,
       true,
       {"here open|C:\\a b\\x.exe|/select,\"C:\\a b\\y.rar\"|5"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> calls;
    const ShellRoutes routes{
        [&] { return c.elevated; },
        [&](const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, int show) {
          calls.push_back(Call("desktop", verb, file, parameters, show));
          return c.desktopAnswers;
        },
        [&](const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, int show) {
          calls.push_back(Call("here", verb, file, parameters, show));
          return true;
        }};
    const bool started =
        StartAsDesktopUser(routes, L"open", L"C:\\a b\\x.exe", L"/select,\"C:\\a b\\y.rar\"", 5);
    EXPECT_EQ(calls, c.calls) << c.what;
    EXPECT_EQ(started, !c.elevated || c.desktopAnswers) << c.what;
  }
}

// A copy of the stub program that records its arguments beside itself.
struct StartedProgram {
  TempFolder folder;
  std::wstring path = folder.File(L"program.exe");
  std::wstring record = folder.File(L"updater_record.txt");

  StartedProgram() {
    CopyFileW((ProgramFolder() + L"updater_stub.exe").c_str(), path.c_str(), FALSE);
  }

  // The arguments it recorded (after its current folder), or nothing when it did not run.
  std::vector<std::string> Arguments(DWORD waitMs) const {
    const DWORD giveUpAt = GetTickCount() + waitMs;
    while (!FileExists(record) && GetTickCount() < giveUpAt) Sleep(20);
    std::vector<std::string> lines;
    const std::string text = ReadFileBytes(record);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }
};

TEST(ShellOpen, StartsTheProgram) {
  // Wine runs every program elevated and its desktop answers, so the plain start in this
  // process is shown on its own, as for a client that is not elevated.
  ShellRoutes unelevated = WindowsShellRoutes();
  unelevated.isElevated = [] { return false; };
  const struct {
    const char* what;
    std::function<bool(const wchar_t*, const wchar_t*, const wchar_t*, int)> start;
  } ways[] = {
      {"ShellOpen", ShellOpen},
      {"here, when not elevated",
       [&](const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, int show) {
         return StartAsDesktopUser(unelevated, verb, file, parameters, show);
       }},
  };
  for (const auto& way : ways) {
    StartedProgram program;
    EXPECT_TRUE(way.start(L"open", program.path.c_str(), L"\"one argument\" two", SW_HIDE))
        << way.what;
    EXPECT_EQ(program.Arguments(15000), (std::vector<std::string>{"one argument", "two"}))
        << way.what;
  }
  // Elevated with no desktop shell to ask: nothing starts with the client's rights.
  ShellRoutes noDesktop = WindowsShellRoutes();
  noDesktop.isElevated = [] { return true; };
  noDesktop.throughDesktop = [](const wchar_t*, const wchar_t*, const wchar_t*, int) {
    return false;
  };
  StartedProgram program;
  EXPECT_FALSE(StartAsDesktopUser(noDesktop, L"open", program.path.c_str(), L"x", SW_HIDE));
  EXPECT_TRUE(program.Arguments(2000).empty());
}

// Whatever the desktop's shell does, it says so truthfully: an answer of false with the program
// started anyway would start it twice, once more with our rights.
TEST(ShellOpen, DesktopShellStartsTheProgramExactlyWhenItAnswers) {
  StartedProgram program;
  const bool answered = WindowsShellRoutes().throughDesktop(L"open", program.path.c_str(),
                                                            L"\"one argument\"", SW_HIDE);
  const auto arguments = program.Arguments(answered ? 15000 : 2000);
  if (answered) {
    EXPECT_EQ(arguments, std::vector<std::string>{"one argument"});
  } else {
    EXPECT_TRUE(arguments.empty());
  }
  RecordProperty("desktopShellAnswered", answered ? "yes" : "no");
}

}  // namespace
