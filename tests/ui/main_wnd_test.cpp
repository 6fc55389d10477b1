// The main window in this process, on the virtual display: its pages and the progress
// animation, its commands, the notice and agreement windows, the support menu and its links,
// its frame, closing with the list saved, and the same journey driven as a screen reader or an
// automation script drives it.
#include <gtest/gtest.h>

#include <windows.h>

#include <oleacc.h>
#include <shlobj.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "button.h"
#include "catalogue_worker.h"
#include "client_context.h"
#include "kit_test_support.h"
#include "list_file.h"
#include "main_wnd.h"
#include "protocol_fixture.h"
#include "shell_launch.h"
#include "tcp_relay.h"
#include "temp_folder.h"
#include "ui_values.h"
#include "window_impl_base.h"
#include "window_messages.h"

namespace {

// One snapshot of the install page, taken after the window has handled a tick: the bar's value,
// the percentage text, the selected page and whether the support button is visible.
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
  // The base class handles the message first, so each snapshot shows the state after that step of
  // the animation, not before it. Timer messages with other ids pass through unrecorded.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    LRESULT result = CMainWnd::HandleMessage(message, wParam, lParam);
    if (message == WM_TIMER && wParam == kInstallProgressTimerId) {
      ++installTimerTicks;
      CPaintManagerUI& pm = GetPaintManager();
      // The interface string and the cast must name the same control class, because static_cast
      // checks nothing at run time.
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
  // Static because a timer callback is a plain function pointer, so its lambda cannot capture.
  // There is therefore one slot: a second call made before the first action has run replaces that
  // action.
  static std::function<void()> pending;
  pending = std::move(action);
  // A timer without a window reaches its callback through whichever loop on this thread dispatches
  // the message, a modal window's own loop included. The 300 ms give that window time to appear.
  SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
    // Stopped before the action runs, so the action happens once even if it dispatches messages
    // itself.
    KillTimer(nullptr, id);
    pending();
  });
}

// Gives each test its own temporary folder, client context and catalogue, and replaces the opening
// of pages by a record of them. The window is created by Open or OpenCentred, not by SetUp, so a
// test can first write the list file or set a screen override.
class MainWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestSkin();
    // The path places the client in the temporary folder, where the tests then write and read
    // gameList.dat and gameTools.ini.
    const std::wstring exe = folder_.File(L"Korvessa.exe");
    context_ = std::make_unique<ClientContext>(exe.c_str());
    // Downloads go to the test's own folder unless the test picks another.
    wcscpy(context_->SavedDownloadFolder, folder_.Path().c_str());
    // Pages are opened from the window's worker.
    SetShellRunner([this](const wchar_t*, const wchar_t* file, const wchar_t* parameters,
                          int show) {
      // The worker thread writes the record while the test thread reads it through Opened(), so
      // both take the lock.
      std::lock_guard<std::mutex> lock(openedMutex_);
      // An entry is the file, the parameters if there are any, and the show value, parted by
      // spaces. A page opened without parameters and with show value 1 is kept as its address
      // followed by " 1".
      opened_.push_back(std::wstring(file) + (parameters ? L" " + std::wstring(parameters) : L"") +
                        L" " + std::to_wstring(show));
      return true;
    });
  }
  void TearDown() override {
    // Both overrides are static and outlast the window. Resetting them here also covers a test
    // that a failed ASSERT ended early.
    CPaintManagerUI::SetDpiOverride(0);
    CPaintManagerUI::SetWorkAreaOverride(nullptr);
    // Several tests destroy or close the window themselves, so the handle may already be dead.
    if (window_ && IsWindow(window_->GetHWND())) DestroyWindow(window_->GetHWND());
    window_.reset();  // its worker ends before the recorder goes
    // The recorder holds a pointer to this fixture and must not stay installed once the fixture is
    // gone.
    SetShellRunner(nullptr);
    // The window's end posts WM_QUIT for the program's loop; these tests have none.
    MSG quit;
    // A WM_QUIT left in the queue would reach the message loop of the next test.
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  // A fixed place on the screen, whatever the display's size. The tests of the menu's placement
  // choose y to leave more or less room below the window.
  RecordingMainWnd& Open(int y = 40) {
    OpenCentred();
    // SWP_NOSIZE makes the call ignore the two zeros, so the window keeps the size it was created
    // with.
    SetWindowPos(window_->GetHWND(), nullptr, 40, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PumpMessages(100);
    return *window_;
  }
  // Created and centred as the client's start does.
  RecordingMainWnd& OpenCentred() {
    // A second call builds the new window before the old object is deleted, so the old window
    // handle must be gone by then. References returned by earlier calls are dead from here on.
    window_ = std::make_unique<RecordingMainWnd>(*context_, catalogue_);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in
    // a function that returns one.
    EXPECT_TRUE(window_->EngineLoaded());
    EXPECT_NE(window_->Create(nullptr, CMainWnd::kTitle, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0),
              nullptr);
    window_->CenterWindow();
    PumpMessages(100);
    return *window_;
  }
  // The test vendor server's address for a file, or empty outside the harness.
  static std::string Server() {
    // The address must end in a slash, since ServerFile appends to it directly. Tests that need
    // the server assert first that this is not empty.
    const char* server = getenv("KORVESSA_TEST_SERVER");
    return server != nullptr ? server : "";
  }
  static std::wstring ServerFile(const std::string& file, const std::string& knobs) {
    // The knobs are one segment of the path: "tag=a,rate=5" and "x.rar" give
    // "k/tag=a,rate=5/files/x.rar" after the server's address.
    return Widen(Server() + "k/" + knobs + "/files/" + file);
  }
  // Starts the first row's download; the notice that comes before the first is dismissed.
  void StartFirstRow() {
    // A failed ASSERT in a helper leaves the helper, not the test that called it.
    ASSERT_GT(window_->List()->GetCount(), 0);
    // Must be set before the click, which does not return while the notice is open. The first
    // click is used up by the notice and the second starts the download, so this helper suits a
    // window that has not shown its notice yet.
    WhileModal([] {
      if (HWND notice = FindWindowW(L"MessageWnd", L"CMessageWnd")) {
        PostMessageW(notice, WM_CLOSE, 0, 0);
      }
    });
    Click(window_->List()->GetRow(0)->FindControl(L"GameLoad"));
    Click(window_->List()->GetRow(0)->FindControl(L"GameLoad"));
  }
  int RowProgress(int row) {
    // Searched from the row, because the install page has a control named "progress" too.
    CControlUI* bar = window_->List()->GetRow(row)->FindControl(L"progress");
    return static_cast<CProgressUI*>(bar->GetInterface(L"Progress"))->GetValue();
  }
  bool RunUntil(const std::function<bool()>& done, DWORD ms) {
    // placeholder
    const DWORD start = GetTickCount();
    while (!done() && GetTickCount() - start < ms) PumpMessages(50);
    // Asked once more after the loop, so a condition met during the last pump still counts as
    // success.
    return done();
  }
  CControlUI* Find(const wchar_t* name) { return window_->GetPaintManager().FindControl(name); }
  // A list file of one row, "Alpha", whose address nothing answers.
  bool SaveOneRow() {
    // To be called before Open, so that the new window finds the row in its list file.
    PackageItem saved;
    saved.name = L"Alpha";
    saved.extension = L".rar";
    saved.url = L"https://127.0.0.1:1/alpha.rar";
    return WriteFileBytes(folder_.File(L"gameList.dat"), FormatDownloadList({&saved}));
  }
  int Page() {
    // 0 is the page with the licence option, 1 the progress page, 2 the download list.
    return static_cast<CTabLayoutUI*>(Find(L"tab_layout")->GetInterface(L"TabLayout"))->GetCurSel();
  }
  // Sends a real mouse click to the control's centre; edges at 100 and 200 give 150. SendMessageW
  // returns after the handler has finished, so a click that opens a modal window comes back when
  // that window has closed. Such a click needs WhileModal set up beforehand.
  void Click(CControlUI* control) {
    ASSERT_NE(control, nullptr);
    // A waiting paint is handled before the position is read, so that the click uses the layout as
    // it now stands.
    UpdateWindow(window_->GetHWND());
    const RECT& rc = control->GetPos();
    const LPARAM point = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    // The window is taken from the control's own manager, so the same helper also clicks entries
    // in the support menu, which is a separate window.
    HWND window = control->GetManager()->GetPaintWindow();
    SendMessageW(window, WM_MOUSEMOVE, 0, point);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(window, WM_LBUTTONUP, 0, point);
  }
  // Relies on the licence option being selected, as it is in a freshly opened window. The page
  // changes when the progress animation has run through, hence the wait of up to five seconds.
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
  // This lock and the record are declared after window_, so without the reset in TearDown they
  // would be destroyed before the window whose worker uses them.
  std::mutex openedMutex_;
  std::vector<std::wstring> opened_;
  std::vector<std::wstring> Opened() {
    // Returns a copy made under the lock, so the caller can compare it while the worker goes on
    // recording.
    std::lock_guard<std::mutex> lock(openedMutex_);
    return opened_;
  }
};

TEST_F(MainWndTest, TheOptionGatesTheInstallAndTheProgressLeadsToTheDownloadPage) {
  RecordingMainWnd& window = Open();
  EXPECT_EQ(Page(), 0);
  EXPECT_FALSE(Find(L"btnMenu")->IsVisible());
  // The option starts selected, so this click clears it.
  Click(Find(L"option_license"));
  EXPECT_FALSE(static_cast<COptionUI*>(Find(L"option_license"))->IsSelected());
  Click(Find(L"btn_install"));
  // Long enough for a wrongly started animation to show itself by a tick.
  PumpMessages(300);
  EXPECT_EQ(Page(), 0) << "without consent nothing moves";
  EXPECT_EQ(window.installTimerTicks, 0);

  Click(Find(L"option_license"));
  Click(Find(L"btn_install"));
  EXPECT_EQ(Page(), 1);
  const DWORD start = GetTickCount();
  while (window.installTimerTicks < 12 && GetTickCount() - start < 5000) PumpMessages(50);
  // Time for a thirteenth tick, which would break the exact count below if the timer had not been
  // stopped.
  PumpMessages(400);
  ASSERT_EQ(window.ticks.size(), 12u) << "eleven steps and the tick that ends the timer";
  // Tick 3 must show 30 and "30%" on page 1 with the button hidden. Tick 10 shows 100 and, in the
  // same step, page 2 and the button. The twelfth tick is counted but its values are not compared.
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
  // Published before the window exists. The list stays empty until WM_CATALOGUE_READY arrives,
  // which the two counts below tell apart.
  catalogue_.Publish({first});

  RecordingMainWnd& window = Open();
  EXPECT_EQ(window.List()->GetCount(), 0);
  PostMessageW(window.GetHWND(), WM_CATALOGUE_READY, 1, 0);
  PumpMessages(100);
  EXPECT_EQ(window.List()->GetCount(), 1);

  PackageItem saved;
  saved.name = L"Saved";
  saved.extension = L".rar";
  // Written while the first window is still open, so the test also depends on a plain
  // DestroyWindow not saving the empty or filled list over it.
  ASSERT_TRUE(WriteFileBytes(folder_.File(L"gameList.dat"), FormatDownloadList({&saved})));
  DestroyWindow(window.GetHWND());
  RecordingMainWnd& again = Open();
  ASSERT_EQ(again.List()->GetCount(), 1);
  PostMessageW(again.GetHWND(), WM_CATALOGUE_READY, 1, 0);
  PumpMessages(100);
  // The catalogue still offers Alpha. One row named Saved shows that the message neither added to
  // the loaded list nor replaced it.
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
    // Owner and enabled state are sampled inside the action, because the main window is disabled
    // just for the time the notice is open.
    noticeShown = notice != nullptr && GetWindow(notice, GW_OWNER) == window.GetHWND();
    ownerDisabled = !IsWindowEnabled(window.GetHWND());
    // Alt+F4 closes it as its button does.
    if (notice != nullptr) PostMessageW(notice, WM_CLOSE, 0, 0);
  });
  // Returns after the notice has closed, so the values set by the action can be checked at once.
  Click(window.List()->GetRow(0)->FindControl(L"GameLoad"));
  EXPECT_TRUE(noticeShown);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(window.GetHWND()));
  // The click that brought up the notice does not start the download; the user has to click again.
  EXPECT_EQ(window.List()->GetRow(0)->Item().status, ITEM_NOT_STARTED);

  Click(window.List()->GetRow(0)->FindControl(L"GameLoad"));
  EXPECT_EQ(FindWindowW(L"MessageWnd", nullptr), nullptr);
  // The exact status is left open: the address refuses connections, so the download may already
  // have failed by now.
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
    // The start of the text is enough to show that the edit is filled; the copy is cut at 63
    // characters and a terminator.
    wchar_t start[64] = L"";
    if (edit != nullptr) GetWindowTextW(edit, start, 64);
    text = start;
    // Posted rather than sent, so the action returns to the modal loop before the window goes
    // away.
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
  // Points are relative to the window's corner, for a window at 100 % scale. The band is 50 pixels
  // high: y = 49 still drags, y = 50 no longer does. The close button lies within the band but
  // answers HTCLIENT, so that it receives its clicks.
  const struct {
    int x, y;
    LRESULT hit;
  } cases[] = {{300, 20, HTCAPTION},
               {(close.left + close.right) / 2, (close.top + close.bottom) / 2, HTCLIENT},
               {300, 49, HTCAPTION},
               {300, 50, HTCLIENT},
               {500, 600, HTCLIENT}};
  for (const auto& c : cases) {
    // WM_NCHITTEST takes screen coordinates, so the window's corner is added: with the window at
    // 40, 40 the point 300, 49 becomes 340, 89.
    const LPARAM point = MAKELPARAM(before.left + c.x, before.top + c.y);
    EXPECT_EQ(SendMessageW(window.GetHWND(), WM_NCHITTEST, 0, point), c.hit) << c.x << "," << c.y;
  }
  // Windows normally maximises a window on a double click in its caption, and the band reports
  // itself as one.
  SendMessageW(window.GetHWND(), WM_NCLBUTTONDBLCLK, HTCAPTION,
               MAKELPARAM(before.left + 300, before.top + 20));
  RECT after;
  GetWindowRect(window.GetHWND(), &after);
  EXPECT_TRUE(EqualRect(&before, &after));
  EXPECT_EQ(after.right - after.left, 1000);
  EXPECT_EQ(after.bottom - after.top, 800);
  // The kit draws the window's shadow; a second one from the system would show beside it.
  EXPECT_EQ(GetClassLongPtrW(window.GetHWND(), GCL_STYLE) & CS_DROPSHADOW, 0);
}

bool Inside(const RECT& inner, const RECT& outer) {
  // Shared edges count as inside, so a window that fills the work area exactly passes.
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

RECT ScreenRect(HWND window, const RECT& client) {
  RECT rc = client;
  // A null target means the screen. The count of 2 treats the rectangle as its two corner points.
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

// Screens whose work area (without the taskbar) is smaller than the window at the monitor's
// scale: the window shrinks just enough, keeping its proportions, and the folder field, the
// support button and the menu stay on the screen, the menu beside its button.
TEST_F(MainWndTest, TheWindowFitsTheScreensWorkAreaAndTheMenuOpensBesideItsButton) {
  // The design size is 1000 x 800. In the first area the height limits the scale: 728 * 96 / 800 =
  // 87.36, so 87 dpi. The second gives 1040 * 96 / 800 = 124.8, so 124 instead of 144. The last
  // two have room for the full scale; the third needs 1500 x 1200 of its 2560 x 1400.
  const struct {
    const char* screen;
    unsigned dpi;
    RECT area;
  } screens[] = {
      {"1366 x 768 at 100 %", 96, {0, 0, 1366, 728}},
      {"1920 x 1080 at 150 %", 144, {0, 0, 1920, 1040}},
      {"2560 x 1440 at 150 %", 144, {0, 0, 2560, 1400}},
      {"1920 x 1080 at 100 %, taskbar on the left", 96, {62, 0, 1920, 1080}},
  };
  for (const auto& screen : screens) {
    SCOPED_TRACE(screen.screen);
    // Both overrides come before the window is created, since its first size already depends on
    // them.
    CPaintManagerUI::SetDpiOverride(screen.dpi);
    CPaintManagerUI::SetWorkAreaOverride(&screen.area);
    RecordingMainWnd& window = OpenCentred();
    CPaintManagerUI& pm = window.GetPaintManager();
    const unsigned dpi = pm.GetDpi();
    const ui::Pair room = {screen.area.right - screen.area.left,
                           screen.area.bottom - screen.area.top};
    // This checks that the window agrees with the shared rule; the next test pins the resulting
    // numbers.
    EXPECT_EQ(dpi, ui::FittedDpi(screen.dpi, {1000, 800}, room));
    RECT rc;
    GetWindowRect(window.GetHWND(), &rc);
    EXPECT_TRUE(Inside(rc, screen.area));
    EXPECT_EQ(rc.right - rc.left, ui::ScaleForDpi(1000, dpi));
    EXPECT_EQ(rc.bottom - rc.top, ui::ScaleForDpi(800, dpi));

    ToDownloadPage();
    // The download page has just become visible, so its paint is handled before positions are
    // read.
    UpdateWindow(window.GetHWND());
    for (const wchar_t* name : {L"savePathGame", L"btnChangePath", L"btnMenu", L"downloadlist"}) {
      EXPECT_TRUE(Inside(ScreenRect(window.GetHWND(), Find(name)->GetPos()), screen.area))
          << Narrow(name);
    }
    Click(Find(L"btnMenu"));
    PumpMessages(100);
    HWND menu = FindWindowW(L"UikitMenuWnd", nullptr);
    ASSERT_NE(menu, nullptr);
    RECT menuRc;
    GetWindowRect(menu, &menuRc);
    const RECT button = ScreenRect(window.GetHWND(), Find(L"btnMenu")->GetPos());
    EXPECT_EQ(menuRc.left - rc.left, pm.Scale(900));
    // The menu opens under the window if 170 design units are free there, otherwise it overlaps
    // the window from 680 down. On the last screen an 800 pixel window centred in 1080 leaves 140,
    // so 680 applies.
    const bool below = screen.area.bottom - rc.bottom >= pm.Scale(170);
    EXPECT_EQ(menuRc.top - rc.top, pm.Scale(below ? 800 : 680));
    EXPECT_TRUE(Inside(menuRc, screen.area));
    // Beside the button: over its column, touching or just above its bottom edge.
    EXPECT_GE(menuRc.right, button.left);
    EXPECT_LE(menuRc.left, button.right);
    EXPECT_LE(std::abs(menuRc.top - button.bottom), pm.Scale(125));
    // The menu goes before its window, so the next round's search by class name cannot find an old
    // one.
    DestroyWindow(menu);
    PumpMessages(50);
    DestroyWindow(window.GetHWND());
  }
}

// The monitor's scale changes, or the window lands on a monitor with less room: the same rule.
TEST_F(MainWndTest, ANewScaleOrASmallerWorkAreaRefitsTheWindow) {
  const RECT wide = {0, 0, 1920, 1040};
  CPaintManagerUI::SetWorkAreaOverride(&wide);
  RecordingMainWnd& window = OpenCentred();
  HWND handle = window.GetHWND();
  RECT rc;
  GetWindowRect(handle, &rc);
  // The figures below start from a display at 96 dpi, where the window has its design size.
  ASSERT_EQ(rc.right - rc.left, 1000);

  // The size the system would propose for 144 dpi, 1.5 times 1000 x 800. It is too tall for the
  // 1040 available, so the window must not simply take it.
  RECT suggested = {100, 20, 100 + 1500, 20 + 1200};
  SendMessageW(handle, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  GetWindowRect(handle, &rc);
  // 1040 * 96 / 800 = 124.8 is cut to 124. The sides then are 1000 * 124 / 96 = 1291.7 and 800 *
  // 124 / 96 = 1033.3, rounded to the nearest pixel.
  EXPECT_EQ(window.GetPaintManager().GetDpi(), 124u);
  EXPECT_EQ(rc.right - rc.left, 1292);
  EXPECT_EQ(rc.bottom - rc.top, 1033);
  EXPECT_TRUE(Inside(rc, wide));

  const RECT laptop = {0, 0, 1366, 728};
  CPaintManagerUI::SetWorkAreaOverride(&laptop);
  // The override by itself notifies nobody, so the message that Windows sends on such a change is
  // sent by hand.
  SendMessageW(handle, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
  GetWindowRect(handle, &rc);
  // The height decides again: 728 * 96 / 800 = 87.36, cut to 87, which makes the window 906 x 725.
  EXPECT_EQ(window.GetPaintManager().GetDpi(), 87u);
  EXPECT_EQ(rc.right - rc.left, 906);
  EXPECT_EQ(rc.bottom - rc.top, 725);
  EXPECT_TRUE(Inside(rc, laptop));
}

// The title bar, Alt+Tab and the taskbar button take the program's icon from the window, each at
// the size the system draws it. (Asked in the same process: Wine answers WM_GETICON from
// another process with nothing.)
TEST_F(MainWndTest, TheWindowCarriesTheProgramIconAtTheSystemSizes) {
  HWND window = Open().GetHWND();
  for (const auto& [which, metric] :
       {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
    // WM_GETICON hands out a handle that stays the window's, so it is not destroyed here.
    auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
    ASSERT_NE(icon, nullptr) << which;
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour = {};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, GetSystemMetrics(metric)) << which;
    EXPECT_EQ(colour.bmBitsPixel, 32) << which;
    // GetIconInfo creates both bitmaps for the caller, who has to delete them.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
}

TEST_F(MainWndTest, TheSupportMenuOpensBelowOrOverTheWindowAndItsLinksOpen) {
  const int screen = GetSystemMetrics(SM_CYSCREEN);
  // With its top at 40 the window ends at 840, and the menu fits below if 170 more pixels are
  // free. The second place leaves 100 pixels under the window, too few, so the menu opens over it
  // at 680.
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
  // A chosen entry closes the menu, so it is opened afresh for each one.
  for (const wchar_t* entry : {L"relationKefu", L"openRemoteTool", L"Open360"}) {
    Click(Find(L"btnMenu"));
    PumpMessages(100);
    HWND menu = FindWindowW(L"UikitMenuWnd", nullptr);
    ASSERT_NE(menu, nullptr);
    // The kit keeps the window object's pointer in the user data as a CWindowWnd. It is cast back
    // to that type first and then down to the derived class, so that the compiler can adjust the
    // address. This works because the menu belongs to this process.
    auto* manager = static_cast<WindowImplBase*>(
        reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(menu, GWLP_USERDATA)));
    Click(manager->GetPaintManager().FindControl(entry));
    PumpMessages(100);
    EXPECT_EQ(FindWindowW(L"UikitMenuWnd", nullptr), nullptr) << "a chosen entry closes the menu";
  }
  Click(Find(L"gameHelpPlay"));
  // The worker opens the pages some time after the clicks, so the test waits for all four before
  // comparing. They must appear in the order of the clicks.
  ASSERT_TRUE(RunUntil([&] { return Opened().size() == 4; }, 5000));
  EXPECT_EQ(Opened(), (std::vector<std::wstring>{L"https://127.0.0.1:8443/support/chat 1",
                                                 L"https://127.0.0.1:8443/support/remote 1",
                                                 L"https://127.0.0.1:8443/support/archiver 1",
                                                 L"https://127.0.0.1:8443/support/help 1"}));
}

TEST_F(MainWndTest, ClosingSavesTheListAndEndsTheLoop) {
  PackageItem saved;
  saved.name = L"Alpha";
  saved.extension = L".rar";
  saved.status = ITEM_PAUSED;
  const std::wstring list = folder_.File(L"gameList.dat");
  // The first two values are messages to post; 0 stands for a click on the close button. The casts
  // give the list a single element type.
  for (UINT close : {static_cast<UINT>(WM_SAVE_AND_CLOSE), static_cast<UINT>(WM_CLOSE), 0u}) {
    // Written anew in each round, because the round before left the row saved as stopped.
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
    // A loop of its own instead of PumpMessages, since the WM_QUIT itself and its exit code are
    // what is checked.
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
    // The file went in as paused, so finding stopped proves that closing rewrote it; an untouched
    // file would still say paused.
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
    // #32770 is the window class of the system's dialogs, to which the folder browser belongs.
    HWND browser = FindWindowW(L"#32770", nullptr);
    wchar_t text[64] = L"";
    HWND label = browser != nullptr ? GetDlgItem(browser, 0x3742) : nullptr;
    if (label != nullptr) GetWindowTextW(label, text, 64);
    title = text;
    owned = browser != nullptr && GetWindow(browser, GW_OWNER) == window.GetHWND();
    // The same command the Cancel button sends, posted so that the dialog ends after the action
    // has returned.
    if (browser != nullptr) PostMessageW(browser, WM_COMMAND, IDCANCEL, 0);
  });
  Click(Find(L"btnChangePath"));
  EXPECT_TRUE(owned);
  EXPECT_EQ(title, L"选择文件路径");
  EXPECT_EQ(Find(L"savePathGame")->GetText(), shown);
  // The field and the list hold the folder separately, so both are compared.
  EXPECT_EQ(std::wstring(window.List()->Folder()), shown);
  wchar_t stored[8] = L"";
  // The call returns the number of characters it copied; zero shows that cancelling stored no
  // folder.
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
  // Coming to the front must not leave the window pinned above other programs.
  EXPECT_EQ(GetWindowLongPtrW(window.GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

// A control that counts the ticks of a timer the kit keeps for it.
class TickCounter : public CControlUI {
 public:
  int ticks = 0;
  void DoEvent(TEventUI& event) override {
    // Counted and then passed on, so the control otherwise behaves as its base class does.
    if (event.Type == UIEvent::Timer) ++ticks;
    CControlUI::DoEvent(event);
  }
};

// Every timer message of the window brings the downloads up to date first: with the poll's own
// timer gone, the kit's timers keep a running download's row moving, and still reach the kit.
TEST_F(MainWndTest, EveryTimerPollsTheDownloadsAndTheKitsTimersReachTheKit) {
  ASSERT_FALSE(Server().empty()) << "run under tests/harness/run_all.sh";
  PackageItem slow;
  slow.name = L"Slow";
  slow.extension = L".rar";
  // The tick count in the tag gives each run its own address. The rate is set so that the download
  // is still running when the timers are examined.
  slow.url = ServerFile("classic_maps.rar",
                        "tag=timers-" + std::to_string(GetTickCount()) + ",rate=300000");
  ASSERT_TRUE(WriteFileBytes(folder_.File(L"gameList.dat"), FormatDownloadList({&slow})));
  RecordingMainWnd& window = Open();
  ToDownloadPage();
  StartFirstRow();
  // Progress before the poll timer is removed shows that the download really is under way.
  ASSERT_TRUE(RunUntil([&] { return RowProgress(0) >= 2; }, 30000));

  KillTimer(window.GetHWND(), TaskControl::kPollTimerId);
  auto* counter = new TickCounter();
  ASSERT_TRUE(static_cast<CContainerUI*>(window.GetPaintManager().GetRoot())->Add(counter));
  ASSERT_TRUE(window.GetPaintManager().SetTimer(counter, 7, 40));
  // Read after the poll timer has gone, so further movement of the row has to come from the other
  // timers' messages.
  const int before = RowProgress(0);
  // Both, however fast the download runs: the row moves and the kit's timer ticks.
  EXPECT_TRUE(RunUntil([&] { return RowProgress(0) >= before + 2 && counter->ticks > 5; }, 20000))
      << "the row stood still at " << before << " or the kit's timer ticked " << counter->ticks
      << " times";
  // Stopped while the control and the window both still exist.
  window.GetPaintManager().KillTimer(counter, 7);
}

// A start without the network: the empty list says the client keeps trying, and the rows come
// as soon as the server answers.
TEST_F(MainWndTest, AnOfflineStartSaysSoAndFillsTheListWhenTheServerAnswers) {
  const std::string server = Server();
  ASSERT_FALSE(server.empty()) << "run under tests/harness/run_all.sh";
  // The last colon stands before the port. atoi stops at the slash that follows the number.
  const size_t portAt = server.rfind(':');
  TcpRelay relay(atoi(server.c_str() + portAt + 1));
  ASSERT_NE(relay.Port(), 0);
  // The connection is cut before the fetch starts, so its first attempt already fails.
  relay.Cut();
  // Keeps the server's address up to and including the colon and puts the relay's port in place of
  // its own.
  const std::string viaRelay = server.substr(0, portAt + 1) + std::to_string(relay.Port()) + "/";
  UseDevelopmentServer(viaRelay.c_str());

  RecordingMainWnd& window = Open();
  ToDownloadPage();
  auto* list = static_cast<CListUI*>(Find(L"downloadlist")->GetInterface(L"List"));
  EXPECT_EQ(list->GetEmptyText(), L"暂无内容");
  // A manual-reset event: once set it stays set, so the fetch thread sees it whenever it next
  // looks.
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  StartCatalogueFetch(&catalogue_, context_.get(), stop);
  EXPECT_TRUE(
      RunUntil([&] { return list->GetEmptyText() == L"无法连接服务器，正在重试…"; }, 20000));
  // Time for further attempts, which must leave the list empty while the relay is cut.
  PumpMessages(9000);
  EXPECT_EQ(window.List()->GetCount(), 0);

  ASSERT_TRUE(relay.Restore());
  EXPECT_TRUE(RunUntil([&] { return window.List()->GetCount() > 0; }, 30000));
  // The retry text has to be withdrawn after success, not merely be covered by the rows.
  EXPECT_EQ(list->GetEmptyText(), L"暂无内容");
  SetEvent(stop);
  // The thread works with the catalogue, the context and the event, so it must have ended before
  // the event is closed and the fixture goes.
  EXPECT_EQ(WaitForSingleObject(context_->CatalogueThread, 30000), WAIT_OBJECT_0);
  CloseHandle(stop);
  // The server address is shared by the whole process, so the relay's address is taken back for
  // the tests that follow.
  UseDevelopmentServer("");
}

// The user picks another folder: the field shows it, gameTools.ini keeps it, the next download
// lands in it, and the next start shows it without asking.
TEST_F(MainWndTest, AChosenFolderIsShownKeptAndUsed) {
  ASSERT_FALSE(Server().empty()) << "run under tests/harness/run_all.sh";
  // On the desktop, where the folder browser's tree starts.
  wchar_t desktop[MAX_PATH] = L"";
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop), S_OK);
  TempFolder chosen(std::wstring(desktop) + L"\\");
  // Path() ends in a backslash, while the field and the ini file hold the folder without one.
  const std::wstring chosenPath = chosen.Path().substr(0, chosen.Path().size() - 1);
  PackageItem readme;
  readme.name = L"Readme";
  readme.extension = L".rar";
  // The served file is a .txt, but the saved name is built from the row's name and extension,
  // hence Readme.rar below.
  readme.url = ServerFile("classic_readme.txt", "tag=folder-" + std::to_string(GetTickCount()));
  ASSERT_TRUE(WriteFileBytes(folder_.File(L"gameList.dat"), FormatDownloadList({&readme})));
  RecordingMainWnd& window = Open();
  ToDownloadPage();
  WhileModal([&] {
    HWND browser = FindWindowW(L"#32770", nullptr);
    if (browser == nullptr) return;
    // Sent, so the selection is made before the posted OK is handled. The other order would accept
    // the browser's initial folder.
    SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(chosenPath.c_str()));
    PostMessageW(browser, WM_COMMAND, IDOK, 0);
  });
  Click(Find(L"btnChangePath"));
  EXPECT_EQ(Find(L"savePathGame")->GetText(), chosenPath);
  wchar_t stored[MAX_PATH] = L"";
  GetPrivateProfileStringW(L"soft", L"DriveUrlW2V", L"", stored, MAX_PATH,
                           folder_.File(L"gameTools.ini").c_str());
  EXPECT_EQ(std::wstring(stored), chosenPath);

  StartFirstRow();
  ASSERT_TRUE(
      RunUntil([&] { return window.List()->GetRow(0)->Item().status == ITEM_FINISHED; }, 30000));
  EXPECT_TRUE(FileExists(chosen.File(L"Readme.rar")));
  // The folder preset in SetUp must no longer be used once the user has chosen another.
  EXPECT_FALSE(FileExists(folder_.File(L"Readme.rar")));

  DestroyWindow(window.GetHWND());
  // Stands for a restart. Unlike in SetUp no folder is preset, so the path shown afterwards has to
  // come from the stored configuration, which is loaded before the window opens.
  context_ = std::make_unique<ClientContext>(folder_.File(L"Korvessa.exe").c_str());
  ASSERT_TRUE(context_->LoadConfiguration());
  Open();
  EXPECT_EQ(Find(L"savePathGame")->GetText(), chosenPath);
}

// An automation client in the window's own thread: it joins an apartment as clients do.
class MainWndAccessibilityTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }
  void TearDown() override {
    // The window is torn down while COM is still initialised, since its accessible objects belong
    // to this apartment.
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
  // Performs the button's action through its accessible object, without any mouse message from the
  // test.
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
  // No messages are dispatched between here and the checks below, so the animation cannot move on
  // and the bar, its accessible value and the label must all agree.
  const std::wstring shown = std::to_wstring(control->GetValue()) + L"%";
  EXPECT_EQ(AccValue(bar.get()), shown);
  EXPECT_NE(FindAccessible(root.get(), shown, ROLE_SYSTEM_STATICTEXT), nullptr)
      << "the percentage beside the bar is read too";

  while (Page() != 2 && GetTickCount() - start < 5000) PumpMessages(50);
  ASSERT_EQ(Page(), 2);
  // The object found earlier is kept and asked again: it must still answer, now as invisible,
  // while a new search no longer finds a progress bar.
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
  // Searched from the row rather than the window, so that the button found is this row's.
  AccessibleRef startButton = FindAccessible(row.get(), L"开始下载", ROLE_SYSTEM_PUSHBUTTON);
  ASSERT_NE(startButton, nullptr);

  bool ran = false;
  HWND notice = nullptr;
  std::wstring title;
  // Starts as a failure, so the check below fails if the notice or its button was never found.
  HRESULT pressed = E_FAIL;
  WhileModal([&] {
    // Set before anything can return early. The wait below needs it because notice is still null,
    // and so not a window, until the action has run.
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
  // The notice may still be open or yet to appear when this returns, so the loop below waits until
  // the action has run and the notice is gone.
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

  // The object obtained before the notice is used again, so it has to outlive the modal window.
  ASSERT_EQ(AccDoDefaultAction(startButton.get()), S_OK);
  PumpMessages(100);
  EXPECT_EQ(FindWindowW(L"MessageWnd", nullptr), nullptr);
  EXPECT_NE(window.List()->GetRow(0)->Item().status, ITEM_NOT_STARTED);
}

}  // namespace
