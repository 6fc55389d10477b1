// The Wine prefix of the test harness trusts the local test CA through the machine's ROOT store,
// where the client's certificate checks look.
#include <windows.h>

#include <wincrypt.h>

#include <gtest/gtest.h>

namespace {

bool StoreHoldsTestCa(DWORD location) {
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location | CERT_STORE_READONLY_FLAG, L"ROOT");
  if (!store) return false;
  PCCERT_CONTEXT found = CertFindCertificateInStore(
      store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W, L"Korvessa Local Test CA", nullptr);
  const bool held = found != nullptr;
  if (found) CertFreeCertificateContext(found);
  CertCloseStore(store, 0);
  return held;
}

TEST(TestPrefix, MachineRootStoreHoldsTheTestCa) {
  EXPECT_TRUE(StoreHoldsTestCa(CERT_SYSTEM_STORE_LOCAL_MACHINE));
}

TEST(TestPrefix, CertificateVariablesAreNotPassedToWindowsPrograms) {
  for (const wchar_t* name : {L"SSL_CERT_FILE", L"SSL_CERT_DIR", L"CURL_CA_BUNDLE"}) {
    EXPECT_EQ(GetEnvironmentVariableW(name, nullptr, 0), 0u) << name;
  }
}

}  // namespace
