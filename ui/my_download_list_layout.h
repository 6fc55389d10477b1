// MyDownloadListLayout: one row of the download list. It builds its own copy of the row layout
// "DownLoadList.xml" when it is attached to a window, shows the buttons of its package's
// status and the download's progress, lights up under the pointer, and tags its buttons with
// itself so that the window's click handler finds the row a button belongs to.
#pragma once

#include "container.h"
#include "download_row.h"
#include "progress.h"

class MyDownloadListLayout : public CContainerUI, public DownloadRow {
 public:
  explicit MyDownloadListLayout(PackageItem& item);

  // The row a button's tag names, or nullptr for a control that is not a row's button.
  static MyDownloadListLayout* FromButton(CControlUI* button);

  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  void DoInit() override;
  void DoEvent(TEventUI& event) override;

  void ApplyState(int status) override;
  void SetProgress(float percent) override;
  void SetNote(const std::wstring& text) override;

  // The bar, for tests and the poll's readers; nullptr when the layout did not load.
  CProgressUI* Progress() const { return progress_; }

 private:
  CControlUI* root_ = nullptr;
  CProgressUI* progress_ = nullptr;
};
