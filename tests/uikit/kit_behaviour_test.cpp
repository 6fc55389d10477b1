// How the kit's windows behave under input: clicks and their notifications, scrolling, the
// keyboard, modal windows, a layout that cannot be built, the menu window and the hosted
// RichEdit.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "button.h"
#include "container.h"
#include "hosted_control.h"
#include "kit_test_support.h"
#include "label.h"
#include "list.h"
#include "menu_wnd.h"
#include "rich_edit.h"
#include "scroll_bar.h"
#include "utf8.h"

namespace {

// Puts the kit's windows through real window messages and checks what they notify, where their
// controls lie and which windows exist afterwards. Most tests open a skin layout through the
// fixture, send mouse or keyboard messages to the preview window, and read the recorder or the
// controls. Sent input is handled at once, but closing, timers and the shadow need the message
// loop, so PumpMessages comes before those checks. Callbacks that take no user pointer share state
// through a global, and message filters on the stack are removed before they go out of scope.
bool Saw(const NotifyRecorder& recorder, const wchar_t* type, const wchar_t* sender) {
  return std::any_of(recorder.seen.begin(), recorder.seen.end(),
                     [&](const Recorded& r) { return r.type == type && r.sender == sender; });
}

// The middle of a control as the lParam of a client mouse message such as WM_LBUTTONDOWN. It does
// not suit WM_MOUSEWHEEL or WM_NCHITTEST, which carry screen coordinates.
LPARAM ClientCentre(CControlUI* control) {
  const RECT& rc = control->GetPos();
  return MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

class KitBehaviourTest : public ::testing::Test {
 protected:
  void SetUp() override { UseTestSkin(); }
  bool Open(const wchar_t* layout, int tab = -1, int rows = 0) {
    return OpenRecorded(preview_, recorder_, layout, tab, rows);
  }
  CControlUI* Find(const wchar_t* name) { return preview_.Manager().FindControl(name); }

  // Declared before recorder_, so the recorder is destroyed first and the preview last.
  SkinPreview preview_;
  NotifyRecorder recorder_;
};

TEST_F(KitBehaviourTest, ClicksNotifyTheirSenderAndToggleOptions) {
  ASSERT_TRUE(Open(L"MainWnd.xml"));
  auto* option = static_cast<COptionUI*>(Find(L"option_license"));
  // The option starts selected: the first click clears it and the second one sets it again. The
  // change of selection is notified before the click itself.
  ASSERT_TRUE(preview_.Click(L"option_license"));
  EXPECT_FALSE(option->IsSelected());
  ASSERT_EQ(recorder_.seen.size(), 2u);
  EXPECT_EQ(recorder_.seen[0].type, L"selectchanged");
  EXPECT_EQ(recorder_.seen[1].type, L"click");
  EXPECT_EQ(recorder_.seen[1].sender, L"option_license");
  ASSERT_TRUE(preview_.Click(L"option_license"));
  EXPECT_TRUE(option->IsSelected());

  recorder_.seen.clear();
  // A plain button has no state to report, so its click is the single notification.
  ASSERT_TRUE(preview_.Click(L"btn_install"));
  ASSERT_EQ(recorder_.seen.size(), 1u);
  EXPECT_EQ(recorder_.seen[0].type, L"click");
  EXPECT_EQ(recorder_.seen[0].sender, L"btn_install");

  // Pressing a button and letting go outside it is no click.
  recorder_.seen.clear();
  LPARAM inside = ClientCentre(Find(L"btn_install"));
  SendMessageW(preview_.Window(), WM_MOUSEMOVE, 0, inside);
  SendMessageW(preview_.Window(), WM_LBUTTONDOWN, MK_LBUTTON, inside);
  // Leaves the button with the mouse button still held, as MK_LBUTTON says; the release then falls
  // on a point outside it.
  SendMessageW(preview_.Window(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 790));
  SendMessageW(preview_.Window(), WM_LBUTTONUP, 0, MAKELPARAM(5, 790));
  EXPECT_FALSE(Saw(recorder_, L"click", L"btn_install"));
}

TEST_F(KitBehaviourTest, CaptionBandDragsExceptOverButtons) {
  ASSERT_TRUE(Open(L"MainWnd.xml"));
  RECT window;
  GetWindowRect(preview_.Window(), &window);
  // WM_NCHITTEST takes screen coordinates, so the window's corner is added to the point.
  auto hit = [&](int x, int y) {
    return SendMessageW(preview_.Window(), WM_NCHITTEST, 0,
                        MAKELPARAM(window.left + x, window.top + y));
  };
  EXPECT_EQ(hit(400, 20), HTCAPTION);
  // Lies within the band's height as well, but the button has to win, or it would drag the window
  // instead of being clicked.
  EXPECT_EQ(hit(978, 18), HTCLIENT);  // the close button
  EXPECT_EQ(hit(400, 60), HTCLIENT);  // below the band
}

TEST_F(KitBehaviourTest, TwoHundredRowsScrollByTheWheel) {
  ASSERT_TRUE(Open(L"MainWnd.xml", 2, 200));
  auto* list = static_cast<CListUI*>(Find(L"downloadlist"));
  ASSERT_EQ(list->GetCount(), 200);
  int rowHeight = list->GetItemAt(0)->GetPos().bottom - list->GetItemAt(0)->GetPos().top;
  // The range is the height of the rows less the 240 pixels the list can show; scrolled that far,
  // the last row ends at the list's lower edge, as checked below.
  EXPECT_EQ(list->GetScrollRange(), 200 * rowHeight - 240);
  int firstTop = list->GetItemAt(0)->GetPos().top;

  POINT centre = {(list->GetPos().left + list->GetPos().right) / 2,
                  (list->GetPos().top + list->GetPos().bottom) / 2};
  // Wheel messages carry screen coordinates, unlike the other mouse messages here.
  ClientToScreen(preview_.Window(), &centre);
  // The turn sits in the high word as a signed number. A negative notch of WHEEL_DELTA scrolls
  // down, here by 100 pixels, which moves the first row up by the same amount.
  SendMessageW(preview_.Window(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
               MAKELPARAM(centre.x, centre.y));
  EXPECT_EQ(list->GetScrollPos(), 100);
  EXPECT_EQ(list->GetItemAt(0)->GetPos().top, firstTop - 100);
  Snapshot shot;
  ASSERT_TRUE(preview_.Capture(&shot));
  KeepPicture(shot, L"list_200_rows_scrolled");

  list->SetScrollPos(list->GetScrollRange());
  // Index 199 is the last of the 200 rows.
  const RECT& last = list->GetItemAt(199)->GetPos();
  EXPECT_EQ(last.bottom, list->GetPos().bottom);
}

// The kit reads Shift from the thread's key state, which a sent message does not carry.
void PressShiftTab(HWND window) {
  BYTE keys[256];
  GetKeyboardState(keys);
  // The high bit of an entry means that the key is down.
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  SendMessageW(window, WM_KEYDOWN, VK_TAB, 0);
  // Shift has to be let go again, or later Tab messages on this thread would also move backwards.
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
}

TEST_F(KitBehaviourTest, KeyboardMovesFocusAndActivates) {
  ASSERT_TRUE(Open(L"MainWnd.xml"));
  HWND window = preview_.Window();
  // Tab order is tree order over the visible, enabled buttons and options.
  const wchar_t* order[] = {L"closeBtn", L"btn_install", L"option_license", L"btn_agreement",
                            L"closeBtn"};
  for (const wchar_t* name : order) {
    SendMessageW(window, WM_KEYDOWN, VK_TAB, 0);
    ASSERT_NE(preview_.Manager().GetFocus(), nullptr);
    EXPECT_EQ(preview_.Manager().GetFocus()->GetName(), name);
  }
  // From the close button, the first in order, one step back wraps to the last.
  PressShiftTab(window);
  EXPECT_EQ(preview_.Manager().GetFocus()->GetName(), L"btn_agreement");
  SendMessageW(window, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(preview_.Manager().GetFocus()->GetName(), L"closeBtn");
  SendMessageW(window, WM_KEYDOWN, VK_TAB, 0);
  // Return clicks the focused button, here btn_install after two steps forward.
  SendMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(Saw(recorder_, L"click", L"btn_install"));
  SendMessageW(window, WM_KEYDOWN, VK_TAB, 0);
  // Space toggles the focused option, which was selected until now.
  SendMessageW(window, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_FALSE(static_cast<COptionUI*>(Find(L"option_license"))->IsSelected());
}

TEST_F(KitBehaviourTest, EscapeClosesADialog) {
  ASSERT_TRUE(Open(L"MessageWnd.xml"));
  HWND window = preview_.Window();
  SendMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
  // The window is gone only after its queued messages have run.
  PumpMessages(50);
  EXPECT_FALSE(IsWindow(window));
}

// The least a window on WindowImplBase supplies here: a class name and the folder and file of its
// layout.
class NoticeWindow : public WindowImplBase {
 protected:
  LPCWSTR GetWindowClassName() const override { return L"KitTestNotice"; }
  std::wstring GetSkinFolder() override { return L"skin"; }
  std::wstring GetSkinFile() override { return L"MessageWnd.xml"; }
};

// What the timer callback needs to know and what it finds out, kept for the test to read once the
// modal loop has ended.
struct ModalProbe {
  HWND owner = nullptr;
  HWND dialog = nullptr;
  bool ownerWasDisabled = false;
};
// Global because a timer callback receives no pointer of the caller's.
ModalProbe g_probe;

// Runs inside the modal loop, the one time when the owner should be disabled. A timer without a
// window gets its id from the system, so it is stopped by the id passed in. The state is noted
// before the close is posted, since closing enables the owner again.
void CALLBACK CloseFromTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  g_probe.ownerWasDisabled = !IsWindowEnabled(g_probe.owner);
  PostMessageW(g_probe.dialog, WM_CLOSE, IDCLOSE, 0);
}

TEST_F(KitBehaviourTest, ModalWindowDisablesItsOwnerUntilItCloses) {
  ASSERT_TRUE(Open(L"MainWnd.xml"));
  NoticeWindow notice;
  // The preview window is passed as owner, which is what the centring and the disabling below
  // relate to.
  ASSERT_NE(notice.Create(preview_.Window(), L"CMessageWnd", WS_POPUP | WS_VISIBLE, 0), nullptr);
  notice.CenterWindow();
  RECT owner, dialog;
  GetWindowRect(preview_.Window(), &owner);
  GetWindowRect(notice.GetHWND(), &dialog);
  EXPECT_EQ(dialog.right - dialog.left, 380);
  // One pixel of tolerance covers the rounding when odd sizes are halved.
  EXPECT_NEAR((dialog.left + dialog.right) / 2, (owner.left + owner.right) / 2, 1);
  EXPECT_NEAR((dialog.top + dialog.bottom) / 2, (owner.top + owner.bottom) / 2, 1);

  // Filled before the timer is set, because the callback reads both windows from it.
  g_probe = ModalProbe{preview_.Window(), notice.GetHWND(), false};
  // The callback is called when messages are dispatched, and nothing dispatches any before
  // ShowModal, so it cannot come too early.
  SetTimer(nullptr, 0, 100, CloseFromTimer);
  // Blocks until the timer's WM_CLOSE arrives; the wParam of that message comes back as the
  // result.
  EXPECT_EQ(notice.ShowModal(), static_cast<UINT>(IDCLOSE));
  EXPECT_TRUE(g_probe.ownerWasDisabled);
  EXPECT_TRUE(IsWindowEnabled(preview_.Window()));
  EXPECT_EQ(notice.GetHWND(), nullptr);
}

// Names a layout that does not exist, so that building the window has to fail.
class BrokenWindow : public WindowImplBase {
 protected:
  LPCWSTR GetWindowClassName() const override { return L"KitTestBroken"; }
  std::wstring GetSkinFolder() override { return L"skin"; }
  std::wstring GetSkinFile() override { return L"NoSuchLayout.xml"; }
};

std::wstring WindowText(HWND window) {
  // Holds 255 characters and the terminator; a longer text is cut, and a window without text gives
  // an empty string.
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// Waits for the error box of thread, writes its title and texts to stderr and presses OK.
DWORD WINAPI AnswerErrorBox(void* thread) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    HWND box = nullptr;
    EnumThreadWindows(
        static_cast<DWORD>(reinterpret_cast<uintptr_t>(thread)),
        [](HWND window, LPARAM found) {
          wchar_t name[16] = {};
          GetClassNameW(window, name, 16);
          if (lstrcmpW(name, L"#32770") != 0) return TRUE;
          *reinterpret_cast<HWND*>(found) = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&box));
    if (box != nullptr) {
      std::wstring seen = L"box: " + WindowText(box);
      EnumChildWindows(
          box,
          [](HWND child, LPARAM text) {
            *reinterpret_cast<std::wstring*>(text) += L" | " + WindowText(child);
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&seen));
      std::string utf8 = Utf8FromWide(seen);
      fprintf(stderr, "%s\n", utf8.c_str());
      fflush(stderr);
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return 0;
    }
    Sleep(20);
  }
  return 1;
}

TEST_F(KitBehaviourTest, LayoutThatCannotBeBuiltEndsTheProcessWithAnErrorBox) {
  // The statement runs in a child process, which must end with code 1. The error box blocks the
  // thread that creates the window, so a second thread is started beforehand to answer it and is
  // told which thread to watch. Closing its handle does not stop it. The pattern then checks the
  // title and the missing file's name in the box.
  EXPECT_EXIT(
      {
        DWORD self = GetCurrentThreadId();
        CloseHandle(CreateThread(nullptr, 0, AnswerErrorBox,
                                 reinterpret_cast<void*>(static_cast<uintptr_t>(self)), 0,
                                 nullptr));
        BrokenWindow window;
        window.Create(nullptr, L"Broken", WS_POPUP | WS_VISIBLE, 0);
      },
      ::testing::ExitedWithCode(1), "box: 错误 .*无法加载界面文件 NoSuchLayout\\.xml");
}

// A message filter that notes the wParam of each WM_MENUCLICK and leaves the handled flag alone,
// so the messages go on as usual.
class MessageLog : public IMessageFilterUI {
 public:
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM, bool&) override {
    if (message == WM_MENUCLICK) menuClicks.push_back(wParam);
    return 0;
  }
  std::vector<WPARAM> menuClicks;
};

TEST_F(KitBehaviourTest, MenuForwardsItsClicksAndCloses) {
  ASSERT_TRUE(Open(L"MainWnd.xml", 2));
  MessageLog log;
  // The filter sits on the main window's manager, because that is where the menu sends its choice.
  preview_.Manager().AddMessageFilter(&log);
  // Left and top alignment put the menu's upper left corner on the given point, as the rectangle
  // below confirms.
  CMenuWnd* menu = CMenuWnd::CreateMenu(nullptr, L"Menu.xml", POINT{300, 200}, &preview_.Manager(),
                                        eMenuAlignment_Left | eMenuAlignment_Top);
  ASSERT_NE(menu, nullptr);
  HWND menuWindow = menu->GetHWND();
  RECT rc;
  GetWindowRect(menuWindow, &rc);
  EXPECT_EQ(rc.left, 300);
  EXPECT_EQ(rc.top, 200);
  EXPECT_EQ(rc.right - rc.left, 113);
  EXPECT_EQ(rc.bottom - rc.top, 120);
  EXPECT_NE(GetWindowLongPtrW(menuWindow, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  Snapshot shot;
  ASSERT_TRUE(CaptureWindow(menuWindow, &shot));
  KeepPicture(shot, L"menu_open");

  CControlUI* item = menu->GetPaintManager().FindControl(L"openRemoteTool");
  ASSERT_NE(item, nullptr);
  // The item's place is in the menu's own client coordinates, so the messages go to menuWindow and
  // not to the preview.
  LPARAM at = ClientCentre(item);
  SendMessageW(menuWindow, WM_MOUSEMOVE, 0, at);
  SendMessageW(menuWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(menuWindow, WM_LBUTTONUP, 0, at);
  PumpMessages(100);
  // The choice arrives twice in the main window: as an ordinary click from the item's name and as
  // one WM_MENUCLICK with its index, counted from 0.
  EXPECT_TRUE(Saw(recorder_, L"click", L"openRemoteTool"));
  ASSERT_EQ(log.menuClicks.size(), 1u);
  EXPECT_EQ(log.menuClicks[0], 1u);  // the second entry
  EXPECT_FALSE(IsWindow(menuWindow));
  // log is a local and is destroyed before the fixture's preview, so the manager must not keep a
  // pointer to it.
  preview_.Manager().RemoveMessageFilter(&log);
}

TEST_F(KitBehaviourTest, MenuClosesWhenAnotherWindowIsActivated) {
  ASSERT_TRUE(Open(L"MainWnd.xml", 2));
  CMenuWnd* menu = CMenuWnd::CreateMenu(nullptr, L"Menu.xml", POINT{300, 200}, &preview_.Manager());
  ASSERT_NE(menu, nullptr);
  HWND menuWindow = menu->GetHWND();
  PumpMessages(30);
  // The menu must have outlived its own opening, or its absence later would prove nothing about
  // activation.
  ASSERT_TRUE(IsWindow(menuWindow));
  SetActiveWindow(preview_.Window());
  PumpMessages(50);
  EXPECT_FALSE(IsWindow(menuWindow));
  EXPECT_TRUE(recorder_.seen.empty());  // closing chose nothing
}

TEST_F(KitBehaviourTest, MenuOpenedBottomRightStaysOnTheScreen) {
  ASSERT_TRUE(Open(L"MainWnd.xml", 2));
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(preview_.Window(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  // Ten pixels from the corner of the work area leave no room for a menu of 113 by 120, so it has
  // to be moved back until its edges meet those of the work area.
  POINT corner = {monitor.rcWork.right - 10, monitor.rcWork.bottom - 10};
  CMenuWnd* menu = CMenuWnd::CreateMenu(nullptr, L"Menu.xml", corner, &preview_.Manager());
  ASSERT_NE(menu, nullptr);
  RECT rc;
  GetWindowRect(menu->GetHWND(), &rc);
  EXPECT_EQ(rc.right, monitor.rcWork.right);
  EXPECT_EQ(rc.bottom, monitor.rcWork.bottom);
  // Nothing was chosen, so the menu is closed by hand and the pump lets its window go before the
  // test ends.
  menu->Close();
  PumpMessages(50);
}

std::wstring TextRange(HWND edit, long from, long to) {
  // One character more than asked for, because EM_GETTEXTRANGE also writes a terminator. The range
  // runs from from up to but not including to, and to must not be smaller.
  std::wstring buffer(static_cast<size_t>(to - from) + 1, L'\0');
  TEXTRANGEW range = {{from, to}, &buffer[0]};
  LRESULT copied = SendMessageW(edit, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  // Cuts the terminator and whatever was not filled, so a range beyond the end of the text comes
  // back shorter.
  buffer.resize(static_cast<size_t>(copied));
  return buffer;
}

TEST_F(KitBehaviourTest, AgreementShowsItsTwoParagraphsInRed) {
  ASSERT_TRUE(Open(L"VipHelp.xml"));  // the preview fills the rich edit as the client does
  auto* edit = static_cast<CRichEditUI*>(Find(L"VipHelpText"));
  HWND host = edit->GetHostWindow();
  long length = edit->GetTextLength();
  // The fixed positions below must lie within the text before they are read.
  ASSERT_GT(length, 1642);

  // The line breaks of the layout text are paragraph marks, and the coloured ranges are whole
  // paragraphs: the written notice and the closing words on other ways of contact.
  EXPECT_EQ(TextRange(host, 1517, 1518), L"\r");
  EXPECT_EQ(TextRange(host, 1642, 1643), L"\r");
  // The 124 characters between the two paragraph marks. Having no mark inside proves that they are
  // a single paragraph.
  std::wstring notice = TextRange(host, 1518, 1642);
  EXPECT_EQ(notice.find(L'\r'), std::wstring::npos);
  EXPECT_NE(notice.find(L"通知"), std::wstring::npos);
  // The closing words are counted from the end of the text: the last 105 characters, with a
  // paragraph mark just before them.
  std::wstring closing = TextRange(host, length - 105, length);
  EXPECT_EQ(closing.size(), 105u);
  EXPECT_EQ(closing.find(L'\r'), std::wstring::npos);
  EXPECT_EQ(TextRange(host, length - 106, length - 105), L"\r");
  EXPECT_NE(closing.find(L"联系"), std::wstring::npos);

  auto formatAt = [&](long position) {
    // The format is read from a selection, so each call moves the selection to the one character
    // asked about.
    edit->SetSel(position, position + 1);
    CHARFORMAT2W read = {};
    read.cbSize = sizeof(read);
    SendMessageW(host, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&read));
    return read;
  };
  const COLORREF red = RGB(255, 0, 0);
  const COLORREF grey = RGB(0xA4, 0xA5, 0xA8);
  // Both sides of each colour change are sampled: 1517 is still grey and 1518 already red, 1641 is
  // the last red character and 1643 grey again. The paragraph mark at 1642 is left out.
  const struct {
    long position;
    COLORREF color;
  } samples[] = {{0, grey},    {1517, grey},         {1518, red},         {1641, red},
                 {1643, grey}, {length - 106, grey}, {length - 105, red}, {length - 1, red}};
  for (const auto& sample : samples) {
    CHARFORMAT2W format = formatAt(sample.position);
    EXPECT_EQ(format.crTextColor, sample.color) << "at " << sample.position;
    EXPECT_EQ(format.dwEffects & (CFE_BOLD | CFE_UNDERLINE), 0u) << "at " << sample.position;
  }
  Snapshot shot;
  ASSERT_TRUE(preview_.Capture(&shot));
  KeepPicture(shot, L"agreement_text");
}

TEST_F(KitBehaviourTest, HoverShowsTheControlsToolTip) {
  ASSERT_TRUE(Open(L"MainWnd.xml"));
  ASSERT_TRUE(preview_.Hover(L"closeBtn"));
  HWND tip = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr);
  // Other windows may have tooltips of their own, so the search goes on until it finds the one
  // owned by the preview.
  while (tip != nullptr && GetWindow(tip, GW_OWNER) != preview_.Window()) {
    tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr);
  }
  ASSERT_NE(tip, nullptr);
  wchar_t text[64] = {};
  // The owner window and the tool id together select the tool whose text is asked for; the answer
  // is written into text.
  TOOLINFOW tool = {};
  tool.cbSize = sizeof(tool);
  tool.hwnd = preview_.Window();
  tool.uId = 1;
  tool.lpszText = text;
  SendMessageW(tip, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&tool));
  EXPECT_STREQ(text, L"关闭");
  ASSERT_TRUE(preview_.Hover(L"btn_install"));  // no tooltip of its own
  // The same tool is asked again: moving to a control without a tooltip must clear the old text
  // and not leave it standing.
  SendMessageW(tip, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&tool));
  EXPECT_STREQ(text, L"");
}

// The shadow's visible windows of this process (tests run side by side).
BOOL CALLBACK CollectShadow(HWND window, LPARAM found) {
  wchar_t name[32];
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // The process is compared first, and hidden windows do not count, so a shadow that has been
  // hidden gives an empty list.
  if (process == GetCurrentProcessId() && GetClassNameW(window, name, 32) &&
      wcscmp(name, L"UikitShadow") == 0 && IsWindowVisible(window)) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  }
  // Continues the enumeration, since a shadow may consist of several windows.
  return TRUE;
}

std::vector<HWND> ShadowWindows() {
  std::vector<HWND> shadow;
  EnumWindows(CollectShadow, reinterpret_cast<LPARAM>(&shadow));
  return shadow;
}

// Where the shadow lies: the rectangle around all its windows, and the area they cover.
struct ShadowPlace {
  RECT around = {0, 0, 0, 0};
  long long area = 0;
};

ShadowPlace PlaceOf(const std::vector<HWND>& shadow) {
  ShadowPlace place;
  for (HWND window : shadow) {
    RECT rc;
    GetWindowRect(window, &rc);
    // UnionRect ignores an empty rectangle, so starting from zeros does not draw the screen's
    // origin into the result.
    UnionRect(&place.around, &place.around, &rc);
    // Areas are added up window by window. Overlapping windows would be counted twice, so an exact
    // match in the test also rules out overlap.
    place.area += static_cast<long long>(rc.right - rc.left) * (rc.bottom - rc.top);
  }
  return place;
}

TEST_F(KitBehaviourTest, ShadowFollowsTheWindowItSurroundsAndHoldsOnlyItsBands) {
  ASSERT_TRUE(Open(L"MainWnd.xml"));
  // Taken once before the move and measured after it: the same windows have to follow, not be
  // replaced.
  std::vector<HWND> shadow = ShadowWindows();
  ASSERT_FALSE(shadow.empty());
  for (HWND window : shadow) {
    EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
    // Layered and transparent together let mouse input pass through the shadow to what lies below.
    EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TRANSPARENT, 0);
  }
  SetWindowPos(preview_.Window(), nullptr, 100, 60, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  PumpMessages(50);
  RECT host;
  GetWindowRect(preview_.Window(), &host);
  const ShadowPlace place = PlaceOf(shadow);
  EXPECT_EQ(place.around.left, host.left - 14);
  EXPECT_EQ(place.around.top, host.top - 14);
  EXPECT_EQ(place.around.right, host.right + 14);
  EXPECT_EQ(place.around.bottom, host.bottom + 14);
  // Bands 14 + 14 (the corners) deep, not a picture of the whole window.
  const long long width = host.right - host.left + 28, height = host.bottom - host.top + 28;
  // width and height already include the 14 pixels on each side. The upper and lower bands run the
  // full width, 28 deep; the side bands fill the remaining height - 56, so the corners are not
  // counted twice.
  EXPECT_EQ(place.area, 2 * width * 28 + 2 * (height - 56) * 28);
  ShowWindow(preview_.Window(), SW_HIDE);
  PumpMessages(20);
  EXPECT_TRUE(ShadowWindows().empty());
}

TEST_F(KitBehaviourTest, DpiChangeRescalesTheWindowAndItsLayout) {
  ASSERT_TRUE(Open(L"MainWnd.xml"));
  // The rectangle that the system would propose with the message; the window is expected to take
  // this size.
  RECT suggested = {0, 0, 1500, 1200};
  SendMessageW(preview_.Window(), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  Snapshot shot;
  ASSERT_TRUE(preview_.Capture(&shot));
  EXPECT_EQ(shot.width, 1500);
  EXPECT_EQ(shot.height, 1200);
  EXPECT_EQ(preview_.Manager().GetDpi(), 144u);
  const RECT& install = Find(L"btn_install")->GetPos();
  EXPECT_EQ(install.right - install.left, 554);
  // The pixel places follow the new scale of 144 / 96 = 1.5, not just the window's outer size.
  EXPECT_EQ(install.top, 855);  // (450 + 120) * 1.5
}

// What another program may send the window: a handle of a window of its own that carries the
// kit's property (here the address of a real control of ours), and WM_DPICHANGED with a scale
// and a pointer of its choosing, sent from its thread or posted. None of it is taken up: only
// this thread's own hosted windows are the kit's, and only this thread's own WM_DPICHANGED is read.
TEST_F(KitBehaviourTest, ForeignWindowsAndPointersInMessagesAreNotTakenUp) {
  ASSERT_TRUE(Open(L"VipHelp.xml"));
  HWND window = preview_.Window();
  auto* edit = static_cast<CRichEditUI*>(Find(L"VipHelpText"));
  ASSERT_NE(edit->GetHostWindow(), nullptr);
  CControlUI* focus = preview_.Manager().GetFocus();
  ASSERT_NE(focus, edit);
  RECT before;
  GetWindowRect(window, &before);
  const unsigned dpi = preview_.Manager().GetDpi();

  RECT suggested = {0, 0, 1500, 1200};
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread other([&] {
    HWND foreign =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetPropW(foreign, L"UikitHostedControl", static_cast<CHostedControlUI*>(edit));
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_COMMAND, MAKEWPARAM(0, EN_SETFOCUS),
                        reinterpret_cast<LPARAM>(foreign), SMTO_BLOCK, 5000, &answer);
    SendMessageTimeoutW(window, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(144, 144),
                        reinterpret_cast<LPARAM>(&suggested), SMTO_BLOCK, 5000, &answer);
    RemovePropW(foreign, L"UikitHostedControl");
    DestroyWindow(foreign);
    SetEvent(done);
  });
  while (WaitForSingleObject(done, 0) == WAIT_TIMEOUT) PumpMessages(10);
  other.join();
  CloseHandle(done);
  PostMessageW(window, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  PumpMessages(50);

  EXPECT_EQ(preview_.Manager().GetFocus(), focus);
  EXPECT_EQ(preview_.Manager().GetDpi(), dpi);
  RECT after;
  GetWindowRect(window, &after);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
}

// The window's content first: the shadow comes once the window has painted.
TEST_F(KitBehaviourTest, TheShadowComesAfterTheFirstPaint) {
  TextLayoutWindow window(R"(<Window size="300,200" shadow="10"><Control/></Window>)");
  ASSERT_TRUE(window.Open(300, 200));  // shown, then painted at once
  // No message has been pumped since the window was shown, so the shadow cannot have come yet.
  EXPECT_TRUE(ShadowWindows().empty());
  PumpMessages(20);
  // 40 is the window's left edge and 10 the shadow width from the layout.
  EXPECT_EQ(PlaceOf(ShadowWindows()).around.left, 40 - 10);
}

TEST_F(KitBehaviourTest, DpiChangeRescalesTheShadow) {
  ASSERT_TRUE(Open(L"MainWnd.xml"));
  ASSERT_FALSE(ShadowWindows().empty());
  RECT suggested = {100, 60, 1600, 1260};
  SendMessageW(preview_.Window(), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  PumpMessages(50);
  RECT host;
  GetWindowRect(preview_.Window(), &host);
  // Collected anew after the change, so this holds whether the shadow windows were kept or made
  // again.
  const RECT around = PlaceOf(ShadowWindows()).around;
  EXPECT_EQ(host.right - host.left, 1500);
  // The margin grows with the scale as well: 14 * 1.5 = 21.
  EXPECT_EQ(around.left, host.left - 21);  // 14 at 96 dpi
  EXPECT_EQ(around.top, host.top - 21);
  EXPECT_EQ(around.right, host.right + 21);
  EXPECT_EQ(around.bottom, host.bottom + 21);
}

TEST_F(KitBehaviourTest, RichEditScrollsWithTheKitsOwnBar) {
  ASSERT_TRUE(Open(L"VipHelp.xml"));
  auto* edit = static_cast<CRichEditUI*>(Find(L"VipHelpText"));
  CScrollBarUI* bar = edit->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->IsVisible());  // the agreement is taller than the window
  HWND host = edit->GetHostWindow();
  EXPECT_EQ(GetWindowLongPtrW(host, GWL_STYLE) & WS_VSCROLL, 0);  // no system bar
  // Asks the hosted control for its real scroll offset, so the kit's bar is checked against it and
  // not against itself.
  auto scrolled = [&] {
    POINT pos = {0, 0};
    SendMessageW(host, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&pos));
    return static_cast<int>(pos.y);
  };
  EXPECT_EQ(scrolled(), 0);
  // A copy, to be compared with the thumb's place after the wheel has turned.
  RECT thumbAtTop = bar->ThumbRect();

  // The wheel over the text scrolls it, and the thumb follows.
  RECT rc = edit->GetPos();
  POINT centre = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  ClientToScreen(preview_.Window(), &centre);
  // Sent to the kit's window and not to the hosted control, so the kit has to pass the scrolling
  // on.
  SendMessageW(preview_.Window(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
               MAKELPARAM(centre.x, centre.y));
  EXPECT_GT(scrolled(), 0);
  EXPECT_EQ(bar->GetScrollPos(), scrolled());
  EXPECT_GT(bar->ThumbRect().top, thumbAtTop.top);

  // Dragging the thumb to the bottom shows the end of the text.
  RECT thumb = bar->ThumbRect();
  LPARAM grab = MAKELPARAM((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
  // 50 pixels beyond the bar's end: the thumb has to stop at the end and not follow the mouse.
  LPARAM drop = MAKELPARAM((thumb.left + thumb.right) / 2, bar->GetPos().bottom + 50);
  SendMessageW(preview_.Window(), WM_MOUSEMOVE, 0, grab);
  SendMessageW(preview_.Window(), WM_LBUTTONDOWN, MK_LBUTTON, grab);
  SendMessageW(preview_.Window(), WM_MOUSEMOVE, MK_LBUTTON, drop);
  SendMessageW(preview_.Window(), WM_LBUTTONUP, 0, drop);
  PumpMessages(200);
  EXPECT_EQ(bar->ThumbRect().bottom, bar->GetPos().bottom);
  long length = edit->GetTextLength();
  POINTL last = {0, 0};
  // Rich edit takes a pointer for the position in wParam and the character index in lParam. The
  // last character is at length - 1.
  SendMessageW(host, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&last), length - 1);
  RECT client;
  GetClientRect(host, &client);
  EXPECT_LT(last.y, client.bottom);  // the last line is in view
  EXPECT_GE(last.y, 0);
  Snapshot shot;
  ASSERT_TRUE(preview_.Capture(&shot));
  KeepPicture(shot, L"agreement_scrolled_to_the_end");
}

// Keeps the ids of the timer events that reach it and passes other events on, so apart from timers
// it acts as a normal label.
class TickingLabel : public CLabelUI {
 public:
  void DoEvent(TEventUI& event) override {
    if (event.Type == UIEvent::Timer) {
      ticks.push_back(event.wParam);
    } else {
      CLabelUI::DoEvent(event);
    }
  }
  std::vector<WPARAM> ticks;
};

// Sees WM_TIMER as the window gets it, with the window's own timer id and not the id that the
// control chose.
class TimerLog : public IMessageFilterUI {
 public:
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM, bool&) override {
    if (message == WM_TIMER) windowIds.push_back(wParam);
    return 0;
  }
  std::vector<WPARAM> windowIds;
};

TEST(KitTimersTest, ControlTimersReachTheirControlAndLeaveTheWindowsOwnIdsAlone) {
  TextLayoutWindow window(R"(<Vertical name="root"/>)");
  ASSERT_TRUE(window.Open(100, 100));
  CPaintManagerUI& manager = window.Manager();
  auto* root = static_cast<CContainerUI*>(manager.GetRoot()->GetInterface(L"Container"));
  // Belongs to root once added, so the test does not delete it and does not touch it after Remove.
  auto* label = new TickingLabel;
  ASSERT_TRUE(root->Add(label));
  TimerLog log;
  manager.AddMessageFilter(&log);

  // The window's own timers use small ids (1 and 1001 in the client); the kit's must not.
  ASSERT_TRUE(manager.SetTimer(label, 1, 10));
  // The control asks for the very ids that the window uses. The kit must map them to others for
  // the window and back for the control.
  ASSERT_TRUE(manager.SetTimer(label, 1001, 10));
  PumpMessages(120);
  ASSERT_FALSE(label->ticks.empty());
  // The control gets its own ids back, while the raw messages in log must carry neither of them.
  for (WPARAM id : label->ticks) EXPECT_TRUE(id == 1 || id == 1001);
  for (WPARAM id : log.windowIds) EXPECT_TRUE(id != 1 && id != 1001) << id;
  LRESULT result = 0;
  // A WM_TIMER with id 1 is not one of the kit's timers although the label has a timer 1, so the
  // handler must return false for it.
  EXPECT_FALSE(manager.MessageHandler(WM_TIMER, 1, 0, result));  // not the kit's: passed on

  // Removed controls lose their timers.
  ASSERT_TRUE(manager.KillTimer(label, 1));
  // A timer that is already stopped is reported as unknown.
  EXPECT_FALSE(manager.KillTimer(label, 1));
  ASSERT_TRUE(root->Remove(label));
  // Timer 1001 is still running when the label is removed. The list is emptied after that, so an
  // entry would mean that the timer outlived its control.
  log.windowIds.clear();
  PumpMessages(60);
  EXPECT_TRUE(log.windowIds.empty());
  // log is destroyed before window, whose manager would otherwise keep a pointer to it.
  manager.RemoveMessageFilter(&log);
}

}  // namespace
