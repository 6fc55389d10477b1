#include "agreement_text.h"

#include <string>

#include "paint_manager.h"
#include "rich_edit.h"

namespace {

constexpr long kNoticeFrom = 1518;
constexpr long kNoticeTo = 1642;
constexpr long kClosingLength = 105;
constexpr uint32_t kTextColor = 0xFFA4A5A8;

// Red, and every other effect the mask names switched off: not bold, italic, underlined,
// struck out, protected or a link.
CHARFORMAT2W Highlight() {
  CHARFORMAT2W format = {};
  format.cbSize = sizeof(format);
  format.dwMask =
      CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK;
  format.dwEffects = 0;
  format.crTextColor = RGB(255, 0, 0);
  return format;
}

}  // namespace

void ShowAgreementText(CPaintManagerUI& manager) {
  CControlUI* edit = manager.FindControl(L"VipHelpText");
  CControlUI* source = manager.FindControl(L"VipText2");
  auto* rich =
      edit != nullptr ? static_cast<CRichEditUI*>(edit->GetInterface(L"RichEdit")) : nullptr;
  if (rich == nullptr || source == nullptr) return;

  std::wstring text = source->GetText();
  for (size_t at = text.find(L"\\n"); at != std::wstring::npos; at = text.find(L"\\n", at + 2)) {
    text.replace(at, 2, L"\r\n");
  }
  rich->SetText(text);
  rich->SetTextColor(kTextColor);

  CHARFORMAT2W red = Highlight();
  rich->SetSel(kNoticeFrom, kNoticeTo);
  rich->SetSelectionCharFormat(red);
  // The control's own count, in which a line break is one character: counting the text as
  // written (two characters per break) would colour a range that starts too late.
  long length = rich->GetTextLength();
  rich->SetSel(length > kClosingLength ? length - kClosingLength : 0, length);
  rich->SetSelectionCharFormat(red);
  rich->SetSel(0, 0);
  rich->SetScrollPos(0);
}
