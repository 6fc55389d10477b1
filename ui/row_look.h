// The looks of a download list row: which of its controls each status shows, and how its
// progress reads. Shared by the row control and the skin preview tool.
#pragma once

class CControlUI;
class CProgressUI;

enum RowStatus {
  kRowNotStarted = 0,
  kRowDownloading = 1,
  kRowFinished = 2,
  kRowPaused = 3,
  kRowStopped = 4
};

// Shows and hides the controls under row (found by name) for status 1 to 4; other values
// change nothing. "GameStartLoad" is hidden by all four.
void ApplyRowLook(CControlUI* row, int status);
// Sets bar to the whole part of percent and its text to "(12.34%)".
void ShowRowProgress(CProgressUI* bar, float percent);
