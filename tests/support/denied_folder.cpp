/*
 * Turns a security descriptor string into an access list and writes it onto a folder, replacing
 * the list it had and shutting out what the parent would pass down.
 */
#include "denied_folder.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

bool DenyMakingFilesIn(const std::wstring& folder) {
  PSECURITY_DESCRIPTOR security = nullptr;
  // Everyone denied FILE_ADD_FILE and FILE_ADD_SUBDIRECTORY, allowed the rest; not inherited.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(D;;0x6;;;WD)(A;;FA;;;WD)",
                                                            SDDL_REVISION_1, &security, nullptr)) {
    return false;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL list = nullptr;
  const bool set =
      GetSecurityDescriptorDacl(security, &present, &list, &defaulted) &&
      SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, list, nullptr) == ERROR_SUCCESS;
  // list points into this descriptor's memory, so it is freed only after SetNamedSecurityInfoW has
  // read it.
  LocalFree(security);
  return set;
}
