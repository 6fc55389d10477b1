#include "row_look.h"

#include <cstdio>

#include "control.h"
#include "progress.h"

namespace {

constexpr const wchar_t* kSwitchedControls[] = {L"GameStop",      L"GameSuspend",  L"LoadContinue",
                                                L"GameOperation", L"GameLoadFail", L"GameEndLoad",
                                                L"voiceStatusIng"};

struct Look {
  int status;
  bool shown[7];
};

constexpr Look kLooks[] = {
    {kRowDownloading, {true, true, false, false, false, false, true}},
    {kRowFinished, {false, false, false, true, false, true, false}},
    {kRowPaused, {false, false, true, false, false, false, true}},
    {kRowStopped, {false, false, false, false, true, false, false}},
};

}  // namespace

void ApplyRowLook(CControlUI* row, int status) {
  if (row == nullptr) return;
  for (const Look& look : kLooks) {
    if (look.status != status) continue;
    for (int i = 0; i < 7; ++i) {
      if (CControlUI* control = row->FindControl(kSwitchedControls[i])) {
        control->SetVisible(look.shown[i]);
      }
    }
    if (CControlUI* start = row->FindControl(L"GameStartLoad")) start->SetVisible(false);
    return;
  }
}

void ShowRowProgress(CProgressUI* bar, float percent) {
  if (bar == nullptr) return;
  bar->SetValue(static_cast<int>(percent));
  wchar_t text[32];
  swprintf(text, 32, L"(%0.2f%%)", static_cast<double>(percent));
  bar->SetText(text);
}
