#include "single_instance.h"

#include <string>
#include <vector>

#include "handle_owners.h"
#include "window_messages.h"

namespace {

constexpr wchar_t kNamespace[] = L"KorvessaInstaller";

// Resolved at run time: Wine exports none of them but CreateBoundaryDescriptorW, and a missing
// import would keep the client from starting at all.
struct NamespaceCalls {
  decltype(&CreateBoundaryDescriptorW) createBoundary = nullptr;
  decltype(&DeleteBoundaryDescriptor) deleteBoundary = nullptr;
  decltype(&AddSIDToBoundaryDescriptor) addSid = nullptr;
  BOOL(WINAPI* addIntegrityLabel)(HANDLE*, PSID) = nullptr;
  decltype(&CreatePrivateNamespaceW) createNamespace = nullptr;
  decltype(&OpenPrivateNamespaceW) openNamespace = nullptr;
  decltype(&ClosePrivateNamespace) closeNamespace = nullptr;

  bool Complete() const {
    return createBoundary && deleteBoundary && addSid && addIntegrityLabel && createNamespace &&
           openNamespace && closeNamespace;
  }
};

template <typename Fn>
void Resolve(HMODULE kernel, const char* name, Fn* fn) {
  *fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

const NamespaceCalls& Calls() {
  static const NamespaceCalls calls = [] {
    NamespaceCalls found;
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    Resolve(kernel, "CreateBoundaryDescriptorW", &found.createBoundary);
    Resolve(kernel, "DeleteBoundaryDescriptor", &found.deleteBoundary);
    Resolve(kernel, "AddSIDToBoundaryDescriptor", &found.addSid);
    Resolve(kernel, "AddIntegrityLabelToBoundaryDescriptor", &found.addIntegrityLabel);
    Resolve(kernel, "CreatePrivateNamespaceW", &found.createNamespace);
    Resolve(kernel, "OpenPrivateNamespaceW", &found.openNamespace);
    Resolve(kernel, "ClosePrivateNamespace", &found.closeNamespace);
    return found;
  }();
  return calls;
}

// The user of this process's token.
std::vector<BYTE> TokenUserOf() {
  std::vector<BYTE> user;
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return user;
  DWORD size = 0;
  GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  user.resize(size);
  if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, user.data(), size, &size)) {
    user.clear();
  }
  return user;
}

// The namespace bounded to this user at high integrity, made or opened; nullptr when it could
// be neither.
HANDLE UsersPrivateNamespace(const NamespaceCalls& calls) {
  std::vector<BYTE> user = TokenUserOf();
  BYTE high[SECURITY_MAX_SID_SIZE];
  DWORD highSize = sizeof high;
  if (user.empty() || !CreateWellKnownSid(WinHighLabelSid, nullptr, high, &highSize)) {
    return nullptr;
  }
  HANDLE boundary = calls.createBoundary(kNamespace, 0);
  if (boundary == nullptr) return nullptr;
  HANDLE found = nullptr;
  if (calls.addSid(&boundary, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) &&
      calls.addIntegrityLabel(&boundary, high)) {
    found = calls.createNamespace(nullptr, boundary, kNamespace);
    if (found == nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
      found = calls.openNamespace(boundary, kNamespace);
    }
  }
  calls.deleteBoundary(boundary);
  return found;
}

}  // namespace

SingleInstance::SingleInstance(const wchar_t* name) {
  const NamespaceCalls& calls = Calls();
  std::wstring path;
  if (calls.Complete()) {
    namespace_ = UsersPrivateNamespace(calls);
    // Not made (this process is not elevated, or the system refused): the start goes on as the
    // only one rather than hand over to a mutex another program may have made.
    if (namespace_ == nullptr) {
      first_ = true;
      return;
    }
    path = std::wstring(kNamespace) + L"\\" + name;
  } else {
    path = std::wstring(L"Local\\") + name;
  }
  mutex_.Reset(CreateMutexW(nullptr, FALSE, path.c_str()));
  // A mutex made by an instance with other rights cannot be opened, but it is there all the same.
  first_ = mutex_ && GetLastError() != ERROR_ALREADY_EXISTS;
}

SingleInstance::~SingleInstance() {
  mutex_.Reset();
  if (namespace_ != nullptr) Calls().closeNamespace(namespace_, 0);
}

bool HandOverToRunningInstance(const wchar_t* windowClass, const wchar_t* title, DWORD waitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND running = FindWindowW(windowClass, title)) {
      PostMessageW(running, WM_BRING_TO_FRONT, 0, 0);
      return true;
    }
    if (GetTickCount() - start >= waitMs) return false;
    Sleep(50);
  }
}
