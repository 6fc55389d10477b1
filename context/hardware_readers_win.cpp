#include <windows.h>
#include <winsock2.h>

#include <iphlpapi.h>
#include <wbemidl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "handle_owners.h"
#include "hardware_readers.h"
#include "smbios_table.h"

namespace {

constexpr DWORD kQuerySelectedStats = 0x0017000E;   // IOCTL_NDIS_QUERY_SELECTED_STATS
constexpr DWORD kPermanentAddressOid = 0x01010101;  // OID_802_3_PERMANENT_ADDRESS
constexpr DWORD kRawSmbiosProvider = 0x52534D42;    // 'RSMB'

template <typename T>
struct ComReleaser {
  void operator()(T* object) const { object->Release(); }
};
template <typename T>
using ComPtr = std::unique_ptr<T, ComReleaser<T>>;

bool ReadPermanentAddress(const char* adapterName, unsigned char mac[6]) {
  char devicePath[513];
  const int length = snprintf(devicePath, sizeof devicePath, "\\\\.\\%s", adapterName);
  if (length < 0 || length >= static_cast<int>(sizeof devicePath)) return false;
  const UniqueHandle device(CreateFileA(devicePath, GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        0, nullptr));
  if (!device) return false;
  DWORD query[3] = {kPermanentAddressOid, 0, 0};
  unsigned char reply[512] = {};
  DWORD returned = 0;
  // The reply entry holds the OID and a length word before the address.
  if (!DeviceIoControl(device.Get(), kQuerySelectedStats, query, sizeof query, reply, sizeof reply,
                       &returned, nullptr)) {
    return false;
  }
  memcpy(mac, reply + 8, 6);
  return true;
}

bool ReadFirmwareTable(RawSmbios* out) {
  using GetTableFn = UINT(WINAPI*)(DWORD, DWORD, PVOID, DWORD);
  HMODULE kernel = GetModuleHandleA("Kernel32.dll");
  if (!kernel) kernel = LoadLibraryA("Kernel32.dll");
  if (!kernel) return false;
  auto getTable = reinterpret_cast<GetTableFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "GetSystemFirmwareTable")));
  if (!getTable) return false;
  const UINT size = getTable(kRawSmbiosProvider, 0, nullptr, 0);
  if (size == 0) return false;
  std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[size]);
  if (!data) return false;
  const UINT got = getTable(kRawSmbiosProvider, 0, data.get(), size);
  if (got == 0 || got > size) return false;
  out->data = std::move(data);
  out->size = got;
  return true;
}

bool ReadWmiTable(RawSmbios* out) {
  IWbemLocator* rawLocator = nullptr;
  HRESULT result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWbemLocator, reinterpret_cast<void**>(&rawLocator));
  if (result == CO_E_NOTINITIALIZED) {
    // Left initialised: this runs once at start-up on the main thread.
    CoInitialize(nullptr);
    result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                              reinterpret_cast<void**>(&rawLocator));
  }
  if (FAILED(result) || !rawLocator) return false;
  ComPtr<IWbemLocator> locator(rawLocator);

  BSTR nameSpace = SysAllocString(L"ROOT\\WMI");
  IWbemServices* rawServices = nullptr;
  result = locator->ConnectServer(nameSpace, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                  &rawServices);
  SysFreeString(nameSpace);
  if (FAILED(result) || !rawServices) return false;
  ComPtr<IWbemServices> services(rawServices);
  CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                    RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);

  BSTR className = SysAllocString(L"MSSMBios_RawSMBiosTables");
  IEnumWbemClassObject* rawEnumerator = nullptr;
  result = services->CreateInstanceEnum(className, 0, nullptr, &rawEnumerator);
  SysFreeString(className);
  if (FAILED(result) || !rawEnumerator) return false;
  ComPtr<IEnumWbemClassObject> enumerator(rawEnumerator);

  IWbemClassObject* rawObject = nullptr;
  ULONG returned = 0;
  if (enumerator->Next(WBEM_INFINITE, 1, &rawObject, &returned) != WBEM_S_NO_ERROR || !rawObject) {
    return false;
  }
  ComPtr<IWbemClassObject> object(rawObject);

  VARIANT value;
  VariantInit(&value);
  bool ok = false;
  if (SUCCEEDED(object->Get(L"SMBiosData", 0, &value, nullptr, nullptr)) &&
      value.vt == (VT_ARRAY | VT_UI1) && value.parray) {
    const LONG length = static_cast<LONG>(value.parray->rgsabound[0].cElements);
    void* bytes = nullptr;
    if (length > 0 && SUCCEEDED(SafeArrayAccessData(value.parray, &bytes))) {
      // The first 8 bytes stand for the header the firmware table provider would give.
      std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[length + 8]());
      if (data) {
        memcpy(data.get() + 8, bytes, length);
        out->data = std::move(data);
        out->size = static_cast<size_t>(length) + 8;
        ok = true;
      }
      SafeArrayUnaccessData(value.parray);
    }
  }
  VariantClear(&value);
  return ok;
}

}  // namespace

bool IsPciAdapter(const char* adapterName) {
  if (!adapterName || strlen(adapterName) > 512) return false;
  wchar_t path[600];
  const int length = swprintf(path, 600,
                              L"SYSTEM\\CurrentControlSet\\Control\\Network\\"
                              L"{4D36E972-E325-11CE-BFC1-08002BE10318}\\%hs\\Connection",
                              adapterName);
  if (length < 0) return false;
  UniqueKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) {
    return false;
  }
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key.Get(), L"PnPInstanceId", nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size < sizeof(wchar_t)) {
    return false;
  }
  std::vector<wchar_t> value(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key.Get(), L"PnPInstanceId", nullptr, &type,
                       reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS) {
    return false;
  }
  return wcsncmp(value.data(), L"PCI\\", 4) == 0;
}

int ReadAdapterMacs(HardwareText* entries, int* count) {
  const int capacity = *count;
  *count = 0;
  ULONG size = 0;
  if (GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST, nullptr, nullptr, &size) !=
      ERROR_BUFFER_OVERFLOW) {
    return 0;
  }
  std::vector<unsigned char> buffer(size, 0);
  auto* adapters = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
  if (GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST, nullptr, adapters, &size) !=
      ERROR_SUCCESS) {
    return 0;
  }
  for (auto* adapter = adapters; adapter && *count < capacity; adapter = adapter->Next) {
    unsigned char mac[6];
    if (!IsPciAdapter(adapter->AdapterName) || !ReadPermanentAddress(adapter->AdapterName, mac)) {
      continue;
    }
    FormatMacText(mac, entries[(*count)++]);
  }
  return 1;
}

bool ReadRawSmbios(RawSmbios* out) {
  return ReadFirmwareTable(out) || ReadWmiTable(out);
}

int ReadSmbiosUuids(HardwareText* entries, int* count) {
  const int capacity = *count;
  *count = 0;
  RawSmbios raw;
  if (!ReadRawSmbios(&raw)) return 0;
  *count = CollectSmbiosUuids(raw.data.get(), raw.size, entries, capacity);
  return 1;
}

int MachineHardware::ReadAdapterMacs(HardwareText* entries, int* count) const {
  return ::ReadAdapterMacs(entries, count);
}

int MachineHardware::ReadSmbiosUuids(HardwareText* entries, int* count) const {
  return ::ReadSmbiosUuids(entries, count);
}
