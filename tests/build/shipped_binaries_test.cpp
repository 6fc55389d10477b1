// What a user and the shell see of the binaries we ship: the client's icon and manifest, the
// version information of both, and their signatures by the pinned publisher.
#include <windows.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <set>
#include <string>

#include "deployment_settings.h"
#include "korvessa_version.h"
#include "publisher_signature.h"
#include "temp_folder.h"

namespace {

// unique_ptr never calls its deleter on a null pointer, so a failed load is simply an empty
// Module, which the ASSERT_TRUE after each LoadAsData catches.
struct ModuleCloser {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser>;

// Maps the file for its resources alone: no entry point runs and no imports are resolved, so the
// handle serves resource lookups and not calls into the module.
Module LoadAsData(const std::wstring& path) {
  return Module(LoadLibraryExW(path.c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

// Copies the bytes out, since the locked pointer is good only while the module stays loaded. A
// resource that can't be found or loaded comes back as an empty string.
std::string Resource(HMODULE module, LPCWSTR type, int id) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (found == nullptr) return std::string();
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  return bytes != nullptr
             ? std::string(static_cast<const char*>(bytes), SizeofResource(module, found))
             : std::string();
}

#pragma pack(push, 2)
// Laid over the raw resource bytes, so its size must be exactly 14. Without the 2-byte packing the
// DWORD would pad it to 16, and every entry after the first would be read from the wrong place.
struct IconGroupEntry {
  BYTE width;  // 0 stands for 256
  BYTE height;
  BYTE colors;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytes;
  // The RT_ICON resource holding this entry's image.
  WORD id;
};
#pragma pack(pop)

TEST(ShippedBinaries, ClientIconHoldsEverySizeTheShellUses) {
  Module client = LoadAsData(ProgramFolder() + L"Korvessa.exe");
  ASSERT_TRUE(client);
  const std::string group = Resource(client.get(), RT_GROUP_ICON, 1);
  // The header is three WORDs, with the count in the last, at offset 4.
  ASSERT_GE(group.size(), 6u);
  const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  // An exact match keeps the loop's reads inside the string: six entries take 6 + 6 * 14 = 90
  // bytes.
  ASSERT_EQ(group.size(), 6 + count * sizeof(IconGroupEntry));
  std::set<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    const auto* entry = reinterpret_cast<const IconGroupEntry*>(group.data() + 6) + i;
    const int width = entry->width == 0 ? 256 : entry->width;
    EXPECT_EQ(entry->width, entry->height);
    EXPECT_EQ(entry->bitCount, 32) << width;
    EXPECT_FALSE(Resource(client.get(), RT_ICON, entry->id).empty()) << width;
    sizes.insert(width);
  }
  // Comparing whole sets fails on an extra size as well as on a missing one.
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 256}));
}

// A failed ASSERT here leaves only this function, so the caller still goes on to its next file.
void ExpectManifest(const wchar_t* file) {
  Module binary = LoadAsData(ProgramFolder() + file);
  ASSERT_TRUE(binary);
  const std::string text = Resource(binary.get(), RT_MANIFEST, 1);
  pugi::xml_document manifest;
  ASSERT_TRUE(manifest.load_buffer(text.data(), text.size())) << text;
  // Gives the node only if the query matches exactly once. None or several give an empty node,
  // whose attributes and text read as "", so the comparison fails without a crash.
  auto only = [&manifest](const char* query) {
    return manifest.select_nodes(query).size() == 1 ? manifest.select_node(query).node()
                                                    : pugi::xml_node();
  };
  EXPECT_STREQ(only("/assembly/assemblyIdentity").attribute("version").value(), kKorvessaVersion);
  EXPECT_STREQ(only("//requestedExecutionLevel").attribute("level").value(), "asInvoker");
  // Windows takes the first entry it knows from this list; systems too old for the element read
  // dpiAware instead.
  EXPECT_STREQ(only("//dpiAwareness").text().get(), "PerMonitorV2, PerMonitor");
  EXPECT_STREQ(only("//dpiAware").text().get(), "true/pm");
  EXPECT_STREQ(only("//dependentAssembly/assemblyIdentity").attribute("name").value(),
               "Microsoft.Windows.Common-Controls");
  EXPECT_STREQ(only("//dependentAssembly/assemblyIdentity").attribute("version").value(),
               "6.0.0.0");
  // Windows 10 and 11.
  EXPECT_TRUE(
      manifest.select_node("//supportedOS[@Id='{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}']").node());
  EXPECT_FALSE(manifest.select_node("//longPathAware").node())
      << "the client keeps paths in MAX_PATH buffers";
}

// The client's and the reporter's: both run unvirtualised, unelevated by their manifest, and
// scaled per monitor.
TEST(ShippedBinaries, Manifests) {
  for (const wchar_t* file : {L"Korvessa.exe", L"ErrorReporter.exe"}) {
    SCOPED_TRACE(Narrow(file));
    ExpectManifest(file);
  }
}

// Looks in one string table only, that of the language and code page in the query; a string kept
// under another reads as empty.
std::wstring VersionString(const std::string& block, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
  // A zero length has to leave here, or the unsigned length - 1 below would wrap round.
  if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) ||
      length == 0) {
    return std::wstring();
  }
  // The length counts the closing null, so "Korvessa" is reported as 9 and copied as 8. The value
  // points into the block, hence the copy.
  return std::wstring(value, length - 1);
}

TEST(ShippedBinaries, VersionInformationAndSignature) {
  const struct {
    const wchar_t* file;
    const wchar_t* description;
  } binaries[] = {{L"Korvessa.exe", L"Korvessa安装"},
                  {L"ErrorReporter.exe", L"Korvessa安装 问题报告"},
                  {L"xldl.dll", L"Korvessa下载引擎"}};
  for (const auto& binary : binaries) {
    const std::wstring path = ProgramFolder() + binary.file;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u) << Narrow(binary.file);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointer returned leads into block, which must stay alive and unchanged while fixed is
    // used.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    char numbers[64];
    // Each DWORD packs two parts, the higher first: 0x00010002 and 0x00030004 print as 1.2.3.4.
    snprintf(numbers, sizeof numbers, "%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS),
             LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
             LOWORD(fixed->dwFileVersionLS));
    EXPECT_STREQ(numbers, kKorvessaVersion) << Narrow(binary.file);
    // With the file version already matched to kKorvessaVersion, equality here ties the product
    // version to it too.
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    const std::wstring version = Widen(kKorvessaVersion);
    EXPECT_EQ(VersionString(block, L"FileVersion"), version);
    EXPECT_EQ(VersionString(block, L"ProductVersion"), version);
    EXPECT_EQ(VersionString(block, L"ProductName"), L"Korvessa安装");
    EXPECT_EQ(VersionString(block, L"FileDescription"), binary.description);
    EXPECT_EQ(VersionString(block, L"OriginalFilename"), binary.file);
    EXPECT_EQ(VersionString(block, L"CompanyName"), L"Korvessa");
    EXPECT_NE(VersionString(block, L"LegalCopyright").find(L"Korvessa"), std::wstring::npos);

    EXPECT_TRUE(CheckPublisherSignature(path.c_str(), kUpdaterPublisherKeySha256))
        << Narrow(binary.file) << " is signed by the publisher the update check pins";
  }
}

}  // namespace
