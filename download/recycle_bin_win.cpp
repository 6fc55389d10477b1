#include "recycle_bin.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <utility>
#include <vector>

namespace {

template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

// The shell deletes an item for good, without asking, where it cannot recycle it; the sink
// refuses every delete that would not go to the Recycle Bin. COM interfaces have no virtual
// destructor: this one lives on its caller's stack and is never deleted through one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class RecycleOnlySink final : public IFileOperationProgressSink {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IFileOperationProgressSink) {
      *out = static_cast<IFileOperationProgressSink*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the caller's stack for the one operation.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
    return (flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) ? S_OK : E_ABORT;
  }

  HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT,
                                           IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT,
                                        IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }
};
#pragma GCC diagnostic pop

constexpr DWORD kQuietRecycle = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;

// E_NOTIMPL where the system has no working file operation object (Wine's is a stub).
HRESULT RecycleThroughFileOperation(const std::wstring& path) {
  Released<IFileOperation> operation;
  HRESULT hr =
      CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&operation.p));
  if (FAILED(hr)) return E_NOTIMPL;
  if (operation.p->SetOperationFlags(kQuietRecycle) == E_NOTIMPL) return E_NOTIMPL;
  Released<IShellItem> item;
  hr = SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&item.p));
  if (FAILED(hr)) return hr;
  RecycleOnlySink sink;
  DWORD cookie = 0;
  if (FAILED(hr = operation.p->Advise(&sink, &cookie))) return hr;
  if (SUCCEEDED(hr = operation.p->DeleteItem(item.p, nullptr)))
    hr = operation.p->PerformOperations();
  BOOL aborted = FALSE;
  if (SUCCEEDED(hr) && SUCCEEDED(operation.p->GetAnyOperationsAborted(&aborted)) && aborted) {
    hr = E_ABORT;
  }
  operation.p->Unadvise(cookie);
  return hr;
}

// The older call recycles silently where the drive has a Recycle Bin, and deletes for good where
// it has none: it is only used on a drive that answers for its Recycle Bin.
bool RecycleThroughFileOperationCall(const std::wstring& path) {
  wchar_t root[MAX_PATH];
  if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH)) return false;
  SHQUERYRBINFO bin = {};
  bin.cbSize = sizeof bin;
  if (GetDriveTypeW(root) == DRIVE_REMOTE || FAILED(SHQueryRecycleBinW(root, &bin))) return false;
  std::vector<wchar_t> from(path.begin(), path.end());
  from.resize(from.size() + 2, L'\0');  // a list of names, ended by an empty one
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.data();
  operation.fFlags = static_cast<FILEOP_FLAGS>(kQuietRecycle);
  return SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}

bool RecycleHere(const std::wstring& path) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  HRESULT hr = RecycleThroughFileOperation(path);
  const bool recycled = hr == E_NOTIMPL ? RecycleThroughFileOperationCall(path) : SUCCEEDED(hr);
  if (SUCCEEDED(com)) CoUninitialize();
  return recycled && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

Recycler& InPlace() {
  static Recycler recycler = RecycleHere;
  return recycler;
}

}  // namespace

bool MoveToRecycleBin(const std::wstring& path) {
  return InPlace()(path);
}

void SetRecycler(Recycler recycler) {
  InPlace() = recycler ? std::move(recycler) : RecycleHere;
}
