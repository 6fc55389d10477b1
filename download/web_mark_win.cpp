/*
 * Records on a downloaded file that it came from the internet. Calls go through one replaceable
 * marker; the default enters a COM apartment, asks the attachment services, and writes the
 * Zone.Identifier stream itself when they are absent or report an error. The marker is a
 * process-wide variable read without a lock, so it is to be set while no marking runs.
 */
#include "web_mark.h"

#include <windows.h>

#include <shobjidl.h>

#include <utility>

#include "handle_owners.h"
#include "named_streams.h"
#include "utf8.h"

namespace {

std::wstring Bare(const std::wstring& url) {
  return WideFromUtf8(WithoutCredentials(Utf8FromWide(url)));
}

// The client's own identity towards the attachment services, which keep settings per client.
constexpr GUID kAttachmentClient = {
    0x6f1e0a52, 0x3c8b, 0x4d27, {0x9a, 0x51, 0x2b, 0x7e, 0xc4, 0x0d, 0x86, 0x13}};

// S_FALSE where the system has no attachment services (Wine has none).
HRESULT MarkThroughAttachmentServices(const std::wstring& path, const std::wstring& hostUrl,
                                      const std::wstring& referrerUrl) {
  IAttachmentExecute* services = nullptr;
  if (FAILED(CoCreateInstance(CLSID_AttachmentServices, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&services)))) {
    return S_FALSE;
  }
  // After a failed step the later ones are skipped, and its code still passes the Release below.
  HRESULT hr = services->SetClientGuid(kAttachmentClient);
  if (SUCCEEDED(hr)) hr = services->SetLocalPath(path.c_str());
  if (SUCCEEDED(hr)) hr = services->SetSource(Bare(hostUrl).c_str());
  if (SUCCEEDED(hr) && !referrerUrl.empty()) hr = services->SetReferrer(Bare(referrerUrl).c_str());
  if (SUCCEEDED(hr)) hr = services->Save();
  services->Release();
  // Other success codes become S_OK, so S_FALSE keeps its one meaning for MarkHere.
  return FAILED(hr) ? hr : S_OK;
}

bool WriteZoneStream(const std::wstring& path, const std::string& text) {
  // A volume without named streams has nothing to write, which counts as success.
  if (!HoldsNamedStreams(path)) return true;
  const UniqueHandle stream(CreateFileW((path + L":Zone.Identifier").c_str(), GENERIC_WRITE, 0,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!stream) return false;
  DWORD written = 0;
  return WriteFile(stream.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

bool MarkHere(const std::wstring& path, const std::wstring& hostUrl,
              const std::wstring& referrerUrl) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const HRESULT hr = MarkThroughAttachmentServices(path, hostUrl, referrerUrl);
  // S_FALSE (COM already initialised on this thread) also needs its balancing call;
  // RPC_E_CHANGED_MODE took no reference, so it must not release one.
  if (SUCCEEDED(com)) CoUninitialize();
  if (hr == S_OK) return true;
  return WriteZoneStream(path,
                         ZoneIdentifierText(Utf8FromWide(hostUrl), Utf8FromWide(referrerUrl)));
}

// Built on first use, so it is ready however early a caller comes.
WebMarker& InPlace() {
  static WebMarker marker = MarkHere;
  return marker;
}

}  // namespace

bool MarkAsFromTheWeb(const std::wstring& path, const std::wstring& hostUrl,
                      const std::wstring& referrerUrl) {
  return InPlace()(path, hostUrl, referrerUrl);
}

void SetWebMarker(WebMarker marker) {
  InPlace() = marker ? std::move(marker) : MarkHere;
}
