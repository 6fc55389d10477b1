// The Windows sources of the client identifier's hardware texts.
#pragma once

#include <cstddef>
#include <memory>

#include "client_id.h"

// Permanent MAC addresses of the PCI network adapters, asked of each adapter's driver (NDIS),
// in the order the adapter list gives. 1 when the list could be read, else 0 with *count 0.
int ReadAdapterMacs(HardwareText* entries, int* count);

// System UUIDs of the SMBIOS System Information structures. 1 when a raw SMBIOS block could be
// obtained, else 0 with *count 0.
int ReadSmbiosUuids(HardwareText* entries, int* count);

// True when the adapter (its GUID text) was installed from a PCI device: its PnPInstanceId in
// the network class key begins with "PCI\". USB, virtual and software adapters give false.
bool IsPciAdapter(const char* adapterName);

// The raw SMBIOS block from the firmware table provider, else through WMI
// (MSSMBios_RawSMBiosTables), with its 8-byte header first. Null when neither answers.
struct RawSmbios {
  std::unique_ptr<unsigned char[]> data;
  size_t size = 0;
};
bool ReadRawSmbios(RawSmbios* out);

// The machine's hardware texts through the readers above.
class MachineHardware : public HardwareTexts {
 public:
  int ReadAdapterMacs(HardwareText* entries, int* count) const override;
  int ReadSmbiosUuids(HardwareText* entries, int* count) const override;
};
