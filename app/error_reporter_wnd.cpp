#include "error_reporter_wnd.h"

#include <cstring>

#include "shell_launch.h"

void ErrorReporterWnd::InitWindow() {
  if (!shown_.dumpPath.empty()) {
    if (CControlUI* dump = m_pm.FindControl(L"dumpPath")) dump->SetText(shown_.dumpPath);
  }
  if (!shown_.logPath.empty()) {
    if (CControlUI* log = m_pm.FindControl(L"logPath")) log->SetText(shown_.logPath);
  }
  if (shown_.folder.empty()) {
    if (CControlUI* open = m_pm.FindControl(L"btnOpenFolder")) open->SetEnabled(false);
  }
}

void ErrorReporterWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == L"click" && msg.pSender != nullptr) {
    const std::wstring& name = msg.pSender->GetName();
    if (name == L"btnOpenFolder") {
      // Through the shell as the desktop's user: the reporter runs with the client's rights.
      ShellOpen(L"open", shown_.folder.c_str(), nullptr, SW_SHOWNORMAL);
      return;
    }
    if (name == L"btnCopySummary") {
      CopySummary();
      return;
    }
    if (name == L"btnClose" || name == L"closeBtn") {
      Close(IDCLOSE);
      return;
    }
  }
  WindowImplBase::Notify(msg);
}

void ErrorReporterWnd::CopySummary() {
  const size_t bytes = (shown_.summary.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) return;
  void* target = GlobalLock(memory);
  if (target == nullptr) {
    GlobalFree(memory);
    return;
  }
  std::memcpy(target, shown_.summary.c_str(), bytes);
  GlobalUnlock(memory);
  if (!OpenClipboard(window_)) {
    GlobalFree(memory);
    return;
  }
  EmptyClipboard();
  // The clipboard owns the memory once it took it.
  if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
  CloseClipboard();
}
