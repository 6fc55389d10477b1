// The crash reporter's window: the apology, where the crash record and the support log are, a
// button that opens their folder and one that copies the summary for support.
#pragma once

#include <string>

#include "window_impl_base.h"

struct ReporterShown {
  std::wstring dumpPath;  // empty when no dump was written
  std::wstring logPath;   // empty when there is no log
  std::wstring folder;    // what "打开所在文件夹" opens
  std::wstring summary;   // what "复制问题摘要" puts on the clipboard
};

class ErrorReporterWnd : public WindowImplBase {
 public:
  static constexpr wchar_t kClassName[] = L"KorvessaErrorReporter";
  explicit ErrorReporterWnd(ReporterShown shown) : shown_(std::move(shown)) {}

  void Notify(TNotifyUI& msg) override;

 protected:
  LPCWSTR GetWindowClassName() const override { return kClassName; }
  std::wstring GetSkinFolder() override { return L"skin"; }
  std::wstring GetSkinFile() override { return L"ErrorReporter.xml"; }
  void InitWindow() override;
  void OnFinalMessage(HWND) override { PostQuitMessage(0); }

 private:
  void CopySummary();

  ReporterShown shown_;
};
