// The Windows hardware readers, run for real (under Wine in the test suite), and the identifier
// they give the configuration loader.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "client_context.h"
#include "hardware_readers.h"
#include "temp_folder.h"

namespace {

constexpr wchar_t kNetworkClass[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";

// A network adapter entry in the registry, removed again at the end.
class AdapterEntry {
 public:
  AdapterEntry(const std::wstring& guid, DWORD type, const std::wstring& pnpInstanceId)
      : key_(std::wstring(kNetworkClass) + guid) {
    HKEY connection = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, (key_ + L"\\Connection").c_str(), 0, nullptr, 0, KEY_WRITE,
                    nullptr, &connection, nullptr);
    if (!connection) return;
    RegSetValueExW(connection, L"PnPInstanceId", 0, type,
                   reinterpret_cast<const BYTE*>(pnpInstanceId.c_str()),
                   static_cast<DWORD>((pnpInstanceId.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(connection);
  }
  ~AdapterEntry() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_.c_str()); }

 private:
  std::wstring key_;
};

TEST(IsPciAdapter, OnlyPciInstancesCount) {
  const AdapterEntry pci(L"{11111111-0000-0000-0000-000000000001}", REG_SZ,
                         L"PCI\\VEN_8086&DEV_100E\\3&1");
  const AdapterEntry expand(L"{11111111-0000-0000-0000-000000000002}", REG_EXPAND_SZ,
                            L"PCI\\VEN_10EC&DEV_8168\\4&2");
  const AdapterEntry usb(L"{11111111-0000-0000-0000-000000000003}", REG_SZ,
                         L"USB\\VID_0BDA&PID_8153\\0001");
  const AdapterEntry lower(L"{11111111-0000-0000-0000-000000000004}", REG_SZ, L"pci\\VEN_1");
  const AdapterEntry binary(L"{11111111-0000-0000-0000-000000000005}", REG_BINARY, L"PCI\\X");
  EXPECT_TRUE(IsPciAdapter("{11111111-0000-0000-0000-000000000001}"));
  EXPECT_TRUE(IsPciAdapter("{11111111-0000-0000-0000-000000000002}"));
  EXPECT_FALSE(IsPciAdapter("{11111111-0000-0000-0000-000000000003}"));
  EXPECT_FALSE(IsPciAdapter("{11111111-0000-0000-0000-000000000004}"));
  EXPECT_FALSE(IsPciAdapter("{11111111-0000-0000-0000-000000000005}"));
  EXPECT_FALSE(IsPciAdapter("{11111111-0000-0000-0000-0000000000ff}"));
  EXPECT_FALSE(IsPciAdapter(std::string(600, 'a').c_str()));
}

TEST(HardwareReaders, GiveTextsInTheirForms) {
  HardwareText entries[kMaxHardwareTexts];
  int count = kMaxHardwareTexts;
  EXPECT_EQ(ReadAdapterMacs(entries, &count), 1) << "the adapter list is readable";
  ASSERT_LE(count, kMaxHardwareTexts);
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(std::regex_match(entries[i], std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}")))
        << entries[i];
  }
  count = kMaxHardwareTexts;
  const int smbios = ReadSmbiosUuids(entries, &count);
  if (!smbios) {
    EXPECT_EQ(count, 0);
  }
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(std::regex_match(entries[i], std::regex("[0-9a-f]{32}"))) << entries[i];
  }
  RawSmbios raw;
  EXPECT_EQ(ReadRawSmbios(&raw), smbios == 1);
}

TEST(MachineIdentity, StaysWhenTheHardwareAnswersAndIsRemadeWhenItDoesNot) {
  MachineHardware machine;
  HardwareText entries[kMaxHardwareTexts];
  int macs = kMaxHardwareTexts, uuids = kMaxHardwareTexts;
  machine.ReadAdapterMacs(entries, &macs);
  machine.ReadSmbiosUuids(entries, &uuids);
  const bool hardwareAnswered = macs + uuids > 0;

  TempFolder folder;
  const std::wstring exe = folder.File(L"client.exe");
  const HardwareClientIdentity identity(machine);
  std::string ids[2];
  for (std::string& id : ids) {
    ClientContext context(exe.c_str());
    context.LoadConfiguration(identity);
    id = context.Uuid;
    EXPECT_TRUE(std::regex_match(id, std::regex("[A-Za-z0-9_-]{16}"))) << id;
  }
  if (hardwareAnswered) {
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_TRUE(identity.CheckClientId(ids[0].c_str()));
  } else {
    EXPECT_FALSE(identity.CheckClientId(ids[0].c_str()));
  }
  std::cout << "hardware texts: " << macs << " MAC, " << uuids << " SMBIOS UUID\n";
}

}  // namespace
