// Adds a PEM certificate to the machine's ROOT store. The test harness runs it once in a new
// Wine prefix so that the client trusts the local vendor server the way Windows would.
//   import_root_ca.exe <certificate.pem>
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    fwprintf(stderr, L"usage: import_root_ca <certificate.pem>\n");
    return 2;
  }
  FILE* file = _wfopen(argv[1], L"rb");
  if (!file) {
    fwprintf(stderr, L"cannot open %ls\n", argv[1]);
    return 1;
  }
  std::string pem;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) pem.append(buffer, n);
  fclose(file);

  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                            nullptr)) {
    fwprintf(stderr, L"%ls is not a PEM certificate\n", argv[1]);
    return 1;
  }
  std::vector<BYTE> der(size);
  CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr,
                       nullptr);

  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
  if (!store) {
    fwprintf(stderr, L"cannot open the machine ROOT store\n");
    return 1;
  }
  const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(store, 0);
  if (!added) {
    fwprintf(stderr, L"the certificate was not added\n");
    return 1;
  }
  return 0;
}
