#include "publisher_signature.h"

#include <bcrypt.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cctype>
#include <cstdio>
#include <utility>

#include "reached_by_own_path.h"

namespace {

// Hex of the SHA-256 of data, lower case; empty when the system cannot hash.
std::string Sha256Hex(const BYTE* data, DWORD size) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
    return std::string();
  }
  BYTE digest[32];
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
  ok = ok && BCryptHashData(hash, const_cast<BYTE*>(data), size, 0) == 0 &&
       BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
  if (hash != nullptr) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) return std::string();
  std::string hex;
  for (BYTE byte : digest) {
    char pair[3];
    snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

std::string KeyDigest(PCCERT_CONTEXT certificate) {
  BYTE* encoded = nullptr;
  DWORD size = 0;
  if (!CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO,
                           &certificate->pCertInfo->SubjectPublicKeyInfo, CRYPT_ENCODE_ALLOC_FLAG,
                           nullptr, &encoded, &size)) {
    return std::string();
  }
  const UniqueLocal<BYTE*> owned(encoded);
  return Sha256Hex(encoded, size);
}

// The signer's chain built again and judged by the code-signing policy: WinVerifyTrust alone
// is not enough on every system (some accept a signer whose root nobody trusts).
bool ChainIsTrusted(PCCERT_CONTEXT signer) {
  char codeSigning[] = szOID_PKIX_KP_CODE_SIGNING;
  LPSTR usages[] = {codeSigning};
  CERT_CHAIN_PARA chainPara = {};
  chainPara.cbSize = sizeof chainPara;
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(nullptr, signer, nullptr, signer->hCertStore, &chainPara,
                               CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL, nullptr, &chain)) {
    return false;
  }
  CERT_CHAIN_POLICY_PARA policyPara = {};
  policyPara.cbSize = sizeof policyPara;
  CERT_CHAIN_POLICY_STATUS status = {};
  status.cbSize = sizeof status;
  const bool trusted = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, chain,
                                                        &policyPara, &status) &&
                       status.dwError == 0 &&
                       chain->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR;
  CertFreeCertificateChain(chain);
  return trusted;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// The file is closed before its folder is let go: members go in reverse order.
CheckedFile::~CheckedFile() = default;

CheckedFile::CheckedFile(CheckedFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      path_(std::exchange(other.path_, std::wstring())),
      file_(std::move(other.file_)),
      trusted_(std::exchange(other.trusted_, false)) {}

CheckedFile& CheckedFile::operator=(CheckedFile&& other) noexcept {
  if (this != &other) {
    // The file before its folder, as when it is destroyed.
    file_.Reset();
    folder_ = std::move(other.folder_);
    path_ = std::exchange(other.path_, std::wstring());
    file_ = std::move(other.file_);
    trusted_ = std::exchange(other.trusted_, false);
  }
  return *this;
}

CheckedFile CheckPublisherSignature(const wchar_t* path, const std::string& keySha256) {
  CheckedFile checked;
  const std::wstring requested = path != nullptr ? path : L"";
  const size_t slash = requested.find_last_of(L"\\/");
  if (slash == std::wstring::npos || slash + 1 == requested.size()) return checked;
  checked.folder_ = HeldFolder(requested.substr(0, slash + 1));
  if (checked.folder_.Path().empty()) return checked;
  checked.path_ = checked.folder_.Path() + requested.substr(slash + 1);
  // Read sharing only: starting the program still works (the loader asks for read and execute
  // only), but nobody can write it, delete it, or rename it away and put another in its place.
  checked.file_.Reset(CreateFileW(checked.path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!checked.file_ || keySha256.size() != 64) return checked;
  // Not a link itself: the file opened is the one of that name in the held folder (an 8.3
  // alias spelled out), not one a link beside the program leads to.
  if (!ReachedByItsOwnPath(checked.file_.Get(), checked.path_.c_str())) return checked;

  WINTRUST_FILE_INFO fileInfo = {};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = checked.path_.c_str();
  fileInfo.hFile = checked.file_.Get();
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  // Judged from the signature's own certificates and the machine's stores: no certificate or
  // revocation list is fetched from the network (a check on the way to the first paint, or
  // before a crash report, must not wait on a slow or absent one); ChainIsTrusted likewise.
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL | WTD_REVOCATION_CHECK_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  // Wine's imagehlp, which WinVerifyTrust brings in, imports dbghelp by name, and Wine resolves
  // a DLL's imports beside the program whatever search the process restricted itself to: one
  // planted there would run. Loaded from System32 first, the name is bound to the system's.
  static const HMODULE systemDbgHelp =
      LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  (void)systemDbgHelp;
  bool trusted = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data) == 0;
  if (trusted) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer =
        provider != nullptr ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* certificate =
        signer != nullptr ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    trusted = certificate != nullptr && certificate->pCert != nullptr &&
              KeyDigest(certificate->pCert) == Lower(keySha256) &&
              ChainIsTrusted(certificate->pCert);
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  checked.trusted_ = trusted;
  return checked;
}
