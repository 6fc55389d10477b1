#include <windows.h>

#include <exdisp.h>
#include <servprov.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <memory>
#include <utility>

#include "handle_owners.h"
#include "shell_launch.h"

namespace {

template <typename T>
struct ComReleaser {
  void operator()(T* object) const { object->Release(); }
};
template <typename T>
using ComPtr = std::unique_ptr<T, ComReleaser<T>>;

template <typename T>
ComPtr<T> Owned(T* object) {
  return ComPtr<T>(object);
}

// COM for the length of one call, on threads that had none.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

// A VARIANT cleared when it goes: empty, a string, or a number.
class Variant {
 public:
  Variant() { VariantInit(&value_); }
  explicit Variant(const wchar_t* text) : Variant() {
    if (text) {
      V_VT(&value_) = VT_BSTR;
      V_BSTR(&value_) = SysAllocString(text);
    }
  }
  explicit Variant(int number) : Variant() {
    V_VT(&value_) = VT_I4;
    V_I4(&value_) = number;
  }
  ~Variant() { VariantClear(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  VARIANT* get() { return &value_; }

 private:
  VARIANT value_;
};

struct StringFreer {
  void operator()(BSTR text) const { SysFreeString(text); }
};

bool IsElevated() {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return false;
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  return GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

// The desktop's own shell, found through the shell windows, runs the program: it runs as the
// user the desktop belongs to, without our administrator rights.
ComPtr<IShellDispatch2> DesktopShell() {
  IShellWindows* rawWindows = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                              reinterpret_cast<void**>(&rawWindows))) ||
      !rawWindows) {
    return nullptr;
  }
  const auto windows = Owned(rawWindows);
  Variant location;
  Variant root;
  LONG window = 0;
  IDispatch* rawDesktop = nullptr;
  // S_FALSE and no object when there is no desktop window.
  if (windows->FindWindowSW(location.get(), root.get(), SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                            &rawDesktop) != S_OK ||
      !rawDesktop) {
    return nullptr;
  }
  const auto desktop = Owned(rawDesktop);
  IServiceProvider* rawProvider = nullptr;
  if (FAILED(
          desktop->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&rawProvider))) ||
      !rawProvider) {
    return nullptr;
  }
  const auto provider = Owned(rawProvider);
  IShellBrowser* rawBrowser = nullptr;
  if (FAILED(provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                    reinterpret_cast<void**>(&rawBrowser))) ||
      !rawBrowser) {
    return nullptr;
  }
  const auto browser = Owned(rawBrowser);
  IShellView* rawView = nullptr;
  if (FAILED(browser->QueryActiveShellView(&rawView)) || !rawView) return nullptr;
  const auto view = Owned(rawView);
  IDispatch* rawBackground = nullptr;
  if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch,
                                 reinterpret_cast<void**>(&rawBackground))) ||
      !rawBackground) {
    return nullptr;
  }
  const auto background = Owned(rawBackground);
  IShellFolderViewDual* rawFolderView = nullptr;
  if (FAILED(background->QueryInterface(IID_IShellFolderViewDual,
                                        reinterpret_cast<void**>(&rawFolderView))) ||
      !rawFolderView) {
    return nullptr;
  }
  const auto folderView = Owned(rawFolderView);
  IDispatch* rawApplication = nullptr;
  if (FAILED(folderView->get_Application(&rawApplication)) || !rawApplication) return nullptr;
  const auto application = Owned(rawApplication);
  IShellDispatch2* rawShell = nullptr;
  if (FAILED(
          application->QueryInterface(IID_IShellDispatch2, reinterpret_cast<void**>(&rawShell)))) {
    return nullptr;
  }
  return Owned(rawShell);
}

bool StartThroughDesktop(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                         int show) {
  ComScope com;
  const auto shell = DesktopShell();
  if (!shell) return false;
  std::unique_ptr<OLECHAR, StringFreer> name(SysAllocString(file));
  if (!name) return false;
  Variant arguments(parameters);
  Variant folder;
  Variant operation(verb);
  Variant window(show);
  return SUCCEEDED(shell->ShellExecute(name.get(), *arguments.get(), *folder.get(),
                                       *operation.get(), *window.get()));
}

bool StartHere(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, int show) {
  // ShellExecuteW reports success as a value above 32.
  return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, verb, file, parameters, nullptr, show)) >
         32;
}

bool StartThroughShell(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                       int show) {
  return StartAsDesktopUser(WindowsShellRoutes(), verb, file, parameters, show);
}

ShellRunner& Runner() {
  static ShellRunner runner = StartThroughShell;
  return runner;
}

}  // namespace

ShellRoutes WindowsShellRoutes() {
  return ShellRoutes{IsElevated, StartThroughDesktop, StartHere};
}

bool StartAsDesktopUser(const ShellRoutes& routes, const wchar_t* verb, const wchar_t* file,
                        const wchar_t* parameters, int show) {
  if (routes.isElevated()) return routes.throughDesktop(verb, file, parameters, show);
  return routes.here(verb, file, parameters, show);
}

bool ShellOpen(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, int show) {
  return Runner()(verb, file, parameters, show);
}

void SetShellRunner(ShellRunner runner) {
  Runner() = runner ? std::move(runner) : StartThroughShell;
}
