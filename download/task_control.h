// The downloads behind the list's rows: start, pause, resume, stop and download again, the
// companion downloads every start brings, and the poll that shows each running download's
// progress on the window's poll timer. Everything here runs on the main window's thread; what
// may take seconds on a real machine (making the folder, sending the user's file to the Recycle
// Bin, the attachment check of a finished file) runs on the window's worker, and its answer
// comes back to this thread.
//
// A download never replaces a file the user had: that file goes to the Recycle Bin first.
// A row holds at most one live task; a task nobody holds any more is deleted in the engine,
// and no second task is started for a file whose task of this run is being prepared, is still
// under way or has finished, so however often the user starts, the engine's table does not fill
// and no two tasks write one file. A download that cannot run, or that the engine gives up,
// turns the row to its stopped look with the reason as its tooltip.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "catalogue.h"
#include "down_wrapper.h"
#include "download_activity.h"
#include "download_row.h"
#include "task_text.h"
#include "window_worker.h"

class TaskControl {
 public:
  static constexpr UINT_PTR kPollTimerId = 1;
  static constexpr UINT kPollPeriodMs = 60;

  // timerWindow receives the poll timer's WM_TIMER and passes it to PollDownloads; worker
  // (made on this thread) takes the slow steps.
  TaskControl(DownEngine::CDownWrapper& engine, const Catalogue& catalogue, HWND timerWindow,
              WindowWorker& worker);
  TaskControl(const TaskControl&) = delete;
  TaskControl& operator=(const TaskControl&) = delete;

  // The folder tasks started afterwards save into, as it resolved when it was set up or chosen.
  void SetFolder(std::wstring folder) { folder_ = std::move(folder); }

  // Starts the first catalogue entry's packages of passive kinds (text, pictures, video, audio,
  // PDF) whose names are free.
  void StartCompanionDownloads();
  // A start shows at once as downloading, with kPreparingNote, while the worker prepares the
  // target; the task starts when the worker answers.
  void StartItemDownload(DownloadRow& row);
  void PauseItem(DownloadRow& row);
  // A row paused while its target was prepared has no task to continue: it is prepared again.
  void ResumeItem(DownloadRow& row);
  void StopItem(DownloadRow& row);
  void RedownloadItem(DownloadRow& row);
  // A stopped row whose partial data is still in the folder says how much a download again
  // continues from (read from the disk: for the rows of a new run, whose tasks are gone).
  void NoteResumable(DownloadRow& row);
  // One pass over rows in list order, for any timer message; on the poll timer's own tick the
  // timer is killed when no downloading row gave its progress. A finished download shows
  // kCheckingNote until the worker has marked it as from the web and taken its identity.
  void PollDownloads(DownloadRow* const* rows, size_t count, UINT_PTR timerId);
  // The client closes: targets still being prepared start no task any more.
  void StopStarting() { starting_ = false; }

  bool PollTimerArmed() const { return timerArmed_; }

  // What the rows' downloads do as a whole now; the downloads that ended are counted once.
  DownloadActivity TakeActivity(DownloadRow* const* rows, size_t count);

 private:
  // A claim on a file: a row's or a companion's, from the start's first click to the row's
  // release. Its number tells the worker's answers for it from stale ones.
  struct HeldTask {
    std::wstring file;            // folder and file name, as FileNameKey gives it
    DownEngine::TaskHandle task;  // nullptr while the target is being prepared
    DownloadRow* row;             // nullptr for a companion download
    std::wstring folder;          // as written when the download was asked for
    std::wstring name;
    std::wstring url;
    unsigned claim;
    bool marked = false;  // finished, and its mark is on the worker
  };

  std::wstring FileKey(const PackageItem& item) const;
  bool FileBusy(const std::wstring& file, const DownloadRow* owner);
  // The row's held task, or nullptr.
  HeldTask* HeldOf(const DownloadRow& row);
  HeldTask* HeldByClaim(unsigned claim);
  // Marks a finished download as from the web on the worker, once; a row then learns the
  // file's identity.
  void MarkFinished(HeldTask& held);
  void OnMarked(unsigned claim, const FileIdentity& identity);
  // Marks the companions that finished; true while one still runs.
  bool PollCompanions();
  // Checks what needs no disk, claims the file and has the worker prepare its target; false,
  // with the problem, when the download cannot run.
  bool Claim(const PackageItem& item, DownloadRow* owner, DownloadProblem* problem);
  // The worker's answer for a claim: the task starts, or the row shows why it cannot.
  void OnPrepared(unsigned claim, DownloadProblem problem, bool ready, const std::wstring& note);
  // The room the row's download needs on its drive, with every other row's under way.
  int64_t SpaceFor(const DownloadRow& row) const;
  void Release(DownloadRow& row);
  // note, when given, is the row's tooltip instead of the problem's own text.
  void Fail(DownloadRow& row, DownloadProblem problem, int engineError = 0,
            const std::wstring& note = std::wstring());
  void Begin(DownloadRow& row, DownEngine::TaskHandle task);
  void ArmPollTimer();

  DownEngine::CDownWrapper& engine_;
  const Catalogue& catalogue_;
  HWND timerWindow_;
  WindowWorker& worker_;
  unsigned claims_ = 0;
  bool starting_ = true;
  std::wstring folder_;
  bool timerArmed_ = false;
  bool failed_ = false;  // a download failed since the user last acted on a row
  int ended_ = 0;        // finished or failed since the last TakeActivity
  std::vector<EndedDownload> endedDownloads_;  // the rows among them
  TaskParam param_ = {};
  TaskInfo info_ = {};
  std::vector<HeldTask> held_;
};
