// DownloadList: the download page's list of packages, bound to the list "downloadlist" and the
// folder field "savePathGame" of a window's tree. It builds its rows from gameList.dat or from
// the catalogue, saves them back, keeps the download folder, carries out the row buttons'
// operations through the engine, and polls the running downloads on the window's timer. It owns
// the window's worker for slow steps (the Recycle Bin, the attachment check, Explorer and the
// browser), whose answers come back to the window's thread.
//
// The list does not destroy its rows (its layout says so): this object owns them and the
// packages they show. It may be destroyed before or after the window's paint manager.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <vector>

#include "catalogue.h"
#include "down_wrapper.h"
#include "download_folder.h"
#include "download_signals.h"
#include "list.h"
#include "my_download_list_layout.h"
#include "paint_manager.h"
#include "task_control.h"
#include "window_worker.h"

class DownloadList {
 public:
  static constexpr int kRowHeight = 45;

  // manager's window holds the list in its tree and receives the poll timer.
  DownloadList(CPaintManagerUI& manager, DownEngine::CDownWrapper& engine,
               const Catalogue& catalogue, int listedType);
  ~DownloadList();
  DownloadList(const DownloadList&) = delete;
  DownloadList& operator=(const DownloadList&) = delete;

  // Rows from the list file at path; none when it is missing or not JSON.
  void LoadDownloadList(const wchar_t* path);
  // Rows from the catalogue; does nothing when the list already has rows. An empty list says
  // again what its layout says.
  void FillListFromCatalogue();
  // An empty list says that the server is not answering yet and is being asked again.
  void ShowServerUnreachable();
  // Writes the list file at path, downloading and paused rows saved (and shown) as stopped.
  // False, with the earlier file untouched, when it could not be written.
  bool SaveDownloadList(const wchar_t* path);

  // The first download folder of the run, from the saved choice or the Downloads folder.
  void SetUpDownloadFolder(const wchar_t* saved, const wchar_t* configPath);
  // Lets the user pick the folder; the choice is shown, remembered in configPath and copied
  // into saved (the context's copy, kFolderUnits long). Nothing changes when the user cancels.
  void ChooseDownloadFolder(HWND owner, const wchar_t* configPath, wchar_t* saved);
  const wchar_t* Folder() const { return folder_; }

  // Pauses every downloading row, or continues every paused one, in list order, as their own
  // buttons would.
  void PauseAll();
  void ResumeAll();
  // The [download] settings of configPath handed to the engine: how many run at once and the
  // speed limit, which the control "btnSpeedLimit" shows.
  void UseDownloadSettings(const wchar_t* configPath);
  // The user's choice of speed limit (KB/s, 0 for none): applied at once, shown and kept in
  // configPath.
  void ChooseSpeedLimit(int kib, const wchar_t* configPath);
  int SpeedLimit() const { return speedLimitKiB_; }

  // Runs the operation of a row's button ("GameLoad" starts at once: the notice before the
  // first start is the window's). False when sender is not a row's button.
  bool OnRowButton(CControlUI* sender);
  // Every timer message of the window, before the window looks at the id.
  void PollDownloads(UINT_PTR timerId);
  // The client closes: no further download starts, and the worker gets up to ms to end what it
  // was given (a finished file's mark above all); its answers are in the rows afterwards. False
  // when a step was still running at the end.
  bool FinishSlowSteps(DWORD ms);
  WindowWorker& Worker() { return worker_; }

  // Where the taskbar button's progress and the keep-awake request go (the window's and the
  // system's unless a test records them).
  void SetSignalOutput(std::unique_ptr<SignalOutput> output);
  // The client ends: the system may sleep again and the taskbar button shows nothing.
  void EndSignals();

  TaskControl& Tasks() { return tasks_; }
  int GetCount() const { return static_cast<int>(rows_.size()); }
  MyDownloadListLayout* GetRow(int index) const;

 private:
  void AppendRow(PackageItem& item);
  void ShowActivity();

  const Catalogue& catalogue_;
  int listedType_;
  CListUI* list_;
  CControlUI* folderField_;
  CControlUI* speedButton_;
  DownEngine::CDownWrapper& engine_;
  int speedLimitKiB_ = 0;
  std::wstring layoutEmptyText_;
  wchar_t folder_[kFolderUnits] = {};
  WindowWorker worker_;  // before tasks_, whose answers it holds: it goes after them
  TaskControl tasks_;
  std::unique_ptr<DownloadSignals> signals_;
  std::deque<PackageItem> items_;  // stable addresses: rows refer to them
  std::vector<std::unique_ptr<CListContainerElementUI>> elements_;
  std::vector<MyDownloadListLayout*> rows_;
  std::vector<DownloadRow*> pollOrder_;  // the rows as the poll walks them
};
