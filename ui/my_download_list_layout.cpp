#include "my_download_list_layout.h"

#include "dialog_builder.h"
#include "paint_manager.h"
#include "row_look.h"
#include "task_text.h"

namespace {

constexpr uint32_t kRowBackground = 0xFF0C0D0F;
constexpr uint32_t kHotRowBackground = 0xFF2D313C;

constexpr const wchar_t* kButtons[] = {L"GameStop",     L"GameLoad", L"GameSuspend",
                                       L"LoadContinue", L"LoadFail", L"GameOperation",
                                       L"GameFolder"};

}  // namespace

MyDownloadListLayout::MyDownloadListLayout(PackageItem& item) : DownloadRow(item) {}

MyDownloadListLayout* MyDownloadListLayout::FromButton(CControlUI* button) {
  if (button == nullptr || button->GetTag() == 0) return nullptr;
  auto* row = reinterpret_cast<CControlUI*>(button->GetTag());
  return static_cast<MyDownloadListLayout*>(row->GetInterface(L"DownLoadList"));
}

LPCWSTR MyDownloadListLayout::GetClass() const {
  return L"DownLoadList";
}

void* MyDownloadListLayout::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"DownLoadList") == 0) return this;
  return CContainerUI::GetInterface(name);
}

void MyDownloadListLayout::DoInit() {
  if (root_ != nullptr) return;
  root_ = CDialogBuilder().Create(L"DownLoadList.xml", manager_);
  if (root_ == nullptr) {
    RemoveAll();
    return;
  }
  Add(root_);
  progress_ =
      static_cast<CProgressUI*>(root_->FindControl(L"progress") != nullptr
                                    ? root_->FindControl(L"progress")->GetInterface(L"Progress")
                                    : nullptr);
  if (progress_ != nullptr) progress_->SetValue(0);
  for (const wchar_t* name : kButtons) {
    if (CControlUI* button = root_->FindControl(name)) {
      button->SetTag(reinterpret_cast<UINT_PTR>(static_cast<CControlUI*>(this)));
    }
  }
  const PackageItem& item = Item();
  if (CControlUI* label = root_->FindControl(L"GameName")) label->SetText(item.name);
  if (CControlUI* label = root_->FindControl(L"GameName1")) {
    label->SetText(item.extension == L".exe" ? L"[" + item.name + L"] 游戏安装包" : item.name);
  }
  // Before it starts, a row says how large its package is; a download's own notes follow.
  SetNote(DescribeSize(-1, item.sizeStr, item.size));
}

void MyDownloadListLayout::DoEvent(TEventUI& event) {
  if (root_ != nullptr) {
    if (event.Type == UIEvent::MouseEnter) {
      root_->SetBkColor(kHotRowBackground);
    } else if (event.Type == UIEvent::MouseLeave) {
      root_->SetBkColor(kRowBackground);
    } else if (event.Type == UIEvent::SetCursor) {
      ::SetCursor(LoadCursorW(nullptr, IDC_HAND));
      return;
    }
  }
  CContainerUI::DoEvent(event);
}

void MyDownloadListLayout::ApplyState(int status) {
  ApplyRowLook(root_, status);
}

void MyDownloadListLayout::SetProgress(float percent) {
  ShowRowProgress(progress_, percent);
}

void MyDownloadListLayout::SetNote(const std::wstring& text) {
  SetToolTip(text);
}
