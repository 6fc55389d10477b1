#include "download_list.h"

#include <utility>

#include "catalogue_rows.h"
#include "download_settings.h"
#include "folder_rule.h"
#include "list_file.h"
#include "list_storage.h"

namespace {

constexpr wchar_t kServerUnreachableText[] = L"无法连接服务器，正在重试…";

CListUI* FindList(CPaintManagerUI& manager) {
  CControlUI* control = manager.FindControl(L"downloadlist");
  return control != nullptr ? static_cast<CListUI*>(control->GetInterface(L"List")) : nullptr;
}

}  // namespace

DownloadList::DownloadList(CPaintManagerUI& manager, DownEngine::CDownWrapper& engine,
                           const Catalogue& catalogue, int listedType)
    : catalogue_(catalogue),
      listedType_(listedType),
      list_(FindList(manager)),
      folderField_(manager.FindControl(L"savePathGame")),
      speedButton_(manager.FindControl(L"btnSpeedLimit")),
      engine_(engine),
      tasks_(engine, catalogue, manager.GetPaintWindow(), worker_),
      signals_(std::make_unique<DownloadSignals>(WindowsSignals(manager.GetPaintWindow()))) {
  if (list_ != nullptr) layoutEmptyText_ = list_->GetEmptyText();
}

DownloadList::~DownloadList() {
  // A row still in a list is in this one, which therefore still lives: take it out. The list
  // lets go of its rows when it is destroyed first.
  for (auto& element : elements_) {
    if (element->GetParent() != nullptr) list_->Remove(element.get());
  }
}

MyDownloadListLayout* DownloadList::GetRow(int index) const {
  return index >= 0 && index < GetCount() ? rows_[static_cast<size_t>(index)] : nullptr;
}

void DownloadList::AppendRow(PackageItem& item) {
  auto element = std::make_unique<CListContainerElementUI>();
  element->SetFixedHeight(kRowHeight);
  auto* row = new MyDownloadListLayout(item);
  element->Add(row);
  if (list_ != nullptr) list_->Add(element.get());
  elements_.push_back(std::move(element));
  rows_.push_back(row);
  pollOrder_.push_back(row);
}

void DownloadList::LoadDownloadList(const wchar_t* path) {
  std::string text;
  std::vector<PackageItem> items;
  if (!ReadSharedFile(path, &text) || !ParseDownloadList(text, &items)) return;
  for (PackageItem& read : items) {
    items_.push_back(std::move(read));
    PackageItem& item = items_.back();
    AppendRow(item);
    if (item.status == ITEM_FINISHED || item.status == ITEM_STOPPED) {
      rows_.back()->ApplyState(item.status);
    }
  }
}

void DownloadList::FillListFromCatalogue() {
  if (list_ != nullptr) list_->SetEmptyText(layoutEmptyText_);
  if (!rows_.empty()) return;
  const CatalogueEntries& entries = catalogue_.Entries();
  for (const PackageRef& ref : CatalogueRows(entries, listedType_, {})) {
    items_.push_back(entries[ref.entry].packages[ref.package]);
    AppendRow(items_.back());
  }
}

void DownloadList::ShowServerUnreachable() {
  if (list_ != nullptr && rows_.empty()) list_->SetEmptyText(kServerUnreachableText);
}

bool DownloadList::SaveDownloadList(const wchar_t* path) {
  std::vector<const PackageItem*> items;
  items.reserve(rows_.size());
  for (MyDownloadListLayout* row : rows_) {
    PackageItem& item = row->Item();
    const int saved = SavedStatus(item.status);
    if (saved != item.status) {
      item.status = saved;
      row->ApplyState(saved);
    }
    items.push_back(&item);
  }
  return ReplaceFileSafely(path, FormatDownloadList(items));
}

void DownloadList::SetUpDownloadFolder(const wchar_t* saved, const wchar_t* configPath) {
  InitialDownloadFolder(saved, configPath, folder_);
  if (folderField_ != nullptr) folderField_->SetText(folder_);
  tasks_.SetFolder(ResolvedUserFolder(folder_));
  for (MyDownloadListLayout* row : rows_) tasks_.NoteResumable(*row);
}

void DownloadList::ChooseDownloadFolder(HWND owner, const wchar_t* configPath, wchar_t* saved) {
  wchar_t chosen[kFolderUnits];
  if (!BrowseForDownloadFolder(owner, chosen)) return;
  // A share, the Windows folder or a choice without a path in the file system: the Downloads
  // folder, as when nothing was chosen, and nothing is remembered.
  if (!IsAllowedUserFolder(chosen)) {
    SetUpDownloadFolder(nullptr, nullptr);
    return;
  }
  if (folderField_ != nullptr) folderField_->SetText(chosen);
  RememberDownloadFolder(configPath, chosen);
  if (saved != nullptr) wcscpy(saved, chosen);
  wcscpy(folder_, chosen);
  tasks_.SetFolder(ResolvedUserFolder(folder_));
}

void DownloadList::PauseAll() {
  for (MyDownloadListLayout* row : rows_) {
    if (row->Item().status == ITEM_DOWNLOADING) tasks_.PauseItem(*row);
  }
  ShowActivity();
}

void DownloadList::ResumeAll() {
  for (MyDownloadListLayout* row : rows_) {
    if (row->Item().status == ITEM_PAUSED) tasks_.ResumeItem(*row);
  }
  ShowActivity();
}

void DownloadList::UseDownloadSettings(const wchar_t* configPath) {
  const DownloadSettings settings = LoadDownloadSettings(configPath);
  engine_.SetMaxRunningTasks(settings.maxRunning);
  speedLimitKiB_ = settings.speedLimitKiB;
  engine_.SetSpeedLimit(speedLimitKiB_);
  if (speedButton_ != nullptr) speedButton_->SetText(L"限速：" + SpeedLimitText(speedLimitKiB_));
}

void DownloadList::ChooseSpeedLimit(int kib, const wchar_t* configPath) {
  speedLimitKiB_ = kib;
  engine_.SetSpeedLimit(kib);
  RememberSpeedLimit(configPath, kib);
  if (speedButton_ != nullptr) speedButton_->SetText(L"限速：" + SpeedLimitText(kib));
}

bool DownloadList::OnRowButton(CControlUI* sender) {
  MyDownloadListLayout* row = MyDownloadListLayout::FromButton(sender);
  if (row == nullptr) return false;
  const std::wstring& name = sender->GetName();
  if (name == L"GameLoad") {
    tasks_.StartItemDownload(*row);
  } else if (name == L"GameSuspend") {
    tasks_.PauseItem(*row);
  } else if (name == L"GameStop") {
    tasks_.StopItem(*row);
  } else if (name == L"LoadContinue") {
    tasks_.ResumeItem(*row);
  } else if (name == L"LoadFail" || name == L"GameOperation") {
    tasks_.RedownloadItem(*row);
  } else if (name == L"GameFolder") {
    worker_.Post([folder = std::wstring(folder_), item = row->Item()]() -> WindowWorker::Answer {
      OpenItemLocation(folder.c_str(), item);
      return nullptr;
    });
  } else {
    return false;
  }
  ShowActivity();
  return true;
}

void DownloadList::PollDownloads(UINT_PTR timerId) {
  tasks_.PollDownloads(pollOrder_.data(), pollOrder_.size(), timerId);
  ShowActivity();
}

bool DownloadList::FinishSlowSteps(DWORD ms) {
  tasks_.StopStarting();
  return worker_.Finish(ms);
}

void DownloadList::ShowActivity() {
  signals_->Show(tasks_.TakeActivity(pollOrder_.data(), pollOrder_.size()));
}

void DownloadList::SetSignalOutput(std::unique_ptr<SignalOutput> output) {
  signals_ = std::make_unique<DownloadSignals>(std::move(output));
}

void DownloadList::EndSignals() {
  signals_->End();
}
