#include "rich_edit.h"

#include "paint_manager.h"
#include "skin_resources.h"

namespace {

// The newest RichEdit class the system has: loaded once, kept for the life of the process.
LPCWSTR LoadRichEditClass() {
  static LPCWSTR className = [] {
    if (LoadLibraryW(L"msftedit.dll") != nullptr) return L"RICHEDIT50W";
    if (LoadLibraryW(L"riched20.dll") != nullptr) return L"RichEdit20W";
    return L"EDIT";
  }();
  return className;
}

}  // namespace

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
         (vscroll_ ? WS_VSCROLL : 0) | (autoVScroll_ ? ES_AUTOVSCROLL : 0);
}

void CRichEditUI::OnWindowCreated() {
  uint32_t background = GetBkColor() != 0 ? GetBkColor() : 0xFFFFFFFF;
  SendMessageW(window_, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorRefOf(background)));
  ApplyCharFormat(true);
}

void CRichEditUI::ApplyFont(HFONT font) {
  CHostedControlUI::ApplyFont(font);
  ApplyCharFormat(true);
}

void CRichEditUI::ApplyCharFormat(bool all) {
  if (window_ == nullptr || manager_ == nullptr) return;
  // A RichEdit ignores WM_SETFONT for text it already holds under some versions (and Wine):
  // set the character format itself, on the default first so new text gets it too.
  FontSpec spec = SkinResources::Get().GetFontSpec(font_);
  CHARFORMAT2W format = {};
  format.cbSize = sizeof(format);
  format.dwMask = CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_BOLD | CFM_CHARSET;
  format.yHeight = spec.size * 15;  // twips (a pixel at 96 dpi is 15); the control applies its DPI
  format.bCharSet = DEFAULT_CHARSET;
  format.crTextColor = ColorRefOf(CurrentTextColor());
  format.dwEffects = spec.bold ? CFE_BOLD : 0;
  lstrcpynW(format.szFaceName, spec.face.c_str(), LF_FACESIZE);
  SendMessageW(window_, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  if (all) SendMessageW(window_, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
}

void CRichEditUI::SetText(const std::wstring& text) {
  CHostedControlUI::SetText(text);
  ApplyCharFormat(true);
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
    vscroll_ = flag;
  } else if (key == L"autovscroll" && ui::ParseBool(value, &flag)) {
    autoVScroll_ = flag;
  } else {
    CHostedControlUI::SetAttribute(name, value);
  }
}
