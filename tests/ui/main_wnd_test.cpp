// The main window in this process, on the virtual display: its pages and the progress
// animation, its commands, the notice and agreement windows, the support menu and its links,
// its frame, closing with the list saved, and the same journey driven as a screen reader or an
// automation script drives it.
#include <gtest/gtest.h>

#include <windows.h>

#include <oleacc.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "button.h"
#include "client_context.h"
#include "kit_test_support.h"
#include "list_file.h"
#include "main_wnd.h"
#include "shell_launch.h"
#include "temp_folder.h"
#include "window_impl_base.h"
#include "window_messages.h"

namespace {

struct Tick {
  int value;
  std::wstring label;
  int page;
  bool menuShown;
};

// The main window with a record of each step of its progress animation.
class RecordingMainWnd : public CMainWnd {
 public:
  using CMainWnd::CMainWnd;
  std::vector<Tick> ticks;
  int installTimerTicks = 0;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    LRESULT result = CMainWnd::HandleMessage(message, wParam, lParam);
    if (message == WM_TIMER && wParam == kInstallProgressTimerId) {
      ++installTimerTicks;
      CPaintManagerUI& pm = GetPaintManager();
      auto* bar = static_cast<CProgressUI*>(pm.FindControl(L"progress")->GetInterface(L"Progress"));
      auto* tabs =
          static_cast<CTabLayoutUI*>(pm.FindControl(L"tab_layout")->GetInterface(L"TabLayout"));
      ticks.push_back(Tick{bar->GetValue(), pm.FindControl(L"label_progress")->GetText(),
                           tabs->GetCurSel(), pm.FindControl(L"btnMenu")->IsVisible()});
    }
    return result;
  }
};

// Runs action on this thread's next timer tick: a modal window's loop runs it while the click
// that opened the window is still being handled.
void WhileModal(std::function<void()> action) {
  static std::function<void()> pending;
  pending = std::move(action);
  SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    pending();
  });
}

class MainWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestSkin();
    const std::wstring exe = folder_.File(L"Korvessa.exe");
    context_ = std::make_unique<ClientContext>(exe.c_str());
    wcscpy(context_->SavedDownloadFolder, folder_.Path().c_str());
    SetShellRunner([this](const wchar_t*, const wchar_t* file, const wchar_t* parameters,
                          int show) {
      opened_.push_back(std::wstring(file) + (parameters ? L" " + std::wstring(parameters) : L"") +
                        L" " + std::to_wstring(show));
    });
  }
  void TearDown() override {
    SetShellRunner(nullptr);
    if (window_ && IsWindow(window_->GetHWND())) DestroyWindow(window_->GetHWND());
    // The window's end posts WM_QUIT for the program's loop; these tests have none.
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  RecordingMainWnd& Open(int y = 40) {
    window_ = std::make_unique<RecordingMainWnd>(*context_, catalogue_);
    EXPECT_TRUE(window_->EngineLoaded());
    EXPECT_NE(window_->Create(nullptr, CMainWnd::kTitle, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0),
              nullptr);
    SetWindowPos(window_->GetHWND(), nullptr, 40, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PumpMessages(100);
    return *window_;
  }
  CControlUI* Find(const wchar_t* name) { return window_->GetPaintManager().FindControl(name); }
  // A list file of one row, "Alpha", whose address nothing answers.
  bool SaveOneRow() {
    PackageItem saved;
    saved.name = L"Alpha";
    saved.extension = L".rar";
    saved.url = L"https://127.0.0.1:1/alpha.rar";
    return WriteFileBytes(folder_.File(L"gameList.dat"), FormatDownloadList({&saved}));
  }
  int Page() {
    return static_cast<CTabLayoutUI*>(Find(L"tab_layout")->GetInterface(L"TabLayout"))->GetCurSel();
  }
  void Click(CControlUI* control) {
    ASSERT_NE(control, nullptr);
    UpdateWindow(window_->GetHWND());
    const RECT& rc = control->GetPos();
    const LPARAM point = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    HWND window = control->GetManager()->GetPaintWindow();
    SendMessageW(window, WM_MOUSEMOVE, 0, point);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(window, WM_LBUTTONUP, 0, point);
  }
  void ToDownloadPage() {
    Click(Find(L"btn_install"));
    const DWORD start = GetTickCount();
    while (Page() != 2 && GetTickCount() - start < 5000) PumpMessages(50);
    ASSERT_EQ(Page(), 2);
  }

  TempFolder folder_;
  std::unique_ptr<ClientContext> context_;
  Catalogue catalogue_;
  std::unique_ptr<RecordingMainWnd> window_;
  std::vector<std::wstring> opened_;
};

TEST_F(MainWndTest, TheOptionGatesTheInstallAndTheProgressLeadsToTheDownloadPage) {
  RecordingMainWnd& window = Open();
  EXPECT_EQ(Page(), 0);
  EXPECT_FALSE(Find(L"btnMenu")->IsVisible());
  Click(Find(L"option_license"));
  EXPECT_FALSE(static_cast<COptionUI*>(Find(L"option_license"))->IsSelected());
  Click(Find(L"btn_install"));
  PumpMessages(300);
  EXPECT_EQ(Page(), 0) << "without consent nothing moves";
  EXPECT_EQ(window.installTimerTicks, 0);

  Click(Find(L"option_license"));
  Click(Find(L"btn_install"));
  EXPECT_EQ(Page(), 1);
  const DWORD start = GetTickCount();
  while (window.installTimerTicks < 12 && GetTickCount() - start < 5000) PumpMessages(50);
  PumpMessages(400);
  ASSERT_EQ(window.ticks.size(), 12u) << "eleven steps and the tick that ends the timer";
  for (int i = 0; i <= 10; ++i) {
    EXPECT_EQ(window.ticks[i].value, i * 10);
    EXPECT_EQ(window.ticks[i].label, std::to_wstring(i * 10) + L"%");
    EXPECT_EQ(window.ticks[i].page, i < 10 ? 1 : 2) << i;
    EXPECT_EQ(window.ticks[i].menuShown, i == 10) << i;
  }
}

TEST_F(MainWndTest, TheCatalogueFillsAnEmptyListOnly) {
  GameInfo first;
  first.type = 4;
  PackageItem alpha;
  alpha.name = L"Alpha";
  alpha.extension = L".exe";
  alpha.url = L"https://127.0.0.1/alpha.exe";
  first.packages = {alpha};
  catalogue_.Publish({first});

  RecordingMainWnd& window = Open();
  EXPECT_EQ(window.List()->GetCount(), 0);
  PostMessageW(window.GetHWND(), WM_CATALOGUE_READY, 1, 0);
  PumpMessages(100);
  EXPECT_EQ(window.List()->GetCount(), 1);

  PackageItem saved;
  saved.name = L"Saved";
  saved.extension = L".rar";
  ASSERT_TRUE(WriteFileBytes(folder_.File(L"gameList.dat"), FormatDownloadList({&saved})));
  DestroyWindow(window.GetHWND());
  RecordingMainWnd& again = Open();
  ASSERT_EQ(again.List()->GetCount(), 1);
  PostMessageW(again.GetHWND(), WM_CATALOGUE_READY, 1, 0);
  PumpMessages(100);
  ASSERT_EQ(again.List()->GetCount(), 1);
  EXPECT_EQ(again.List()->GetRow(0)->Item().name, L"Saved");
}

TEST_F(MainWndTest, TheNoticeComesBeforeTheFirstDownloadOnly) {
  ASSERT_TRUE(SaveOneRow());
  RecordingMainWnd& window = Open();
  ToDownloadPage();
  bool noticeShown = false;
  bool ownerDisabled = false;
  WhileModal([&] {
    HWND notice = FindWindowW(L"MessageWnd", L"CMessageWnd");
    noticeShown = notice != nullptr && GetWindow(notice, GW_OWNER) == window.GetHWND();
    ownerDisabled = !IsWindowEnabled(window.GetHWND());
    // Alt+F4 closes it as its button does.
    if (notice != nullptr) PostMessageW(notice, WM_CLOSE, 0, 0);
  });
  Click(window.List()->GetRow(0)->FindControl(L"GameLoad"));
  EXPECT_TRUE(noticeShown);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(window.GetHWND()));
  EXPECT_EQ(window.List()->GetRow(0)->Item().status, ITEM_NOT_STARTED);

  Click(window.List()->GetRow(0)->FindControl(L"GameLoad"));
  EXPECT_EQ(FindWindowW(L"MessageWnd", nullptr), nullptr);
  EXPECT_NE(window.List()->GetRow(0)->Item().status, ITEM_NOT_STARTED);
}

TEST_F(MainWndTest, TheAgreementOpensOverTheWindowAndLeavesTheOptionAlone) {
  RecordingMainWnd& window = Open();
  bool shown = false;
  std::wstring text;
  WhileModal([&] {
    HWND agreement = FindWindowW(L"VipHelpAgreement", L"m_pVipHelpAgreement");
    shown = agreement != nullptr && GetWindow(agreement, GW_OWNER) == window.GetHWND();
    HWND edit = FindWindowExW(agreement, nullptr, nullptr, nullptr);
    wchar_t start[64] = L"";
    if (edit != nullptr) GetWindowTextW(edit, start, 64);
    text = start;
    if (agreement != nullptr) PostMessageW(agreement, WM_CLOSE, IDCLOSE, 0);
  });
  Click(Find(L"btn_agreement"));
  EXPECT_TRUE(shown);
  EXPECT_FALSE(text.empty()) << "the agreement's text is in the rich edit";
  EXPECT_TRUE(static_cast<COptionUI*>(Find(L"option_license"))->IsSelected());
  EXPECT_EQ(Page(), 0);
}

TEST_F(MainWndTest, TheTopBandDragsExceptOverButtonsAndNeverMaximises) {
  RecordingMainWnd& window = Open();
  RECT before;
  GetWindowRect(window.GetHWND(), &before);
  const RECT& close = Find(L"closeBtn")->GetPos();
  const struct {
    int x, y;
    LRESULT hit;
  } cases[] = {{300, 20, HTCAPTION},
               {(close.left + close.right) / 2, (close.top + close.bottom) / 2, HTCLIENT},
               {300, 49, HTCAPTION},
               {300, 50, HTCLIENT},
               {500, 600, HTCLIENT}};
  for (const auto& c : cases) {
    const LPARAM point = MAKELPARAM(before.left + c.x, before.top + c.y);
    EXPECT_EQ(SendMessageW(window.GetHWND(), WM_NCHITTEST, 0, point), c.hit) << c.x << "," << c.y;
  }
  SendMessageW(window.GetHWND(), WM_NCLBUTTONDBLCLK, HTCAPTION,
               MAKELPARAM(before.left + 300, before.top + 20));
  RECT after;
  GetWindowRect(window.GetHWND(), &after);
  EXPECT_TRUE(EqualRect(&before, &after));
  EXPECT_EQ(after.right - after.left, 1000);
  EXPECT_EQ(after.bottom - after.top, 800);
}

// The title bar, Alt+Tab and the taskbar button take the program's icon from the window, each at
// the size the system draws it. (Asked in the same process: Wine answers WM_GETICON from
// another process with nothing.)
TEST_F(MainWndTest, TheWindowCarriesTheProgramIconAtTheSystemSizes) {
  HWND window = Open().GetHWND();
  for (const auto& [which, metric] :
       {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
    auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
    ASSERT_NE(icon, nullptr) << which;
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour = {};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, GetSystemMetrics(metric)) << which;
    EXPECT_EQ(colour.bmBitsPixel, 32) << which;
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
}

TEST_F(MainWndTest, TheSupportMenuOpensBelowOrOverTheWindowAndItsLinksOpen) {
  const int screen = GetSystemMetrics(SM_CYSCREEN);
  const struct {
    int windowTop;
    int menuTop;  // relative to the window's top
  } placements[] = {{40, 800}, {screen - 800 - 100, 680}};
  for (const auto& placement : placements) {
    RecordingMainWnd& window = Open(placement.windowTop);
    ToDownloadPage();
    Click(Find(L"btnMenu"));
    PumpMessages(100);
    HWND menu = FindWindowW(L"UikitMenuWnd", nullptr);
    ASSERT_NE(menu, nullptr);
    RECT main;
    RECT rc;
    GetWindowRect(window.GetHWND(), &main);
    GetWindowRect(menu, &rc);
    EXPECT_EQ(rc.left - main.left, 900);
    EXPECT_EQ(rc.top - main.top, placement.menuTop);
    DestroyWindow(menu);
    PumpMessages(50);
    DestroyWindow(window.GetHWND());
  }

  Open();
  ToDownloadPage();
  for (const wchar_t* entry : {L"relationKefu", L"openRemoteTool", L"Open360"}) {
    Click(Find(L"btnMenu"));
    PumpMessages(100);
    HWND menu = FindWindowW(L"UikitMenuWnd", nullptr);
    ASSERT_NE(menu, nullptr);
    auto* manager = static_cast<WindowImplBase*>(
        reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(menu, GWLP_USERDATA)));
    Click(manager->GetPaintManager().FindControl(entry));
    PumpMessages(100);
    EXPECT_EQ(FindWindowW(L"UikitMenuWnd", nullptr), nullptr) << "a chosen entry closes the menu";
  }
  Click(Find(L"gameHelpPlay"));
  ASSERT_EQ(opened_.size(), 4u);
  EXPECT_EQ(opened_[0], L"https://127.0.0.1:8443/support/chat 1");
  EXPECT_EQ(opened_[1], L"https://127.0.0.1:8443/support/remote 1");
  EXPECT_EQ(opened_[2], L"https://127.0.0.1:8443/support/archiver 1");
  EXPECT_EQ(opened_[3], L"https://127.0.0.1:8443/support/help 1");
}

TEST_F(MainWndTest, ClosingSavesTheListAndEndsTheLoop) {
  PackageItem saved;
  saved.name = L"Alpha";
  saved.extension = L".rar";
  saved.status = ITEM_PAUSED;
  const std::wstring list = folder_.File(L"gameList.dat");
  for (UINT close : {static_cast<UINT>(WM_SAVE_AND_CLOSE), static_cast<UINT>(WM_CLOSE), 0u}) {
    ASSERT_TRUE(WriteFileBytes(list, FormatDownloadList({&saved})));
    RecordingMainWnd& window = Open();
    HWND handle = window.GetHWND();
    if (close == 0) {
      Click(Find(L"closeBtn"));
    } else {
      PostMessageW(handle, close, 0, 0);
    }
    // The program's loop would end on the WM_QUIT the window's end posts.
    MSG message = {};
    const DWORD start = GetTickCount();
    while (message.message != WM_QUIT && GetTickCount() - start < 2000) {
      if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) continue;
      if (message.message != WM_QUIT) DispatchMessageW(&message);
    }
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT)) << close;
    EXPECT_EQ(message.wParam, 0u) << close;
    EXPECT_FALSE(IsWindow(handle)) << close;
    std::vector<PackageItem> read;
    ASSERT_TRUE(ParseDownloadList(ReadFileBytes(list), &read));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].status, ITEM_STOPPED) << close;
  }
}

TEST_F(MainWndTest, CancellingTheFolderBrowserChangesNothing) {
  RecordingMainWnd& window = Open();
  ToDownloadPage();
  const std::wstring shown = Find(L"savePathGame")->GetText();
  std::wstring title;
  bool owned = false;
  WhileModal([&] {
    HWND browser = FindWindowW(L"#32770", nullptr);
    wchar_t text[64] = L"";
    HWND label = browser != nullptr ? GetDlgItem(browser, 0x3742) : nullptr;
    if (label != nullptr) GetWindowTextW(label, text, 64);
    title = text;
    owned = browser != nullptr && GetWindow(browser, GW_OWNER) == window.GetHWND();
    if (browser != nullptr) PostMessageW(browser, WM_COMMAND, IDCANCEL, 0);
  });
  Click(Find(L"btnChangePath"));
  EXPECT_TRUE(owned);
  EXPECT_EQ(title, L"选择文件路径");
  EXPECT_EQ(Find(L"savePathGame")->GetText(), shown);
  EXPECT_EQ(std::wstring(window.List()->Folder()), shown);
  wchar_t stored[8] = L"";
  EXPECT_EQ(GetPrivateProfileStringW(L"soft", L"DriveUrlW2V", L"", stored, 8,
                                     folder_.File(L"gameTools.ini").c_str()),
            0u);
}

TEST_F(MainWndTest, ASecondStartBringsTheWindowBack) {
  RecordingMainWnd& window = Open();
  ShowWindow(window.GetHWND(), SW_MINIMIZE);
  PumpMessages(100);
  ASSERT_TRUE(IsIconic(window.GetHWND()));
  PostMessageW(window.GetHWND(), WM_BRING_TO_FRONT, 0, 0);
  PumpMessages(200);
  EXPECT_FALSE(IsIconic(window.GetHWND()));
  EXPECT_EQ(GetWindowLongPtrW(window.GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

// An automation client in the window's own thread: it joins an apartment as clients do.
class MainWndAccessibilityTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }
  void TearDown() override {
    MainWndTest::TearDown();
    CoUninitialize();
  }
};

TEST_F(MainWndAccessibilityTest, TheInstallButtonIsFoundByNameAndItsActionLeadsThroughProgress) {
  RecordingMainWnd& window = Open();
  AccessibleRef root = WindowAccessible(window.GetHWND());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(AccName(root.get()), CMainWnd::kTitle);
  AccessibleRef install = FindAccessible(root.get(), L"快速安装", ROLE_SYSTEM_PUSHBUTTON);
  ASSERT_NE(install, nullptr);
  EXPECT_EQ(AccState(install.get()) & (STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_INVISIBLE), 0);
  ASSERT_EQ(AccDoDefaultAction(install.get()), S_OK);
  PumpMessages(50);
  ASSERT_EQ(Page(), 1) << "the progress page";

  auto isBar = [](IAccessible* object) { return AccRole(object) == ROLE_SYSTEM_PROGRESSBAR; };
  AccessibleRef bar = FindAccessible(root.get(), isBar);
  ASSERT_NE(bar, nullptr);
  auto* control = static_cast<CProgressUI*>(Find(L"progress")->GetInterface(L"Progress"));
  const DWORD start = GetTickCount();
  while (control->GetValue() < 30 && GetTickCount() - start < 5000) PumpMessages(20);
  ASSERT_GE(control->GetValue(), 30);
  const std::wstring shown = std::to_wstring(control->GetValue()) + L"%";
  EXPECT_EQ(AccValue(bar.get()), shown);
  EXPECT_NE(FindAccessible(root.get(), shown, ROLE_SYSTEM_STATICTEXT), nullptr)
      << "the percentage beside the bar is read too";

  while (Page() != 2 && GetTickCount() - start < 5000) PumpMessages(50);
  ASSERT_EQ(Page(), 2);
  EXPECT_NE(AccState(bar.get()) & STATE_SYSTEM_INVISIBLE, 0) << "its page is hidden now";
  EXPECT_EQ(FindAccessible(root.get(), isBar), nullptr);
  EXPECT_NE(FindAccessible(root.get(), L"在线帮助", ROLE_SYSTEM_PUSHBUTTON), nullptr);
}

TEST_F(MainWndAccessibilityTest, ARowsStartAndTheNoticesButtonArePressedThroughTheirObjects) {
  ASSERT_TRUE(SaveOneRow());
  RecordingMainWnd& window = Open();
  ToDownloadPage();
  AccessibleRef root = WindowAccessible(window.GetHWND());
  ASSERT_NE(root, nullptr);
  AccessibleRef row = FindAccessible(root.get(), L"Alpha", ROLE_SYSTEM_LISTITEM);
  ASSERT_NE(row, nullptr);
  AccessibleRef startButton = FindAccessible(row.get(), L"开始下载", ROLE_SYSTEM_PUSHBUTTON);
  ASSERT_NE(startButton, nullptr);

  bool ran = false;
  HWND notice = nullptr;
  std::wstring title;
  HRESULT pressed = E_FAIL;
  WhileModal([&] {
    ran = true;
    notice = FindWindowW(L"MessageWnd", L"CMessageWnd");
    AccessibleRef noticeRoot = WindowAccessible(notice);
    if (noticeRoot == nullptr) return;
    auto isText = [](IAccessible* object) { return AccRole(object) == ROLE_SYSTEM_STATICTEXT; };
    if (AccessibleRef first = FindAccessible(noticeRoot.get(), isText))
      title = AccName(first.get());
    AccessibleRef know = FindAccessible(noticeRoot.get(), L"我知道了", ROLE_SYSTEM_PUSHBUTTON);
    if (know != nullptr) pressed = AccDoDefaultAction(know.get());
  });
  ASSERT_EQ(AccDoDefaultAction(startButton.get()), S_OK);
  const DWORD start = GetTickCount();
  while ((!ran || IsWindow(notice)) && GetTickCount() - start < 5000) PumpMessages(20);
  ASSERT_TRUE(ran);
  EXPECT_NE(notice, nullptr) << "the first start shows the notice";
  EXPECT_EQ(title, L"重要提示");
  EXPECT_EQ(pressed, S_OK);
  EXPECT_FALSE(IsWindow(notice)) << "its button closed it";
  EXPECT_TRUE(IsWindowEnabled(window.GetHWND()));
  EXPECT_EQ(window.List()->GetRow(0)->Item().status, ITEM_NOT_STARTED);

  ASSERT_EQ(AccDoDefaultAction(startButton.get()), S_OK);
  PumpMessages(100);
  EXPECT_EQ(FindWindowW(L"MessageWnd", nullptr), nullptr);
  EXPECT_NE(window.List()->GetRow(0)->Item().status, ITEM_NOT_STARTED);
}

}  // namespace
