#include "rich_edit.h"

#include <algorithm>
#include <cstdlib>

#include "handle_owners.h"
#include "paint_manager.h"
#include "skin_resources.h"

namespace {

// The newest RichEdit class the system has: loaded once, kept for the life of the process. From
// System32 only: a copy of the library beside the program may have been planted there.
LPCWSTR LoadRichEditClass() {
  static LPCWSTR className = [] {
    if (LoadLibraryExW(L"msftedit.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) != nullptr) {
      return L"RICHEDIT50W";
    }
    if (LoadLibraryExW(L"riched20.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) != nullptr) {
      return L"RichEdit20W";
    }
    return L"EDIT";
  }();
  return className;
}

// Keyboard, selection and typing scroll the text without telling the parent: the bar looks
// again this often.
constexpr UINT kSyncTimer = 1;
constexpr UINT kSyncPeriod = 150;
constexpr int kWheelLines = 3;

}  // namespace

CRichEditUI::CRichEditUI() = default;
CRichEditUI::~CRichEditUI() = default;

LPCWSTR CRichEditUI::GetClass() const {
  return L"RichEdit";
}

void* CRichEditUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"RichEdit") == 0) return this;
  return CHostedControlUI::GetInterface(name);
}

LPCWSTR CRichEditUI::WindowClass() const {
  return LoadRichEditClass();
}

DWORD CRichEditUI::WindowStyle() const {
  return (multiline_ ? ES_MULTILINE : ES_AUTOHSCROLL) | (readOnly_ ? ES_READONLY : 0) |
         (autoVScroll_ ? ES_AUTOVSCROLL : 0);
}

int CRichEditUI::BarWidth() const {
  return bar_ ? bar_->EstimateSize(SIZE{}).cx : 0;
}

RECT CRichEditUI::ChildRect() const {
  RECT rc = CHostedControlUI::ChildRect();
  // The bar's place is kept even while it is hidden, so the text never wraps anew.
  rc.right -= BarWidth();
  if (rc.right < rc.left) rc.right = rc.left;
  return rc;
}

void CRichEditUI::OnWindowCreated() {
  uint32_t background = GetBkColor() != 0 ? GetBkColor() : 0xFFFFFFFF;
  SendMessageW(window_, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorRefOf(background)));
  ApplyCharFormat(true);
  if (bar_ && manager_ != nullptr) manager_->SetTimer(this, kSyncTimer, kSyncPeriod);
}

void CRichEditUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  CHostedControlUI::SetManager(manager, parent, init);
  if (bar_) bar_->SetManager(manager, this, false);
}

CControlUI* CRichEditUI::FindControlAt(POINT pt) {
  if (bar_ && bar_->IsVisible() && IsVisible() && PtInRect(&bar_->GetPos(), pt)) {
    return bar_.get();
  }
  return CHostedControlUI::FindControlAt(pt);
}

void CRichEditUI::SetPos(RECT rc) {
  CHostedControlUI::SetPos(rc);
  if (!bar_) return;
  RECT inner = CHostedControlUI::ChildRect();
  bar_->SetPos(RECT{inner.right - BarWidth(), inner.top, inner.right, inner.bottom});
  SyncScrollBar();
}

void CRichEditUI::DoPaint(Gdiplus::Graphics& g, const RECT& paint) {
  CHostedControlUI::DoPaint(g, paint);
  if (bar_ && bar_->IsVisible()) bar_->DoPaint(g, paint);
}

void CRichEditUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEvent::Timer && event.wParam == kSyncTimer) {
    SyncScrollBar();
    return;
  }
  if (event.Type == UIEvent::ScrollWheel && bar_) {
    int delta = static_cast<short>(HIWORD(event.wParam));
    int notches = std::max(1, std::abs(delta) / WHEEL_DELTA) * kWheelLines;
    for (int i = 0; i < notches; ++i) delta > 0 ? LineUp() : LineDown();
    return;
  }
  CHostedControlUI::DoEvent(event);
}

void CRichEditUI::SyncScrollBar() {
  if (!bar_ || window_ == nullptr) return;
  POINT scrolled = {0, 0};
  SendMessageW(window_, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scrolled));
  RECT client;
  GetClientRect(window_, &client);
  int view = client.bottom - client.top;
  // The text's height: where its last character sits, seen from the top of the text, and one
  // line for that character itself.
  int content = 0;
  long length = GetTextLength();
  if (length > 0) {
    POINTL last = {0, 0};
    SendMessageW(window_, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&last), length - 1);
    TEXTMETRICW metrics = {};
    const WindowDc dc(window_);
    HGDIOBJ previous =
        SelectObject(dc.Get(), SkinResources::Get().GetHFont(font_, manager_->GetDpi()));
    GetTextMetricsW(dc.Get(), &metrics);
    SelectObject(dc.Get(), previous);
    content = scrolled.y + last.y + metrics.tmHeight + metrics.tmExternalLeading;
  }
  int range = std::max(0, content - view);
  bool wasVisible = bar_->IsVisible();
  bar_->SetScrollRange(range, view);
  bar_->SetScrollPos(scrolled.y);
  bar_->SetVisible(range > 0);
  if (wasVisible != bar_->IsVisible() || range > 0) bar_->Invalidate();
}

void CRichEditUI::SetScrollPos(int pos) {
  if (window_ == nullptr) return;
  POINT target = {0, std::max(0, pos)};
  SendMessageW(window_, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&target));
  SyncScrollBar();
}

void CRichEditUI::Scroll(WPARAM how) {
  if (window_ == nullptr) return;
  SendMessageW(window_, EM_SCROLL, how, 0);
  SyncScrollBar();
}

void CRichEditUI::LineUp() {
  Scroll(SB_LINEUP);
}
void CRichEditUI::LineDown() {
  Scroll(SB_LINEDOWN);
}
void CRichEditUI::PageUp() {
  Scroll(SB_PAGEUP);
}
void CRichEditUI::PageDown() {
  Scroll(SB_PAGEDOWN);
}

void CRichEditUI::ApplyFont(HFONT font) {
  CHostedControlUI::ApplyFont(font);
  ApplyCharFormat(true);
}

void CRichEditUI::ApplyCharFormat(bool all) {
  if (window_ == nullptr || manager_ == nullptr) return;
  // A RichEdit ignores WM_SETFONT for text it already holds under some versions (and Wine):
  // set the character format itself, on the default first so new text gets it too.
  FontSpec fontSpec = SkinResources::Get().GetFontSpec(font_);
  CHARFORMAT2W format = {};
  format.cbSize = sizeof(format);
  format.dwMask = CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_BOLD | CFM_CHARSET;
  // Twips: a pixel at 96 dpi is 15; the control applies its own DPI.
  format.yHeight = fontSpec.size * 15;
  format.bCharSet = DEFAULT_CHARSET;
  format.crTextColor = ColorRefOf(CurrentTextColor());
  format.dwEffects = fontSpec.bold ? CFE_BOLD : 0;
  lstrcpynW(format.szFaceName, fontSpec.face.c_str(), LF_FACESIZE);
  SendMessageW(window_, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  if (all) SendMessageW(window_, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
}

void CRichEditUI::SetText(const std::wstring& text) {
  CHostedControlUI::SetText(text);
  ApplyCharFormat(true);
  SyncScrollBar();
}

void CRichEditUI::SetTextColor(uint32_t argb) {
  CLabelUI::SetTextColor(argb);
  ApplyCharFormat(true);
}

long CRichEditUI::GetTextLength() const {
  if (window_ == nullptr) return static_cast<long>(CLabelUI::GetText().size());
  GETTEXTLENGTHEX request = {GTL_NUMCHARS | GTL_PRECISE, 1200};
  return static_cast<long>(
      SendMessageW(window_, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&request), 0));
}

void CRichEditUI::SetSel(long start, long end) {
  if (window_ == nullptr) return;
  CHARRANGE range = {start, end};
  SendMessageW(window_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  SyncScrollBar();
}

bool CRichEditUI::SetSelectionCharFormat(CHARFORMAT2W& format) {
  if (window_ == nullptr) return false;
  return SendMessageW(window_, EM_SETCHARFORMAT, SCF_SELECTION,
                      reinterpret_cast<LPARAM>(&format)) != 0;
}

void CRichEditUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key = name;
  bool flag;
  if (key == L"readonly" && ui::ParseBool(value, &flag)) {
    readOnly_ = flag;
  } else if (key == L"vscroll" && ui::ParseBool(value, &flag)) {
    if (flag && !bar_) {
      bar_ = std::make_unique<CScrollBarUI>();
      bar_->SetOwner(this);
      bar_->SetVisible(false);
      bar_->SetManager(manager_, this, false);
    } else if (!flag) {
      bar_.reset();
    }
  } else if (key == L"autovscroll" && ui::ParseBool(value, &flag)) {
    autoVScroll_ = flag;
  } else {
    CHostedControlUI::SetAttribute(name, value);
  }
}
