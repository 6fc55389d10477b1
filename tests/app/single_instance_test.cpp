// One instance per session, and the mutex that decides it out of reach of other programs.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "single_instance.h"

namespace {

std::wstring UniqueName(const wchar_t* what) {
  return std::wstring(L"KorvessaTest.") + what + L"." + std::to_wstring(GetCurrentProcessId());
}

TEST(SingleInstance, TheFirstTakesItAndTheNextFindsItTaken) {
  const std::wstring name = UniqueName(L"Pair");
  SingleInstance first(name.c_str());
  SingleInstance second(name.c_str());
  EXPECT_TRUE(first.IsFirst());
  EXPECT_FALSE(second.IsFirst());
  SingleInstance other(UniqueName(L"Other").c_str());
  EXPECT_TRUE(other.IsFirst());
}

// Another program of the session made the mutex's name first, as any program may in the
// session's namespace: with a private namespace the start is not stopped by it. Windows gives
// this process one where it runs elevated; Wine has none and no elevation, and the session's
// mutex serves there (shown by IsPrivate).
TEST(SingleInstance, AMutexOfTheNameInTheSessionDoesNotStopTheStart) {
  const std::wstring name = UniqueName(L"Squatted");
  HANDLE squatted = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
  ASSERT_NE(squatted, nullptr);
  SingleInstance instance(name.c_str());
  const bool underWine =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  if (underWine) {
    EXPECT_FALSE(instance.IsPrivate());
    EXPECT_FALSE(instance.IsFirst()) << "the session's mutex is what runs under Wine";
  } else {
    EXPECT_TRUE(instance.IsPrivate()) << "run the tests elevated";
    EXPECT_TRUE(instance.IsFirst());
  }
  CloseHandle(squatted);
}

}  // namespace
