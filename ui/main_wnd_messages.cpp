// The main window's messages: creation, the close requests, the borderless frame dragged by its
// top band, a second start's request to come forward, the catalogue's arrival, the timers, and the
// first paint, which ends the start's timing.
#include <windowsx.h>

#include "main_wnd.h"
#include "start_up_timeline.h"
#include "support_log.h"
#include "window_impl_base.h"
#include "window_messages.h"

LRESULT CMainWnd::OnNcHitTest(LPARAM lParam) {
  return CaptionHitTest(m_pm, window_, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
}

bool CMainWnd::OnTimer(UINT_PTR id) {
  // Every tick, the kit's own included, first brings the download rows up to date.
  if (list_) list_->PollDownloads(id);
  if (id == TaskControl::kPollTimerId) return true;
  if (id == kInstallProgressTimerId) {
    StepInstallProgress();
    return true;
  }
  return false;
}

LRESULT CMainWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate();
    case WM_CLOSE:
    case WM_SAVE_AND_CLOSE:
      CloseMainWindow();
      return 0;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_NCLBUTTONDBLCLK:
      return 0;
    case WM_NCHITTEST:
      return OnNcHitTest(lParam);
    case WM_NCACTIVATE:
      if (IsIconic(window_)) break;
      return wParam == 0 ? TRUE : FALSE;
    case WM_TIMER:
      if (OnTimer(wParam)) return 0;
      break;
    case WM_BRING_TO_FRONT:
      BringToFront();
      return 0;
    case WM_CATALOGUE_READY:
      if (list_ && list_->GetCount() == 0) list_->FillListFromCatalogue();
      return 0;
    case WM_CATALOGUE_RETRYING:
      if (list_) list_->ShowServerUnreachable();
      return 0;
    default:
      break;
  }
  LRESULT result = 0;
  if (!m_pm.MessageHandler(message, wParam, lParam, result)) {
    result = CWindowWnd::HandleMessage(message, wParam, lParam);
  }
  if (message == WM_PAINT && MarkStartUp(StartUpStage::kFirstPaint)) {
    LogLine("start-up", DescribeStartUp());
  }
  return result;
}
