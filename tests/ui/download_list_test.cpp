// The download list in a real window of the kit holding the main window's layout, with our
// xldl.dll and the test vendor server: rows from the list file and from the catalogue, every
// row button clicked as a user would, real downloads, and the list file written back.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_rows.h"
#include "demo_bytes.h"
#include "denied_folder.h"
#include "download_folder.h"
#include "download_list.h"
#include "http_transport.h"
#include "kit_test_support.h"
#include "layouts.h"
#include "list_file.h"
#include "recycle_bin.h"
#include "task_states.h"
#include "task_text.h"
#include "tcp_relay.h"
#include "temp_folder.h"
#include "web_mark.h"
#include "window_impl_base.h"

namespace {

using DownEngine::CDownWrapper;

constexpr uint32_t kRowBackground = 0xFF0C0D0F;
constexpr uint32_t kHotRowBackground = 0xFF2D313C;
constexpr char kMaps[] = "classic_maps.rar";
constexpr size_t kMapsSize = 5 * 1024 * 1024 + 7;
constexpr char kReadme[] = "classic_readme.txt";

// The main window's layout on its download page, the list on it, and the timer and click
// routing the client's main window gives it.
class ListWindow : public WindowImplBase {
 public:
  ListWindow(CDownWrapper& engine, const Catalogue& catalogue)
      : engine_(engine), catalogue_(catalogue) {}
  ~ListWindow() override {
    if (GetHWND() != nullptr) DestroyWindow(GetHWND());
  }

  bool Open() {
    UseTestSkin();
    if (Create(nullptr, L"list", WS_POPUP, WS_EX_TOPMOST, 0, 0, 1000, 800) == nullptr) {
      return false;
    }
    ::ShowWindow(GetHWND(), SW_SHOWNOACTIVATE);
    UpdateWindow(GetHWND());
    return list_ != nullptr;
  }
  DownloadList& List() { return *list_; }
  // The list object goes first while the window stays, as when the client's window outlives
  // it in a test; the rows leave the window's list.
  void DropList() { list_.reset(); }
  std::vector<UINT_PTR> timers;  // ids of the WM_TIMER messages seen

 protected:
  LPCWSTR GetWindowClassName() const override { return L"DownloadListTestWindow"; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"MainWnd.xml"; }
  void InitWindow() override {
    if (auto* tabs = static_cast<CTabLayoutUI*>(
            m_pm.FindControl(L"tab_layout") != nullptr
                ? m_pm.FindControl(L"tab_layout")->GetInterface(L"TabLayout")
                : nullptr)) {
      tabs->SelectItem(2);
    }
    list_ = std::make_unique<DownloadList>(m_pm, engine_, catalogue_, 4);
  }
  void Notify(TNotifyUI& msg) override {
    if (msg.sType == L"click" && list_) list_->OnRowButton(msg.pSender);
  }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TIMER) {
      timers.push_back(wParam);
      if (list_) list_->PollDownloads(wParam);
      if (wParam == TaskControl::kPollTimerId) return 0;
    }
    return WindowImplBase::HandleMessage(message, wParam, lParam);
  }

 private:
  CDownWrapper& engine_;
  const Catalogue& catalogue_;
  std::unique_ptr<DownloadList> list_;
};

PackageItem Package(const std::wstring& name, const std::wstring& extension,
                    const std::wstring& url) {
  PackageItem item;
  item.name = name;
  item.extension = extension;
  item.url = url;
  return item;
}

// The text the window's tooltip control holds for the kit's one tool.
std::wstring ShownTip(ListWindow& window) {
  HWND tip = nullptr;
  while ((tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr)) != nullptr) {
    if (GetWindow(tip, GW_OWNER) == window.GetHWND()) break;
  }
  if (tip == nullptr) return L"(no tooltip window)";
  wchar_t text[256] = L"";
  TOOLINFOW tool = {};
  tool.cbSize = sizeof(tool);
  tool.hwnd = window.GetHWND();
  tool.uId = 1;
  tool.lpszText = text;
  SendMessageW(tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
  return text;
}

bool Shown(CControlUI* row, const wchar_t* name) {
  CControlUI* control = row->FindControl(name);
  return control != nullptr && control->IsVisible();
}

// Which of a row's switched controls show: the look of its status.
std::wstring Look(MyDownloadListLayout* row) {
  const struct {
    const wchar_t* look;
    std::vector<const wchar_t*> shown;
  } looks[] = {
      {L"new", {L"GameLoad"}},
      {L"downloading", {L"GameStop", L"GameSuspend", L"progress"}},
      {L"finished", {L"GameOperation", L"GameFolder"}},
      {L"paused", {L"LoadContinue", L"progress"}},
      {L"stopped", {L"LoadFail"}},
  };
  const wchar_t* all[] = {L"GameLoad",      L"GameStop",   L"GameSuspend", L"LoadContinue",
                          L"GameOperation", L"GameFolder", L"LoadFail",    L"progress"};
  for (const auto& look : looks) {
    bool match = true;
    for (const wchar_t* name : all) {
      const bool expected =
          std::find_if(look.shown.begin(), look.shown.end(),
                       [&](const wchar_t* s) { return wcscmp(s, name) == 0; }) != look.shown.end();
      match = match && Shown(row, name) == expected;
    }
    if (match) return look.look;
  }
  return L"mixed";
}

class DownloadListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* server = getenv("KORVESSA_TEST_SERVER");
    ASSERT_NE(server, nullptr) << "run under tests/harness/run_all.sh";
    server_ = server;
    ASSERT_TRUE(engine_.Loaded()) << engine_.Error();
    engine_.Init();
    tag_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           std::to_string(GetTickCount());
    // Explorer is opened from the window's worker.
    SetItemShower([this](const std::wstring& path) { Record(&shown_, path); });
  }
  void TearDown() override {
    windows_.clear();  // their workers end before the fakes they call go
    SetItemShower(nullptr);
    SetWebMarker(nullptr);
    SetRecycler(nullptr);
  }

  void Record(std::vector<std::wstring>* paths, const std::wstring& path) {
    std::lock_guard<std::mutex> lock(recordMutex_);
    paths->push_back(path);
  }
  std::vector<std::wstring> Recorded(const std::vector<std::wstring>& paths) {
    std::lock_guard<std::mutex> lock(recordMutex_);
    return paths;
  }

  // A file of the vendor server, through knobs such as "rate=2000000" (this test's tag added).
  std::wstring Url(const std::string& file, const std::string& knobs = "") const {
    return Widen(server_ + "k/tag=" + tag_ + (knobs.empty() ? "" : "," + knobs) + "/files/" + file);
  }

  // Opens the window with the catalogue published and the folder set up.
  ListWindow& Open(CatalogueEntries entries = {}) {
    if (!entries.empty()) catalogue_.Publish(std::move(entries));
    windows_.push_back(std::make_unique<ListWindow>(engine_, catalogue_));
    EXPECT_TRUE(windows_.back()->Open());
    windows_.back()->List().SetUpDownloadFolder(folder_.Path().c_str(), nullptr);
    return *windows_.back();
  }

  void Click(ListWindow& window, CControlUI* control) {
    ASSERT_NE(control, nullptr);
    UpdateWindow(window.GetHWND());  // lays the rows out
    ASSERT_TRUE(control->IsVisible()) << testing::PrintToString(control->GetName());
    const RECT& rc = control->GetPos();
    const LPARAM point = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    SendMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, point);
    SendMessageW(window.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(window.GetHWND(), WM_LBUTTONUP, 0, point);
  }
  void Click(ListWindow& window, int row, const wchar_t* button) {
    Click(window, window.List().GetRow(row)->FindControl(button));
  }

  // Runs the window until done() or about seconds have passed.
  bool RunUntil(const std::function<bool()>& done, int seconds = 60) {
    const DWORD start = GetTickCount();
    while (!done()) {
      if (GetTickCount() - start > static_cast<DWORD>(seconds) * 1000) return false;
      PumpMessages(20);
    }
    return true;
  }

  int Value(ListWindow& window, int row) {
    return window.List().GetRow(row)->Progress()->GetValue();
  }

  // How many GETs of file the server saw for this test.
  int Requests(const std::string& file) {
    char* body = nullptr;
    int length = 0;
    if (!HttpGet((server_ + "_log?tag=" + tag_).c_str(), &body, &length)) return -1;
    const std::string log(body, static_cast<size_t>(length));
    free(body);
    int count = 0;
    for (size_t at = log.find("files/" + file); at != std::string::npos;
         at = log.find("files/" + file, at + 1)) {
      ++count;
    }
    return count;
  }

  // What the end of the process does to the engine: every task stops, keeping its data.
  static void StopEngine() {
    using UnInit = BOOL(WINAPI*)();
    auto unInit = reinterpret_cast<UnInit>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"xldl.dll"), "XL_UnInit")));
    ASSERT_NE(unInit, nullptr);
    unInit();
  }

  static std::string Demo(const char* file, size_t size) {
    std::string bytes(size, '\0');
    FillDemoBytes(file, 0, bytes.data(), bytes.size());
    return bytes;
  }

  std::string server_;
  std::string tag_;
  CDownWrapper engine_;
  Catalogue catalogue_;
  TempFolder folder_;
  std::mutex recordMutex_;  // the fakes below run on the window's worker
  std::vector<std::wstring> shown_;
  std::vector<std::wstring> marked_;
  std::vector<std::wstring> recycled_;
  std::vector<std::unique_ptr<ListWindow>> windows_;
};

TEST_F(DownloadListTest, RowsFromTheListFileShowTheirSavedLooks) {
  const PackageItem items[] = {
      Package(L"Alpha", L".exe", L"https://a/"), Package(L"Beta", L".EXE", L"https://b/"),
      Package(L"Gamma", L".rar", L"https://c/"), Package(L"Delta", L".zip", L"https://d/")};
  std::vector<PackageItem> saved(std::begin(items), std::end(items));
  saved[1].status = ITEM_FINISHED;
  saved[2].status = ITEM_STOPPED;
  saved[3].status = ITEM_DOWNLOADING;  // only a hand-edited file holds this
  std::vector<const PackageItem*> pointers;
  for (const PackageItem& item : saved) pointers.push_back(&item);
  const std::wstring path = folder_.File(L"gameList.dat");
  ASSERT_TRUE(WriteFileBytes(path, FormatDownloadList(pointers)));

  ListWindow& window = Open();
  window.List().LoadDownloadList(path.c_str());
  DownloadList& list = window.List();
  ASSERT_EQ(list.GetCount(), 4);
  UpdateWindow(window.GetHWND());
  EXPECT_EQ(Look(list.GetRow(0)), L"new");
  EXPECT_EQ(Look(list.GetRow(1)), L"finished");
  EXPECT_EQ(Look(list.GetRow(2)), L"stopped");
  EXPECT_EQ(Look(list.GetRow(3)), L"new");
  EXPECT_EQ(list.GetRow(3)->Item().status, ITEM_DOWNLOADING);
  EXPECT_EQ(list.GetRow(0)->FindControl(L"GameName")->GetText(), L"Alpha");
  EXPECT_EQ(list.GetRow(0)->FindControl(L"GameName1")->GetText(), L"[Alpha] 游戏安装包");
  EXPECT_EQ(list.GetRow(1)->FindControl(L"GameName1")->GetText(), L"Beta");
  // Every row has its own controls, tagged with the row, inside a 45-pixel list entry.
  for (int i = 0; i < 4; ++i) {
    MyDownloadListLayout* row = list.GetRow(i);
    EXPECT_STREQ(row->GetClass(), L"DownLoadList");
    EXPECT_EQ(row->GetParent()->GetPos().bottom - row->GetParent()->GetPos().top, 45);
    for (const wchar_t* button : {L"GameLoad", L"GameStop", L"GameFolder", L"LoadFail"}) {
      EXPECT_EQ(MyDownloadListLayout::FromButton(row->FindControl(button)), row) << i;
    }
    if (i > 0) {
      EXPECT_NE(row->FindControl(L"GameLoad"), list.GetRow(0)->FindControl(L"GameLoad"));
    }
  }
  EXPECT_EQ(
      MyDownloadListLayout::FromButton(window.GetPaintManager().FindControl(L"btnChangePath")),
      nullptr);

  // The catalogue does not add to a list the file filled.
  catalogue_.Publish({GameInfo{}});
  list.FillListFromCatalogue();
  EXPECT_EQ(list.GetCount(), 4);
}

TEST_F(DownloadListTest, AMissingOrBrokenListFileLeavesTheListToTheCatalogue) {
  GameInfo first;
  first.type = 4;
  first.packages = {
      Package(L"Alpha", L".exe", L"https://a/"), Package(L"Notes", L".txt", L"https://n/"),
      Package(kMapPackName, L".rar", L"https://m/"), Package(L"Beta", L".7z", L"https://b/")};
  GameInfo second;
  second.type = 4;
  second.packages = {Package(L"Gamma", L".zip", L"https://g/"),
                     Package(L"Delta", L".zip", L"https://d/")};
  ListWindow& window = Open({first, second});
  const std::wstring path = folder_.File(L"gameList.dat");
  for (const char* text : {"", "{\"array\": [", "not json at all"}) {
    ASSERT_TRUE(WriteFileBytes(path, text));
    window.List().LoadDownloadList(path.c_str());
    EXPECT_EQ(window.List().GetCount(), 0) << text;
  }
  window.List().LoadDownloadList(folder_.File(L"missing.dat").c_str());
  window.List().FillListFromCatalogue();
  std::vector<std::wstring> names;
  for (int i = 0; i < window.List().GetCount(); ++i) {
    names.push_back(window.List().GetRow(i)->Item().name);
    EXPECT_EQ(Look(window.List().GetRow(i)), L"new");
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Alpha", L"Beta", L"Gamma"}));
  window.List().FillListFromCatalogue();
  EXPECT_EQ(window.List().GetCount(), 3) << "a second catalogue message adds nothing";
}

TEST_F(DownloadListTest, StartDownloadsToTheFinishedLookWithTheServersBytes) {
  GameInfo first;
  first.type = 4;
  first.packages = {
      Package(L"maps", L".rar", Url(kMaps)), Package(L"readme", L".txt", Url(kReadme)),
      Package(L"setup", L".EXE", Url("classic_106_setup.exe")),
      Package(L"cover", L".JPG", Url(kReadme)), Package(L"notes", L".txt", Url(kReadme))};
  // What comes along unasked is never code, whatever the catalogue says.
  const wchar_t* const kNeverUnasked[][2] = {
      {L"iphlpapi", L".dll"}, {L"run", L".bat"},     {L"link", L".lnk"}, {L"gameTools", L".ini"},
      {L"page", L".html"},    {L"doc", L".pdf.lnk"}, {L"x", L".scr"},    {L"y", L".msi"}};
  for (const auto& kind : kNeverUnasked)
    first.packages.push_back(Package(kind[0], kind[1], Url(kReadme)));
  // A folder the user deleted is made again when a download starts.
  ListWindow& window = Open({first});
  const std::wstring folder = folder_.File(L"made\\again");
  // A companion never takes the name of a file the user has.
  ASSERT_TRUE(ReadyDownloadFolder(folder.c_str()));
  ASSERT_TRUE(WriteFileBytes(folder + L"\\notes.txt", "the user's own notes"));
  window.List().SetUpDownloadFolder(folder.c_str(), nullptr);
  EXPECT_EQ(window.GetPaintManager().FindControl(L"savePathGame")->GetText(), folder);
  window.List().FillListFromCatalogue();
  ASSERT_EQ(window.List().GetCount(), 2);

  Click(window, 0, L"GameLoad");
  EXPECT_EQ(Look(window.List().GetRow(0)), L"downloading");
  EXPECT_TRUE(window.List().Tasks().PollTimerArmed());
  ASSERT_TRUE(RunUntil([&] { return window.List().GetRow(0)->Item().status == ITEM_FINISHED; }));
  EXPECT_EQ(Look(window.List().GetRow(0)), L"finished");
  EXPECT_EQ(Value(window, 0), 100);
  EXPECT_EQ(window.List().GetRow(0)->Progress()->GetText(), L"(100.00%)");
  EXPECT_EQ(ReadFileBytes(folder + L"\\maps.rar"), Demo(kMaps, kMapsSize));
  // Marked as from the internet, as a browser marks what it downloads, where the volume keeps
  // streams (NTFS); on one that keeps none (Wine's drives, FAT) nothing of a mark is left as a
  // file beside it. The row learns the file's identity once the mark is done.
  ASSERT_TRUE(RunUntil([&] { return window.List().GetRow(0)->downloaded.known; }, 10));
  const bool keepsStreams = VolumeKeepsStreams(folder + L"\\maps.rar");
  if (keepsStreams) {
    EXPECT_EQ(ReadFileBytes(folder + L"\\maps.rar:Zone.Identifier"),
              "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=" + Narrow(Url(kMaps)) + "\r\n");
  } else {
    EXPECT_FALSE(FileExists(folder + L"\\maps.rar:Zone.Identifier"));
    EXPECT_FALSE(FileExists(folder + L"\\maps.rar.kvpart:Zone.Identifier"));
  }
  // The companion downloads of the first entry came along, and only they.
  EXPECT_TRUE(RunUntil([&] { return FileExists(folder + L"\\readme.txt"); }, 20));
  EXPECT_TRUE(RunUntil([&] { return FileExists(folder + L"\\cover.JPG"); }, 20));
  if (keepsStreams) {
    EXPECT_TRUE(RunUntil([&] { return FileExists(folder + L"\\readme.txt:Zone.Identifier"); }, 20));
  }
  EXPECT_FALSE(FileExists(folder + L"\\setup.EXE"));
  for (const auto& kind : kNeverUnasked) {
    EXPECT_FALSE(FileExists(folder + L"\\" + kind[0] + kind[1])) << Narrow(kind[1]);
  }
  EXPECT_EQ(ReadFileBytes(folder + L"\\notes.txt"), "the user's own notes");
  // With nothing downloading, the poll timer's next tick ends it.
  ASSERT_TRUE(RunUntil([&] { return !window.List().Tasks().PollTimerArmed(); }, 5));

  // The second start does not fetch the companion again: it finished in this run.
  Click(window, 1, L"GameLoad");
  ASSERT_TRUE(RunUntil([&] { return window.List().GetRow(1)->Item().status == ITEM_FINISHED; }));
  EXPECT_EQ(Requests(kReadme), 2);  // readme.txt and cover.JPG, once each

  // "打开文件所在位置" selects the file in the folder in force at the click.
  Click(window, 0, L"GameFolder");
  const std::wstring other = folder_.File(L"Other, folder");
  window.List().SetUpDownloadFolder(other.c_str(), nullptr);
  Click(window, 0, L"GameFolder");
  ASSERT_TRUE(RunUntil([&] { return Recorded(shown_).size() == 2; }, 10));
  EXPECT_EQ(Recorded(shown_)[0], folder + L"\\maps.rar");
  EXPECT_EQ(Recorded(shown_)[1], other + L"\\maps.rar");
}

// A download that finishes under the pointer: the tip shown takes the row's new words, and never
// keeps the last progress.
TEST_F(DownloadListTest, AFinishedRowsTipUnderThePointerSaysItIsFinished) {
  GameInfo first;
  first.type = 4;
  first.packages = {Package(L"maps", L".rar", Url(kMaps, "rate=300000"))};
  ListWindow& window = Open({first});
  window.List().FillListFromCatalogue();
  Click(window, 0, L"GameLoad");
  const RECT name = window.List().GetRow(0)->FindControl(L"GameName")->GetPos();
  POINT over = {(name.left + name.right) / 2, (name.top + name.bottom) / 2};
  SendMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(over.x, over.y));
  ClientToScreen(window.GetHWND(), &over);
  SetCursorPos(over.x, over.y);
  ASSERT_TRUE(RunUntil([&] { return ShownTip(window).find(L"剩余") != std::wstring::npos; }, 20));
  ASSERT_TRUE(RunUntil([&] { return window.List().GetRow(0)->Item().status == ITEM_FINISHED; }));
  // Once the attachment check is done.
  ASSERT_TRUE(RunUntil([&] { return window.List().GetRow(0)->GetToolTip() != kCheckingNote; }, 20));
  PumpMessages(200);
  EXPECT_EQ(ShownTip(window), window.List().GetRow(0)->GetToolTip());
  EXPECT_EQ(window.List().GetRow(0)->GetToolTip(), kFinishedNote);
}

TEST_F(DownloadListTest, PauseContinueStopAndDownloadAgain) {
  GameInfo first;
  first.type = 4;
  first.packages = {Package(L"slow", L".rar", Url(kMaps, "rate=700000")),
                    Package(L"other", L".rar", Url(kMaps, "rate=3000000"))};
  ListWindow& window = Open({first});
  window.List().FillListFromCatalogue();
  ASSERT_EQ(window.List().GetCount(), 2);

  Click(window, 0, L"GameLoad");
  ASSERT_TRUE(RunUntil([&] { return Value(window, 0) >= 10; }, 20));
  // While it downloads, the row's tooltip tells speed, bytes and time left, and the tip under
  // the pointer keeps up with it.
  const RECT name = window.List().GetRow(0)->FindControl(L"GameName")->GetPos();
  POINT over = {(name.left + name.right) / 2, (name.top + name.bottom) / 2};
  SendMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(over.x, over.y));
  // The real pointer too: one elsewhere makes the window hear that the pointer left it.
  ClientToScreen(window.GetHWND(), &over);
  SetCursorPos(over.x, over.y);
  ASSERT_TRUE(RunUntil(
      [&] { return window.List().GetRow(0)->GetToolTip().find(L"剩余") != std::wstring::npos; },
      5));
  const std::wstring note = window.List().GetRow(0)->GetToolTip();
  EXPECT_NE(note.find(L"/s · "), std::wstring::npos) << testing::PrintToString(note);
  EXPECT_NE(note.find(L" / 5.0 MB · 剩余 "), std::wstring::npos) << testing::PrintToString(note);
  EXPECT_EQ(ShownTip(window), note);
  Click(window, 0, L"GameSuspend");
  EXPECT_EQ(Look(window.List().GetRow(0)), L"paused");
  EXPECT_EQ(window.List().GetRow(0)->GetToolTip(), L"");
  const int paused = Value(window, 0);
  // The only download paused: the next tick of the poll timer reads nothing and ends it.
  ASSERT_TRUE(RunUntil([&] { return !window.List().Tasks().PollTimerArmed(); }, 5));
  PumpMessages(300);
  EXPECT_EQ(Value(window, 0), paused);
  EXPECT_TRUE(FileExists(folder_.File(L"slow.rar.kvpart")));

  Click(window, 0, L"LoadContinue");
  EXPECT_EQ(Look(window.List().GetRow(0)), L"downloading");
  EXPECT_TRUE(window.List().Tasks().PollTimerArmed());
  ASSERT_TRUE(RunUntil([&] { return Value(window, 0) > paused; }, 20));

  // Two downloads polled on the same ticks; stopping one leaves the other running to the end.
  Click(window, 1, L"GameLoad");
  ASSERT_TRUE(RunUntil([&] { return Value(window, 1) > 0; }, 20));
  Click(window, 0, L"GameStop");
  EXPECT_EQ(Look(window.List().GetRow(0)), L"stopped");
  const int stopped = Value(window, 0);
  ASSERT_TRUE(RunUntil([&] { return window.List().GetRow(1)->Item().status == ITEM_FINISHED; }));
  EXPECT_EQ(Look(window.List().GetRow(1)), L"finished");
  EXPECT_EQ(ReadFileBytes(folder_.File(L"other.rar")), Demo(kMaps, kMapsSize));
  EXPECT_EQ(Look(window.List().GetRow(0)), L"stopped");
  EXPECT_FALSE(FileExists(folder_.File(L"slow.rar")));

  // "重新下载" continues from the data the stopped download kept.
  Click(window, 0, L"LoadFail");
  EXPECT_EQ(Look(window.List().GetRow(0)), L"downloading");
  ASSERT_TRUE(RunUntil([&] { return Value(window, 0) > 0; }, 20));
  EXPECT_GE(Value(window, 0), stopped - 1);
  ASSERT_TRUE(RunUntil([&] { return window.List().GetRow(0)->Item().status == ITEM_FINISHED; }));
  EXPECT_EQ(ReadFileBytes(folder_.File(L"slow.rar")), Demo(kMaps, kMapsSize));

  // A finished row downloads again into a new task.
  Click(window, 1, L"GameOperation");
  EXPECT_EQ(Look(window.List().GetRow(1)), L"downloading");
  ASSERT_TRUE(RunUntil([&] { return window.List().GetRow(1)->Item().status == ITEM_FINISHED; }));
  EXPECT_EQ(ReadFileBytes(folder_.File(L"other.rar")), Demo(kMaps, kMapsSize));
}

// What the Recycle Bin of the drive holding path holds: items and bytes.
std::pair<long long, long long> RecycleBinOf(const std::wstring& path) {
  SHQUERYRBINFO bin = {};
  bin.cbSize = sizeof bin;
  if (FAILED(SHQueryRecycleBinW(path.substr(0, 3).c_str(), &bin))) return {-1, -1};
  return {bin.i64NumItems, bin.i64Size};
}

TEST_F(DownloadListTest, AFileTheUserHadGoesToTheRecycleBinWithItsBytes) {
  GameInfo first;
  first.type = 4;
  first.packages = {Package(L"maps", L".rar", Url(kMaps))};
  const std::string mine = "a map pack the user made himself, " + std::string(12345, 'm');
  ASSERT_TRUE(WriteFileBytes(folder_.File(L"maps.rar"), mine));
  const auto before = RecycleBinOf(folder_.Path());
  ASSERT_GE(before.first, 0);
  ListWindow& window = Open({first});
  window.List().FillListFromCatalogue();
  Click(window, 0, L"GameLoad");
  ASSERT_TRUE(RunUntil([&] { return window.List().GetRow(0)->Item().status == ITEM_FINISHED; }));
  EXPECT_EQ(ReadFileBytes(folder_.File(L"maps.rar")), Demo(kMaps, kMapsSize));
  const auto recycled = RecycleBinOf(folder_.Path());
  EXPECT_EQ(recycled.first, before.first + 1);
  EXPECT_EQ(recycled.second, before.second + static_cast<long long>(mine.size()));

  // Downloading again replaces what this row downloaded, once its check has told the row what
  // that is; the Recycle Bin is left alone.
  ASSERT_TRUE(RunUntil([&] { return window.List().GetRow(0)->GetToolTip() == kFinishedNote; }, 20));
  Click(window, 0, L"GameOperation");
  ASSERT_TRUE(RunUntil([&] { return window.List().GetRow(0)->Item().status == ITEM_FINISHED; }));
  EXPECT_EQ(Look(window.List().GetRow(0)), L"finished");
  EXPECT_EQ(ReadFileBytes(folder_.File(L"maps.rar")), Demo(kMaps, kMapsSize));
  EXPECT_EQ(RecycleBinOf(folder_.Path()), recycled);
}

// A folder the user chose through a link (as the harness makes them in the prefix) is written
// where the link led when it was chosen; the engine would refuse it had it become a link only
// afterwards.
TEST_F(DownloadListTest, AFolderChosenThroughALinkIsWrittenWhereItLed) {
  GameInfo first;
  first.type = 4;
  first.packages = {Package(L"maps", L".rar", Url(kMaps))};
  const std::wstring name = Widen(tag_);
  const std::wstring target = L"C:\\korvessa-links-target\\" + name;
  ListWindow& window = Open({first});
  window.List().SetUpDownloadFolder((L"C:\\korvessa-links\\into-elsewhere\\" + name).c_str(),
                                    nullptr);
  window.List().FillListFromCatalogue();
  Click(window, 0, L"GameLoad");
  MyDownloadListLayout* row = window.List().GetRow(0);
  ASSERT_TRUE(RunUntil([&] { return row->Item().status != ITEM_DOWNLOADING; }));
  EXPECT_EQ(Look(row), L"finished") << Narrow(row->GetToolTip());
  EXPECT_EQ(ReadFileBytes(target + L"\\maps.rar"), Demo(kMaps, kMapsSize));
  window.List().FinishSlowSteps(20000);
  DeleteFileW((target + L"\\maps.rar").c_str());
  RemoveDirectoryW(target.c_str());
}

// Asks the window for an answer over and over from another thread, as Windows does before it
// calls a window "not responding", and keeps the longest wait.
class ResponsivenessProbe {
 public:
  explicit ResponsivenessProbe(HWND window)
      : thread_([this, window] {
          while (!stop_) {
            const DWORD start = GetTickCount();
            DWORD_PTR result = 0;
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
            longest_ = std::max<DWORD>(longest_, GetTickCount() - start);
            Sleep(20);
          }
        }) {}
  ~ResponsivenessProbe() {
    stop_ = true;
    thread_.join();
  }
  DWORD LongestMs() const { return longest_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<DWORD> longest_{0};
  std::thread thread_;
};

// The Recycle Bin, the attachment check and Explorer may each take seconds on a real machine
// (a sleeping disk, an antivirus scanning a large file, a hung Explorer). The window answers
// throughout, each click returns at once, and every result still reaches its row.
TEST_F(DownloadListTest, SlowShellStepsNeverHoldTheWindow) {
  constexpr DWORD kSlowMs = 4000;
  constexpr DWORD kBudgetMs = 1500;
  const std::wstring bin = folder_.File(L"bin");
  ASSERT_TRUE(ReadyDownloadFolder(bin.c_str()));
  SetRecycler([&](const std::wstring& path) {
    Sleep(kSlowMs);
    Record(&recycled_, path);
    return MoveFileW(path.c_str(), (bin + L"\\" + path.substr(path.rfind(L'\\') + 1)).c_str()) != 0;
  });
  SetWebMarker([&](const std::wstring& path, const std::wstring&, const std::wstring&) {
    Sleep(kSlowMs);
    Record(&marked_, path);
    return true;
  });
  SetItemShower([&](const std::wstring& path) {
    Sleep(kSlowMs);
    Record(&shown_, path);
  });
  GameInfo first;
  first.type = 4;
  first.packages = {Package(L"maps", L".rar", Url(kMaps)),
                    Package(L"maps", L".rar", Url(kMaps, "rate=1000000"))};
  ASSERT_TRUE(WriteFileBytes(folder_.File(L"maps.rar"), "the user's own maps"));
  ListWindow& window = Open({first});
  window.List().FillListFromCatalogue();
  ASSERT_EQ(window.List().GetCount(), 2);
  MyDownloadListLayout* row = window.List().GetRow(0);
  ResponsivenessProbe probe(window.GetHWND());
  const auto timedClick = [&](int index, const wchar_t* button) {
    const DWORD start = GetTickCount();
    Click(window, index, button);
    return GetTickCount() - start;
  };

  EXPECT_LT(timedClick(0, L"GameLoad"), kBudgetMs);
  EXPECT_EQ(Look(row), L"downloading");
  EXPECT_EQ(row->GetToolTip(), kPreparingNote);
  // The name is claimed while its target is prepared: the other row may not write it too.
  EXPECT_LT(timedClick(1, L"GameLoad"), kBudgetMs);
  EXPECT_EQ(Look(window.List().GetRow(1)), L"stopped");
  EXPECT_EQ(window.List().GetRow(1)->GetToolTip(), DescribeProblem(DownloadProblem::kFileBusy));
  // Paused while prepared: the preparation's answer is stale and starts nothing.
  EXPECT_LT(timedClick(0, L"GameSuspend"), kBudgetMs);
  EXPECT_EQ(Look(row), L"paused");
  ASSERT_TRUE(RunUntil([&] { return Recorded(recycled_).size() == 1; }, 20));
  PumpMessages(500);
  EXPECT_EQ(Look(row), L"paused");
  EXPECT_EQ(Requests(kMaps), 0);
  EXPECT_EQ(ReadFileBytes(bin + L"\\maps.rar"), "the user's own maps");

  EXPECT_LT(timedClick(0, L"LoadContinue"), kBudgetMs);
  ASSERT_TRUE(RunUntil([&] { return row->Item().status == ITEM_FINISHED; }, 60));
  EXPECT_EQ(Look(row), L"finished");
  EXPECT_EQ(row->GetToolTip(), kCheckingNote);
  EXPECT_EQ(ReadFileBytes(folder_.File(L"maps.rar")), Demo(kMaps, kMapsSize));
  EXPECT_LT(timedClick(0, L"GameFolder"), kBudgetMs);
  EXPECT_LT(probe.LongestMs(), kBudgetMs);

  // Closing (its window hidden) waits for the check and Explorer, so no mark is lost to the
  // program's end, and takes their answers.
  const DWORD closing = GetTickCount();
  window.List().FinishSlowSteps(20000);
  EXPECT_GE(GetTickCount() - closing, kSlowMs);
  EXPECT_EQ(row->GetToolTip(), kFinishedNote);
  EXPECT_EQ(Recorded(marked_), std::vector<std::wstring>{folder_.File(L"maps.rar")});
  EXPECT_EQ(Recorded(shown_), std::vector<std::wstring>{folder_.File(L"maps.rar")});
  EXPECT_EQ(Recorded(recycled_).size(), 1u) << "the name was free the second time";
}

// What the list tells Windows, in order: awake and taskbar looks as they change, and flashes.
class SignalRecorder : public SignalOutput {
 public:
  SignalRecorder(std::vector<std::string>* calls, std::vector<uint64_t>* values, bool* foreground)
      : calls_(calls), values_(values), foreground_(foreground) {}
  void KeepAwake(bool awake) override { calls_->push_back(awake ? "awake" : "sleep"); }
  void ShowProgress(TaskbarLook look, uint64_t done, uint64_t total) override {
    static const char* const kLooks[] = {"none", "normal", "paused", "error"};
    if (calls_->empty() || last_ != look) calls_->push_back(kLooks[static_cast<int>(look)]);
    last_ = look;
    if (look == TaskbarLook::kNormal) values_->push_back(total ? done * 100 / total : 0);
  }
  bool InForeground() override { return *foreground_; }
  void Flash() override { calls_->push_back("flash"); }
  void Notify(const std::wstring& text) override { calls_->push_back(Narrow(text)); }

 private:
  std::vector<std::string>* calls_;
  std::vector<uint64_t>* values_;
  bool* foreground_;
  TaskbarLook last_ = TaskbarLook::kNone;
};

// The machine stays awake exactly while a download runs; the taskbar button shows the running
// downloads' progress, paused when all are paused, an error until the user acts on a row, and
// flashes when a download ends while the window is in the background, with a notification
// that names it.
TEST_F(DownloadListTest, WindowsHearsWhatTheDownloadsDo) {
  GameInfo first;
  first.type = 4;
  first.packages = {Package(L"maps", L".rar", Url(kMaps, "rate=2500000")),
                    Package(L"gone", L".rar", Url("no_such_file.rar"))};
  ListWindow& window = Open({first});
  window.List().FillListFromCatalogue();
  std::vector<std::string> calls;
  std::vector<uint64_t> values;
  bool foreground = false;
  window.List().SetSignalOutput(std::make_unique<SignalRecorder>(&calls, &values, &foreground));
  MyDownloadListLayout* maps = window.List().GetRow(0);

  Click(window, 0, L"GameLoad");
  ASSERT_TRUE(RunUntil([&] { return Value(window, 0) >= 10; }, 30));
  Click(window, 0, L"GameSuspend");
  PumpMessages(200);
  Click(window, 0, L"LoadContinue");
  ASSERT_TRUE(RunUntil([&] { return maps->Item().status == ITEM_FINISHED; }));
  PumpMessages(200);
  // A failure while the window is in front does not flash.
  foreground = true;
  Click(window, 1, L"GameLoad");
  ASSERT_TRUE(RunUntil([&] { return window.List().GetRow(1)->Item().status == ITEM_STOPPED; }, 30));
  PumpMessages(200);
  // The user acts on a row: the error goes.
  Click(window, 0, L"GameOperation");
  PumpMessages(200);
  window.List().EndSignals();

  const std::vector<std::string> expected = {
      "awake",  "normal", "sleep", "paused", "awake",
      "normal", "sleep",  "none",  "flash",  Narrow(L"下载完成：maps"),
      "awake",  "normal", "sleep", "error",  "awake",
      "normal", "sleep",  "none"};
  EXPECT_EQ(calls, expected);
  ASSERT_FALSE(values.empty());
  EXPECT_GT(*std::max_element(values.begin(), values.end()), 10u);
}

// A download outlasts a network outage longer than any retry limit: the row keeps its
// downloading look, says it waits, can be paused and continued meanwhile, and the file ends
// whole once the network is back.
TEST_F(DownloadListTest, ADownloadWaitsOutANetworkOutage) {
  const size_t portAt = server_.rfind(':');
  TcpRelay relay(atoi(server_.c_str() + portAt + 1));
  ASSERT_NE(relay.Port(), 0);
  const std::string viaRelay = server_.substr(0, portAt + 1) + std::to_string(relay.Port()) + "/";
  PackageItem item =
      Package(L"maps", L".rar", Widen(viaRelay + "k/tag=" + tag_ + ",rate=400000/files/" + kMaps));
  GameInfo first;
  first.type = 4;
  first.packages = {item};
  ListWindow& window = Open({first});
  window.List().FillListFromCatalogue();
  MyDownloadListLayout* row = window.List().GetRow(0);
  Click(window, 0, L"GameLoad");
  ASSERT_TRUE(RunUntil([&] { return Value(window, 0) >= 10; }, 30));

  relay.Cut();
  ASSERT_TRUE(RunUntil([&] { return row->GetToolTip() == kWaitingForNetworkNote; }, 60));
  Click(window, 0, L"GameSuspend");
  EXPECT_EQ(Look(row), L"paused");
  Click(window, 0, L"LoadContinue");
  // Longer than the retries of a failing server last: the row still downloads, and waits.
  const DWORD cutAt = GetTickCount();
  bool kept = true;
  RunUntil(
      [&] {
        kept = kept && row->Item().status == ITEM_DOWNLOADING && Look(row) == L"downloading";
        return GetTickCount() - cutAt > 90000;
      },
      100);
  EXPECT_TRUE(kept);
  EXPECT_EQ(row->GetToolTip(), kWaitingForNetworkNote);

  ASSERT_TRUE(relay.Restore());
  ASSERT_TRUE(RunUntil([&] { return row->Item().status == ITEM_FINISHED; }, 60));
  EXPECT_EQ(ReadFileBytes(folder_.File(L"maps.rar")), Demo(kMaps, kMapsSize));
}

// Also when the download folder was fine when it was chosen, but by the time the download
// starts has become a link to another folder (as the harness's links show one), one the user
// could not write, or a file stands where it would be made: the worker judges it again before it
// makes, moves or deletes anything there, and the file where the link leads stays where it is,
// with its bytes, and goes to no Recycle Bin.
TEST_F(DownloadListTest, DownloadsThatCannotRunEndStoppedWithTheirReason) {
  ASSERT_TRUE(CreateDirectoryW(folder_.File(L"a folder has the name.rar").c_str(), nullptr));
  const std::wstring linked = L"C:\\korvessa-links\\into-elsewhere\\" + Widen(tag_);
  const std::wstring target = L"C:\\korvessa-links-target\\" + Widen(tag_);
  ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
  const std::string theirs = "a file of whatever the link leads to";
  ASSERT_TRUE(WriteFileBytes(target + L"\\link.rar", theirs));
  const std::wstring denied = folder_.File(L"no longer the user's");
  ASSERT_TRUE(CreateDirectoryW(denied.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(denied + L"\\denied.rar", theirs));
  ASSERT_TRUE(DenyMakingFilesIn(denied));
  ASSERT_TRUE(WriteFileBytes(folder_.File(L"file"), "x"));
  const wchar_t kRefused[] =
      L"下载已停止：下载目录无法使用（无法创建、已变为链接，或当前用户无权写入），请重新选择";
  // The program's folder as another spelling names it: the client's files are never a target.
  std::wstring programFolder = ProgramFolder();
  CharLowerBuffW(programFolder.data(), static_cast<DWORD>(programFolder.size()));
  const struct {
    const char* what;
    std::wstring url;
    std::wstring folder;  // empty: the test's folder
    const wchar_t* reason;
    const wchar_t* name = nullptr;  // the file's name and extension, else what and ".rar"
    const wchar_t* extension = nullptr;
    std::wstring since = L"";  // the folder as it is now, when it changed after it was chosen
  } cases[] = {
      {"the server has no such file", Url("no_such_file.rar"), L"",
       L"下载已停止：服务器拒绝了下载请求"},
      {"not a web address", L"ftp://127.0.0.1/maps.rar", L"",
       L"下载已停止：下载地址不安全（不是 https 地址）"},
      {"plain http", L"http://127.0.0.1/maps.rar", L"",
       L"下载已停止：下载地址不安全（不是 https 地址）"},
      {"a folder has the name", Url(kMaps), L"", L"下载已停止：下载目录中已有同名的文件夹"},
      {"the client's list file", Url(kMaps), programFolder,
       L"下载已停止：不能覆盖安装程序自己的文件", L"GAMELIST", L".DAT"},
      {"the client's engine", Url(kMaps), programFolder, L"下载已停止：不能覆盖安装程序自己的文件",
       L"xldl", L".dll"},
      {"a folder that became a link", Url(kMaps), L"", kRefused, L"link", L".rar", linked},
      {"a folder the user may no longer write", Url(kMaps), L"", kRefused, L"denied", L".rar",
       denied},
      {"a folder that cannot be made", Url(kMaps), L"", kRefused, nullptr, nullptr,
       folder_.File(L"file\\below")},
  };
  std::vector<PackageItem> items;
  for (const auto& c : cases) {
    items.push_back(
        Package(c.name ? c.name : Widen(c.what), c.extension ? c.extension : L".rar", c.url));
  }
  std::vector<const PackageItem*> pointers;
  for (const PackageItem& item : items) pointers.push_back(&item);
  const std::wstring path = folder_.File(L"gameList.dat");
  ASSERT_TRUE(WriteFileBytes(path, FormatDownloadList(pointers)));
  ListWindow& window = Open();
  window.List().LoadDownloadList(path.c_str());
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const std::wstring& folder = cases[i].folder.empty() ? folder_.Path() : cases[i].folder;
    window.List().SetUpDownloadFolder(folder.c_str(), nullptr);
    if (!cases[i].since.empty()) window.List().Tasks().SetFolder(cases[i].since);
    static_cast<CListUI*>(window.GetPaintManager().FindControl(L"downloadlist"))->EnsureVisible(i);
    Click(window, i, L"GameLoad");
    MyDownloadListLayout* row = window.List().GetRow(i);
    ASSERT_TRUE(RunUntil([&] { return row->Item().status == ITEM_STOPPED; }, 20)) << cases[i].what;
    EXPECT_EQ(Look(row), L"stopped") << cases[i].what;
    EXPECT_EQ(row->GetToolTip(), cases[i].reason) << cases[i].what;
  }
  // Saved as stopped, and shown so at the next start.
  ASSERT_TRUE(window.List().SaveDownloadList(path.c_str()));
  std::vector<PackageItem> read;
  ASSERT_TRUE(ParseDownloadList(ReadFileBytes(path), &read));
  for (const PackageItem& item : read) EXPECT_EQ(item.status, ITEM_STOPPED);
  EXPECT_EQ(ReadFileBytes(target + L"\\link.rar"), theirs);
  EXPECT_EQ(ReadFileBytes(denied + L"\\denied.rar"), theirs);
  DeleteFileW((target + L"\\link.rar").c_str());
  RemoveDirectoryW(target.c_str());
}

TEST_F(DownloadListTest, AServerThatKeepsFailingEndsStopped) {
  std::vector<PackageItem> items = {Package(L"failing", L".rar", Url(kMaps, "status=503"))};
  const std::wstring path = folder_.File(L"gameList.dat");
  ASSERT_TRUE(WriteFileBytes(path, FormatDownloadList({&items[0]})));
  ListWindow& window = Open();
  window.List().LoadDownloadList(path.c_str());
  Click(window, 0, L"GameLoad");
  MyDownloadListLayout* row = window.List().GetRow(0);
  // The engine retries with growing pauses for about half a minute before it gives up.
  ASSERT_TRUE(RunUntil([&] { return row->Item().status == ITEM_STOPPED; }, 90));
  EXPECT_EQ(Look(row), L"stopped");
  EXPECT_EQ(row->GetToolTip(), L"下载已停止：服务器拒绝了下载请求");
  EXPECT_GT(Requests(kMaps), 1);
}

TEST_F(DownloadListTest, SaveStopsRunningRowsAndAStoppedRowResumesAfterARestart) {
  GameInfo first;
  first.type = 4;
  first.packages = {Package(L"one", L".rar", Url(kMaps, "rate=1500000")),
                    Package(L"two", L".rar", Url(kMaps, "rate=1500000")),
                    Package(L"three", L".rar", Url(kMaps))};
  ListWindow& window = Open({first});
  window.List().FillListFromCatalogue();
  Click(window, 0, L"GameLoad");
  Click(window, 1, L"GameLoad");
  ASSERT_TRUE(RunUntil([&] { return Value(window, 0) >= 5 && Value(window, 1) >= 5; }, 20));
  Click(window, 1, L"GameSuspend");
  const std::wstring path = folder_.File(L"gameList.dat");
  ASSERT_TRUE(window.List().SaveDownloadList(path.c_str()));
  EXPECT_EQ(Look(window.List().GetRow(0)), L"stopped");
  EXPECT_EQ(Look(window.List().GetRow(1)), L"stopped");
  std::vector<PackageItem> read;
  ASSERT_TRUE(ParseDownloadList(ReadFileBytes(path), &read));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].status, ITEM_STOPPED);
  EXPECT_EQ(read[1].status, ITEM_STOPPED);
  EXPECT_EQ(read[2].status, ITEM_NOT_STARTED);
  // The tasks are abandoned with the process, whose end stops the engine; a new run of the
  // client finds the part and its resume record.
  const int before = Value(window, 1);
  windows_.clear();
  StopEngine();
  engine_.Init();
  Catalogue none;
  ListWindow restarted(engine_, none);
  ASSERT_TRUE(restarted.Open());
  restarted.List().SetUpDownloadFolder(folder_.Path().c_str(), nullptr);
  restarted.List().LoadDownloadList(path.c_str());
  ASSERT_EQ(restarted.List().GetCount(), 3);
  EXPECT_EQ(Look(restarted.List().GetRow(1)), L"stopped");
  Click(restarted, restarted.List().GetRow(1)->FindControl(L"LoadFail"));
  ASSERT_TRUE(RunUntil([&] { return restarted.List().GetRow(1)->Progress()->GetValue() > 0; }, 20));
  EXPECT_GE(restarted.List().GetRow(1)->Progress()->GetValue(), before - 1);
  ASSERT_TRUE(RunUntil([&] { return restarted.List().GetRow(1)->Item().status == ITEM_FINISHED; }));
  EXPECT_EQ(ReadFileBytes(folder_.File(L"two.rar")), Demo(kMaps, kMapsSize));
}

TEST_F(DownloadListTest, EmptyListsAndFailedSaves) {
  ListWindow& window = Open();
  const std::wstring path = folder_.File(L"gameList.dat");
  ASSERT_TRUE(window.List().SaveDownloadList(path.c_str()));
  std::string text = ReadFileBytes(path);
  EXPECT_NE(text.find("null"), std::string::npos) << text;
  std::vector<PackageItem> read = {PackageItem{}};
  ASSERT_TRUE(ParseDownloadList(text, &read));
  EXPECT_TRUE(read.empty());

  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
  GameInfo first;
  first.type = 4;
  first.packages = {Package(L"Alpha", L".exe", L"https://a/")};
  catalogue_.Publish({first});
  window.List().FillListFromCatalogue();
  EXPECT_FALSE(window.List().SaveDownloadList(path.c_str()));
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFileBytes(path), text);
}

TEST_F(DownloadListTest, RowsLightUpUnderThePointer) {
  GameInfo first;
  first.type = 4;
  first.packages = {Package(L"Alpha", L".exe", L"https://a/"),
                    Package(L"Beta", L".exe", L"https://b/")};
  ListWindow& window = Open({first});
  window.List().FillListFromCatalogue();
  auto background = [&](int row) {
    return window.List().GetRow(row)->FindControl(L"downLoadList")->GetBkColor();
  };
  auto moveTo = [&](int row) {
    UpdateWindow(window.GetHWND());
    const RECT& rc = window.List().GetRow(row)->FindControl(L"GameName")->GetPos();
    POINT point = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    SendMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(point.x, point.y));
    ClientToScreen(window.GetHWND(), &point);
    SetCursorPos(point.x, point.y);
    SendMessageW(window.GetHWND(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window.GetHWND()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  };
  moveTo(0);
  EXPECT_EQ(background(0), kHotRowBackground);
  EXPECT_EQ(background(1), kRowBackground);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  moveTo(1);
  EXPECT_EQ(background(0), kRowBackground);
  EXPECT_EQ(background(1), kHotRowBackground);
  SendMessageW(window.GetHWND(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(background(1), kRowBackground);
}

TEST_F(DownloadListTest, TheListCanGoBeforeOrAfterItsWindow) {
  GameInfo first;
  first.type = 4;
  first.packages = {Package(L"Alpha", L".exe", L"https://a/"),
                    Package(L"Beta", L".exe", L"https://b/")};
  ListWindow& window = Open({first});
  window.List().FillListFromCatalogue();
  auto* list = static_cast<CContainerUI*>(
      window.GetPaintManager().FindControl(L"downloadlist")->GetInterface(L"Container"));
  ASSERT_EQ(list->GetCount(), 2);
  window.DropList();
  EXPECT_EQ(list->GetCount(), 0);
  PumpMessages(50);

  // A list that outlives its window's paint manager keeps rows the window let go of.
  auto second = std::make_unique<ListWindow>(engine_, catalogue_);
  ASSERT_TRUE(second->Open());
  second->DropList();
  auto outliving =
      std::make_unique<DownloadList>(second->GetPaintManager(), engine_, catalogue_, 4);
  outliving->FillListFromCatalogue();
  ASSERT_EQ(outliving->GetCount(), 2);
  second.reset();
  EXPECT_EQ(outliving->GetRow(0)->GetManager(), nullptr);
  EXPECT_EQ(outliving->GetRow(0)->GetParent()->GetParent(), nullptr);
  outliving.reset();
}

}  // namespace

// The engine's settings are the process's: each test below puts them back.
class DownloadTurnsTest : public DownloadListTest {
 protected:
  void TearDown() override {
    engine_.SetMaxRunningTasks(0);
    engine_.SetSpeedLimit(0);
    DownloadListTest::TearDown();
  }
  // Rows for count packages of the maps file under their own names, from the catalogue.
  ListWindow& OpenRows(int count, const std::string& knobs) {
    GameInfo first;
    first.type = 4;
    for (int i = 0; i < count; ++i) {
      PackageItem item = Package(L"maps" + std::to_wstring(i), L".rar", Url(kMaps, knobs));
      item.size = static_cast<int>(kMapsSize);
      item.sizeStr = L"5.0MB";
      first.packages.push_back(item);
    }
    ListWindow& window = Open({first});
    window.List().FillListFromCatalogue();
    return window;
  }
  int Running(ListWindow& window) {
    int running = 0;
    for (int i = 0; i < window.List().GetCount(); ++i) {
      TaskInfo info = {};
      MyDownloadListLayout* row = window.List().GetRow(i);
      if (row->Task() != nullptr && engine_.QueryTaskInfoEx(row->Task(), info) &&
          (info.state == TASK_CONNECTING || info.state == TASK_DOWNLOADING)) {
        ++running;
      }
    }
    return running;
  }
};

// Pause all and continue all act as each row's own buttons, and a row says its size before it
// starts.
TEST_F(DownloadTurnsTest, PauseAllAndContinueAllActOnEveryRow) {
  ListWindow& window = OpenRows(3, "rate=1500000");
  DownloadList& list = window.List();
  EXPECT_EQ(list.GetRow(0)->GetToolTip(), L"大小：5.0MB");
  for (int i = 0; i < 3; ++i) Click(window, i, L"GameLoad");
  ASSERT_TRUE(RunUntil([&] { return Value(window, 0) >= 5 && Value(window, 2) >= 5; }, 30));
  list.PauseAll();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.GetRow(i)->Item().status, ITEM_PAUSED) << i;
    EXPECT_EQ(Look(list.GetRow(i)), L"paused") << i;
  }
  list.ResumeAll();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Look(list.GetRow(i)), L"downloading") << i;
  ASSERT_TRUE(RunUntil([&] {
    for (int i = 0; i < 3; ++i) {
      if (list.GetRow(i)->Item().status != ITEM_FINISHED) return false;
    }
    return true;
  }));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadFileBytes(folder_.File(L"maps" + std::to_wstring(i) + L".rar")),
              Demo(kMaps, kMapsSize))
        << i;
  }
}

// Four rows started with two allowed at once: never more than two run, the others say they
// queue with their downloading look, and every file arrives whole.
TEST_F(DownloadTurnsTest, FourRowsTakeTurnsTwoAtATime) {
  engine_.SetMaxRunningTasks(2);
  ListWindow& window = OpenRows(4, "rate=3000000");
  DownloadList& list = window.List();
  for (int i = 0; i < 4; ++i) Click(window, i, L"GameLoad");
  int most = 0;
  bool queued = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        most = std::max(most, Running(window));
        if (list.GetRow(3)->GetToolTip() == kQueuedNote) {
          queued = true;
          EXPECT_EQ(Look(list.GetRow(3)), L"downloading");
          EXPECT_EQ(list.GetRow(3)->Item().status, ITEM_DOWNLOADING);
        }
        for (int i = 0; i < 4; ++i) {
          if (list.GetRow(i)->Item().status != ITEM_FINISHED) return false;
        }
        return true;
      },
      90));
  EXPECT_EQ(most, 2);
  EXPECT_TRUE(queued) << "the last row said 排队中 while it waited";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ReadFileBytes(folder_.File(L"maps" + std::to_wstring(i) + L".rar")),
              Demo(kMaps, kMapsSize))
        << i;
  }
}

// Two downloads under one limit of 512 KB/s take that much together, and a change to 1 MB/s
// shows within a second. Counted as the engine takes the bytes in: the system's socket buffers
// take more from a server at first than the program reads.
TEST_F(DownloadTurnsTest, OneSpeedLimitHoldsForAllDownloadsAndAChangeShowsAtOnce) {
  GameInfo first;
  first.type = 4;
  for (const wchar_t* name : {L"one", L"two"}) {
    first.packages.push_back(Package(name, L".zip", Url("expansion_120_full.zip")));
  }
  ListWindow& window = Open({first});
  DownloadList& list = window.List();
  list.FillListFromCatalogue();
  list.ChooseSpeedLimit(512, nullptr);
  Click(window, 0, L"GameLoad");
  Click(window, 1, L"GameLoad");
  auto received = [&] { return list.GetRow(0)->received + list.GetRow(1)->received; };
  ASSERT_TRUE(RunUntil([&] { return list.GetRow(1)->received > 0; }, 30));
  PumpMessages(2000);
  int64_t from = received();
  PumpMessages(5000);
  EXPECT_NEAR(static_cast<double>(received() - from) / 5, 512.0 * 1024, 512.0 * 1024 * 0.1);
  EXPECT_GT(list.GetRow(0)->received, 0);
  list.ChooseSpeedLimit(1024, nullptr);
  PumpMessages(1000);
  from = received();
  PumpMessages(3000);
  EXPECT_NEAR(static_cast<double>(received() - from) / 3, 1024.0 * 1024, 1024.0 * 1024 * 0.15);
  Click(window, 0, L"GameStop");
  Click(window, 1, L"GameStop");
}

// On a drive with room for one download at a time, a second start is refused at its click with
// what it needs and what the drive has, and nothing of it is requested.
TEST_F(DownloadTurnsTest, ASecondDownloadThatWouldNotFitBesideTheFirstIsRefusedAtItsClick) {
  const char* small = getenv("KORVESSA_TEST_SMALL_DISK");
  if (small == nullptr) GTEST_SKIP() << "the harness mounts the small drive";
  const std::wstring drive = Widen(std::string("Z:") + small);
  std::wstring folder = drive + L"\\turns-" + Widen(tag_);
  for (wchar_t& c : folder) {
    if (c == L'/') c = L'\\';
  }
  const char* data = getenv("KORVESSA_TEST_DATA_DIR");
  ASSERT_NE(data, nullptr);
  std::wstring served = Widen(std::string("Z:") + data + "/files/turns_1200k.bin");
  for (wchar_t& c : served) {
    if (c == L'/') c = L'\\';
  }
  constexpr int kSize = 1200 * 1024;  // each fits the 2 MiB drive alone, not both
  ASSERT_TRUE(WriteFileBytes(served, std::string(kSize, 'k')));
  // The second row's file of its own, so the server's log tells its requests apart.
  const std::wstring servedTwo = served.substr(0, served.size() - 4) + L"_two.bin";
  ASSERT_TRUE(WriteFileBytes(servedTwo, std::string(kSize, 'k')));
  GameInfo first;
  first.type = 4;
  const struct {
    const wchar_t* name;
    const char* file;
  } rows[] = {{L"one", "turns_1200k.bin"}, {L"two", "turns_1200k_two.bin"}};
  for (const auto& row : rows) {
    PackageItem item = Package(row.name, L".rar", Url(row.file, "rate=200000"));
    item.size = kSize;
    first.packages.push_back(item);
  }
  ListWindow& window = Open({first});
  window.List().SetUpDownloadFolder(folder.c_str(), nullptr);
  window.List().FillListFromCatalogue();
  Click(window, 0, L"GameLoad");
  ASSERT_TRUE(RunUntil([&] { return window.List().GetRow(0)->received > 0; }, 30));
  Click(window, 1, L"GameLoad");
  MyDownloadListLayout* second = window.List().GetRow(1);
  ASSERT_TRUE(RunUntil([&] { return second->Item().status == ITEM_STOPPED; }, 30));
  EXPECT_EQ(second->GetToolTip().rfind(L"磁盘空间不足：还需 ", 0), 0u)
      << Narrow(second->GetToolTip());
  EXPECT_NE(second->GetToolTip().find(L"，可用 "), std::wstring::npos);
  EXPECT_EQ(Look(second), L"stopped");
  EXPECT_EQ(Requests("turns_1200k_two.bin"), 0);
  Click(window, 0, L"GameStop");
  PumpMessages(300);
  DeleteFileW((folder + L"\\one.rar.kvpart").c_str());
  DeleteFileW((folder + L"\\one.rar.kvresume").c_str());
  RemoveDirectoryW(folder.c_str());
  EXPECT_EQ(second->Task(), nullptr) << "no task was made, so nothing of it was asked for";
}

// After a restart a stopped row whose part and record are still there says how much of it a
// download again continues from; a stopped row without them keeps its size.
TEST_F(DownloadTurnsTest, AStoppedRowWithItsPartialDataSaysItWillContinue) {
  ListWindow& window = OpenRows(2, "rate=1500000");
  MyDownloadListLayout* row = window.List().GetRow(0);
  Click(window, 0, L"GameLoad");
  ASSERT_TRUE(RunUntil([&] { return Value(window, 0) >= 20; }, 30));
  DownEngine::TaskHandle task = row->Task();
  Click(window, 0, L"GameSuspend");
  ASSERT_TRUE(RunUntil([&] {
    TaskInfo info = {};
    return engine_.QueryTaskInfoEx(task, info) && info.state == TASK_PAUSED;
  }));
  window.List().GetRow(1)->Item().status = ITEM_STOPPED;
  const std::wstring list = folder_.File(L"gameList.dat");
  ASSERT_TRUE(window.List().SaveDownloadList(list.c_str()));

  ListWindow& next = Open();
  next.List().LoadDownloadList(list.c_str());
  next.List().SetUpDownloadFolder(folder_.Path().c_str(), nullptr);
  const std::wstring note = next.List().GetRow(0)->GetToolTip();
  EXPECT_EQ(note.rfind(L"已下载 ", 0), 0u) << Narrow(note);
  EXPECT_NE(note.find(L"%，重新下载将从此处继续"), std::wstring::npos) << Narrow(note);
  EXPECT_EQ(next.List().GetRow(1)->GetToolTip(), L"大小：5.0MB");
}
