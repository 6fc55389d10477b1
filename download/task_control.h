// The downloads behind the list's rows: start, pause, resume, stop and download again, the
// companion downloads every start brings, and the poll that shows each running download's
// progress on the window's poll timer. Everything runs on the main window's thread.
//
// A download never replaces a file the user had: that file goes to the Recycle Bin first.
// A row holds at most one live task; a task nobody holds any more is deleted in the engine,
// and no second task is started for a file whose task of this run is still under way or has
// finished, so however often the user starts, the engine's table does not fill and no two
// tasks write one file. A download that cannot run, or that the engine gives up, turns the
// row to its stopped look with the reason as its tooltip.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "catalogue.h"
#include "down_wrapper.h"
#include "download_activity.h"
#include "download_row.h"
#include "task_text.h"

class TaskControl {
 public:
  static constexpr UINT_PTR kPollTimerId = 1;
  static constexpr UINT kPollPeriodMs = 60;

  // timerWindow receives the poll timer's WM_TIMER and passes it to PollDownloads.
  TaskControl(DownEngine::CDownWrapper& engine, const Catalogue& catalogue, HWND timerWindow);
  TaskControl(const TaskControl&) = delete;
  TaskControl& operator=(const TaskControl&) = delete;

  // The folder new tasks save into, kept alive by the caller; changing its text changes the
  // folder of tasks created afterwards.
  void SetFolder(const wchar_t* folder) { folder_ = folder; }

  // Starts the first catalogue entry's packages of passive kinds (text, pictures, video, audio,
  // PDF) whose names are free.
  void StartCompanionDownloads();
  void StartItemDownload(DownloadRow& row);
  void PauseItem(DownloadRow& row);
  void ResumeItem(DownloadRow& row);
  void StopItem(DownloadRow& row);
  void RedownloadItem(DownloadRow& row);
  // One pass over rows in list order, for any timer message; on the poll timer's own tick the
  // timer is killed when no downloading row gave its progress.
  void PollDownloads(DownloadRow* const* rows, size_t count, UINT_PTR timerId);

  bool PollTimerArmed() const { return timerArmed_; }

  // What the rows' downloads do as a whole now; the downloads that ended are counted once.
  DownloadActivity TakeActivity(DownloadRow* const* rows, size_t count);

 private:
  struct HeldTask {
    std::wstring file;  // folder and file name, folded to lower case
    DownEngine::TaskHandle task;
    const DownloadRow* row;  // nullptr for a companion download
    std::wstring path;       // folder and file name as written
    std::wstring url;
    bool marked = false;  // finished and marked as from the web
  };

  std::wstring FileKey(const PackageItem& item) const;
  bool FileBusy(const std::wstring& file, const DownloadRow* owner);
  // Whether row's download may take name in the folder, making it free: never a name of the
  // client's own files; whatever else the user had there goes to the Recycle Bin.
  bool MayTakeName(const std::wstring& name, const DownloadRow& row, DownloadProblem* problem);
  // The row's held task, or nullptr.
  HeldTask* HeldOf(const DownloadRow& row);
  // Marks a finished download as from the web, once.
  void MarkFinished(HeldTask& held);
  // Marks the companions that finished; true while one still runs.
  bool PollCompanions();
  DownEngine::TaskHandle CreateAndStart(const PackageItem& item, const DownloadRow* owner,
                                        DownloadProblem* problem);
  void Release(DownloadRow& row);
  void Fail(DownloadRow& row, DownloadProblem problem, int engineError = 0);
  void Begin(DownloadRow& row, DownEngine::TaskHandle task);
  void ArmPollTimer();

  DownEngine::CDownWrapper& engine_;
  const Catalogue& catalogue_;
  HWND timerWindow_;
  const wchar_t* folder_ = L"";
  bool timerArmed_ = false;
  bool failed_ = false;  // a download failed since the user last acted on a row
  int ended_ = 0;        // finished or failed since the last TakeActivity
  TaskParam param_ = {};
  TaskInfo info_ = {};
  std::vector<HeldTask> held_;
};
