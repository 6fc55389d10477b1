// Where a package may come from: https with a host, plain http only where the build allows it.
#include "package_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(PackageAddress, HttpsWithAHostOnlyUnlessHttpIsAllowed) {
  const struct {
    std::wstring url;
    bool allowed;          // by default
    bool allowedWithHttp;  // in a build that allows http
  } cases[] = {
      {L"https://mirror.example/files/a.exe", true, true},
      {L"HTTPS://mirror.example/a.exe", true, true},
      {L"hTtPs://127.0.0.1:8443/files/a.zip", true, true},
      {L"https://user@mirror.example/a.exe", true, true},
      {L"https://[::1]:8443/a.exe", true, true},
      {L"https://镜像.example/经典.exe", true, true},
      {L"http://mirror.example/a.exe", false, true},
      {L"HTTP://mirror.example/a.exe", false, true},
      // Other schemes, and what only looks like a scheme.
      {L"ftp://mirror.example/a.exe", false, false},
      {L"file:///C:/Windows/System32/calc.exe", false, false},
      {L"\\\\server\\share\\a.exe", false, false},
      {L"C:\\Users\\Public\\a.exe", false, false},
      {L"/files/a.exe", false, false},
      {L"mirror.example/a.exe", false, false},
      {L" https://mirror.example/a.exe", false, false},
      {L"https:mirror.example/a.exe", false, false},
      {L"https:/mirror.example/a.exe", false, false},
      {L"https:\\\\mirror.example\\a.exe", false, false},
      {L"httpss://mirror.example/a.exe", false, false},
      {L"x-https://mirror.example/a.exe", false, false},
      {L"http://x/?u=https://mirror.example/a.exe", false, true},
      // No host.
      {L"https://", false, false},
      {L"https:///a.exe", false, false},
      {L"https://?a.exe", false, false},
      {L"https://#a", false, false},
      {L"https://:443/a.exe", false, false},
      {L"https://user@/a.exe", false, false},
      {L"https://[]/a.exe", false, false},
      {L"http://", false, false},
      {L"http:///a.exe", false, false},
      {L"", false, false},
      // Control characters, wherever they stand.
      {L"https://mirror.example/a.exe\0https://evil.example/x.exe"s, false, false},
      {L"https://mirror.example/a.exe\r\nHost: evil.example", false, false},
      {L"https://mirror.example/a\t.exe", false, false},
      {L"https://mirror.example/a\x7f.exe", false, false},
      {L"\x01https://mirror.example/a.exe", false, false},
      {L"http://mirror.example/a.exe\n", false, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (wchar_t ch : c.url) shown += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?';
    EXPECT_EQ(IsAllowedPackageAddress(c.url, false), c.allowed) << shown;
    EXPECT_EQ(IsAllowedPackageAddress(c.url, true), c.allowedWithHttp) << shown;
  }
}

}  // namespace
