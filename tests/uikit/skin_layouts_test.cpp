// Every layout of the skin builds in a real window with the controls, sizes, texts,
// visibility and selection the client's windows rely on.
#include <gtest/gtest.h>

#include "button.h"
#include "edit.h"
#include "kit_test_support.h"
#include "layouts.h"
#include "list.h"
#include "rich_edit.h"
#include "skin_resources.h"

namespace {

// The preview belongs to the fixture, and gtest makes a new fixture for each test, so a window
// opened by one test is destroyed before the next test begins. Nothing carries over between tests
// except process-wide state.
class SkinLayoutsTest : public ::testing::Test {
 protected:
  // The skin is chosen before the test body runs, and so before Open builds a layout from it.
  void SetUp() override { UseTestSkin(); }

  // Only the layout name is filled in; the other request fields keep their defaults. A test that
  // needs another field, such as the tab, builds its own request.
  bool Open(const wchar_t* layout) {
    PreviewRequest request;
    request.layout = layout;
    return preview_.Open(request);
  }
  // Valid only after a successful Open, because Manager() goes through the window object. This is
  // why each test asserts Open before it looks anything up.
  CControlUI* Find(const wchar_t* name) { return preview_.Manager().FindControl(name); }
  // The outer size from GetWindowRect, in pixels. The preview window is a bare popup, so this is
  // the size the layout asked for, with no system frame added.
  SIZE WindowSize() {
    RECT rc;
    GetWindowRect(preview_.Window(), &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
  }
  SIZE ControlSize(const wchar_t* name) {
    CControlUI* control = Find(name);
    if (control == nullptr) return SIZE{-1, -1};
    const RECT& rc = control->GetPos();
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
  }

  SkinPreview preview_;
};

// One row of the table given to CheckControls. Visibility has no "not checked" value, so each row
// has to state it.
struct Expected {
  const wchar_t* name;
  const wchar_t* className;
  int width;            // -1: not checked
  int height;           // -1: not checked
  const wchar_t* text;  // nullptr: not checked
  bool visible;
};

// A missing control ends the helper at its ASSERT, which leaves the rest of the table unchecked.
// The assertion returns from this function only, so the calling test carries on with its next
// line.
void CheckControls(CPaintManagerUI& manager, std::initializer_list<Expected> expected) {
  for (const Expected& e : expected) {
    CControlUI* control = manager.FindControl(e.name);
    ASSERT_NE(control, nullptr) << "missing " << testing::PrintToString(std::wstring(e.name));
    // Compares the characters of the two class names; equal names may sit at different addresses.
    EXPECT_STREQ(control->GetClass(), e.className);
    const RECT& rc = control->GetPos();
    std::string name = testing::PrintToString(std::wstring(e.name));
    // Only a negative number skips the check. An expected width of 0 is compared like any other.
    if (e.width >= 0) {
      EXPECT_EQ(rc.right - rc.left, e.width) << name;
    }
    if (e.height >= 0) {
      EXPECT_EQ(rc.bottom - rc.top, e.height) << name;
    }
    if (e.text != nullptr) {
      EXPECT_EQ(control->GetText(), e.text) << name;
    }
    // Visibility follows the selected page, not just the control's own setting: btn_install is
    // expected visible on the first page and hidden when tab 2 is open.
    EXPECT_EQ(control->IsVisible(), e.visible) << testing::PrintToString(std::wstring(e.name));
  }
}

// The table also names controls of pages that are not selected. They must be found by name even
// while hidden, and their sizes are left unchecked here; DownloadPageSizes checks some of them
// with their page open.
TEST_F(SkinLayoutsTest, MainWindowOpensOnTheQuickInstallPage) {
  ASSERT_TRUE(Open(L"MainWnd.xml"));
  SIZE size = WindowSize();
  EXPECT_EQ(size.cx, 1000);
  EXPECT_EQ(size.cy, 800);
  EXPECT_EQ(preview_.Manager().GetCaptionRect().bottom, 50);
  CheckControls(preview_.Manager(),
                {{L"closeBtn", L"Button", 20, 18, nullptr, true},
                 {L"tab_layout", L"TabLayout", 1000, 350, nullptr, true},
                 {L"btn_install", L"Button", 369, 72, L"快速安装", true},
                 {L"option_license", L"Option", 160, -1, L"进行安装则默认您同意", true},
                 {L"btn_agreement", L"Button", 190, -1, L"《会员服务协议》", true},
                 {L"label_desc", L"Label", -1, -1, L"正在生成下载资源...", false},
                 {L"label_progress", L"Label", -1, -1, nullptr, false},
                 {L"progress", L"Progress", -1, -1, nullptr, false},
                 {L"gameHelpPlay", L"Button", -1, -1, nullptr, false},
                 {L"downloadlist", L"List", -1, -1, nullptr, false},
                 {L"savePathGame", L"Edit", -1, -1, nullptr, false},
                 {L"btnChangePath", L"Button", -1, -1, L"更改", false},
                 {L"btnMenu", L"Button", -1, -1, nullptr, false}});
  const RECT& close = Find(L"closeBtn")->GetPos();
  // With its width of 20 the button ends at 990, so it keeps 10 pixels to the right edge of the
  // 1000 wide window, the same as its distance from the top.
  EXPECT_EQ(close.left, 970);
  EXPECT_EQ(close.top, 10);
  EXPECT_EQ(Find(L"closeBtn")->GetToolTip(), L"关闭");
  // 450 is the window height of 800 less the 350 of tab_layout, and the button starts 120 below
  // that, at 570.
  EXPECT_EQ(Find(L"btn_install")->GetPos().top, 450 + 120);
  // The static casts from here on rest on the class names compared in the table above.
  EXPECT_TRUE(static_cast<COptionUI*>(Find(L"option_license"))->IsSelected());
  EXPECT_EQ(static_cast<CTabLayoutUI*>(Find(L"tab_layout"))->GetCurSel(), 0);
  EXPECT_TRUE(static_cast<CEditUI*>(Find(L"savePathGame"))->IsReadOnly());
  auto* list = static_cast<CListUI*>(Find(L"downloadlist"));
  EXPECT_FALSE(list->IsAutoDestroy());

  // The shared fonts come from the included fonts.xml; an id it lacks gets the default.
  FontSpec install = SkinResources::Get().GetFontSpec(240);
  EXPECT_EQ(install.face, L"微软雅黑");
  EXPECT_EQ(install.size, 24);
  FontSpec heading = SkinResources::Get().GetFontSpec(181);
  EXPECT_EQ(heading.size, 18);
  EXPECT_TRUE(heading.bold);
  FontSpec missing = SkinResources::Get().GetFontSpec(162);
  EXPECT_EQ(missing.size, 13);
  EXPECT_FALSE(missing.bold);
}

// Covers both outcomes: closeBtn asks for the hand, btn_install does not. Testing the second
// control after the first also shows that the hand is not left over once the pointer moves on.
TEST_F(SkinLayoutsTest, HandCursorOverControlsThatAskForIt) {
  ASSERT_TRUE(Open(L"MainWnd.xml"));
  // System cursors are shared, so loading one again gives the same handle. The handles can
  // therefore be compared directly and must not be destroyed.
  HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  ASSERT_TRUE(preview_.Hover(L"closeBtn"));
  // The hit-test code goes in the low word and the mouse message in the high word. SendMessageW
  // returns after the window has handled the message, so GetCursor can be read at once.
  SendMessageW(preview_.Window(), WM_SETCURSOR, reinterpret_cast<WPARAM>(preview_.Window()),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), hand);
  ASSERT_TRUE(preview_.Hover(L"btn_install"));
  SendMessageW(preview_.Window(), WM_SETCURSOR, reinterpret_cast<WPARAM>(preview_.Window()),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

// Opens the page with index 2 directly, because sizes are checked here that the first page's test
// leaves at -1.
TEST_F(SkinLayoutsTest, DownloadPageSizes) {
  PreviewRequest request;
  request.layout = L"MainWnd.xml";
  request.tab = 2;
  ASSERT_TRUE(preview_.Open(request));
  CheckControls(preview_.Manager(), {{L"gameHelpPlay", L"Button", 880, 30, nullptr, true},
                                     {L"downloadlist", L"List", 960, 240, nullptr, true},
                                     {L"savePathGame", L"Edit", 280, 28, nullptr, true},
                                     {L"btnChangePath", L"Button", 59, 28, L"更改", true},
                                     {L"btn_install", L"Button", -1, -1, nullptr, false}});
  // Both controls are centred in the 1000 wide window: 60 + 880 leaves 60 on the right, and 20 +
  // 960 leaves 20.
  EXPECT_EQ(Find(L"gameHelpPlay")->GetPos().left, 60);
  EXPECT_EQ(Find(L"downloadlist")->GetPos().left, 20);
}

// With no list in the layout, SkinPreview::Open treats the root as the row and applies the
// request's default row status. The visible and hidden buttons expected here therefore belong to
// that status, not to the layout alone.
TEST_F(SkinLayoutsTest, RowLayoutLoadsByItsRequestedName) {
  ASSERT_TRUE(Open(L"DownLoadList.xml"));
  CheckControls(preview_.Manager(), {{L"downLoadList", L"HorizontalLayout", 800, -1, nullptr, true},
                                     {L"GameName", L"Label", -1, -1, nullptr, true},
                                     {L"GameName1", L"Label", -1, -1, nullptr, true},
                                     {L"GameStop", L"Button", -1, -1, L"停止下载", false},
                                     {L"GameSuspend", L"Button", -1, -1, L"暂停下载", false},
                                     {L"LoadContinue", L"Button", -1, -1, L"继续下载", false},
                                     {L"GameOperation", L"Button", -1, -1, L"重新下载", false},
                                     {L"GameFolder", L"Button", -1, -1, L"打开文件所在位置", false},
                                     {L"LoadFail", L"Button", -1, -1, L"重新下载", false},
                                     {L"GameLoad", L"Button", -1, -1, L"开始下载", true},
                                     {L"GameStartLoad", L"Container", 180, -1, nullptr, true},
                                     {L"GameEndLoad", L"Container", -1, -1, nullptr, false},
                                     {L"GameLoadFail", L"Container", -1, -1, nullptr, false},
                                     {L"voiceStatusIng", L"Container", -1, -1, nullptr, false},
                                     {L"progress", L"Progress", -1, -1, nullptr, false}});
  // Only the presence of a text matters, so the sample name in the layout may change freely.
  EXPECT_FALSE(Find(L"GameName")->GetText().empty());
}

// The first two tips are one sentence broken across two controls, in the middle of a word. A
// change to either text has to keep the two halves fitting together.
TEST_F(SkinLayoutsTest, NoticeWindow) {
  ASSERT_TRUE(Open(L"MessageWnd.xml"));
  SIZE size = WindowSize();
  EXPECT_EQ(size.cx, 380);
  EXPECT_EQ(size.cy, 240);
  EXPECT_EQ(preview_.Manager().GetCaptionRect().bottom, 120);
  EXPECT_EQ(preview_.Manager().GetShadowSize(), 14);
  CheckControls(
      preview_.Manager(),
      {{L"title", L"Text", -1, 35, L"重要提示", true},
       {L"VerExit", L"VerticalLayout", -1, -1, nullptr, true},
       {L"titleTips1", L"Text", -1, -1, L"*请关闭杀毒软件后再进行下载，否则可能会出", true},
       {L"titleTips2", L"Text", -1, -1, L"现游戏文件误报毒删除!", true},
       {L"titleTips3", L"Text", -1, -1, L"*游戏文件均经过安全检测，请放心", true},
       {L"know", L"Button", 96, 36, L"我知道了", true}});
  EXPECT_FALSE(Find(L"title")->IsMouseEnabled());
}

// The close button is spelled closebtn here but closeBtn in MainWnd.xml, so a name cannot simply
// be carried over from one layout to the other.
TEST_F(SkinLayoutsTest, AgreementWindow) {
  ASSERT_TRUE(Open(L"VipHelp.xml"));
  SIZE size = WindowSize();
  EXPECT_EQ(size.cx, 700);
  EXPECT_EQ(size.cy, 600);
  EXPECT_EQ(preview_.Manager().GetCaptionRect().bottom, 30);
  CheckControls(preview_.Manager(), {{L"title", L"Text", -1, -1, L"会员服务协议", true},
                                     {L"closebtn", L"Button", 22, 22, nullptr, true},
                                     {L"VipText2", L"Text", -1, -1, nullptr, false},
                                     {L"VipHelpText", L"RichEdit", -1, -1, nullptr, true}});
  EXPECT_EQ(Find(L"closebtn")->GetToolTip(), L"关闭");
  // The long text sits in a hidden control. A lower bound catches a lost or cut text while leaving
  // room for small changes of wording.
  EXPECT_GT(Find(L"VipText2")->GetText().size(), 1700u);
  // A rich edit needs a native window of its own, and a null handle would mean that it was never
  // created.
  EXPECT_NE(static_cast<CRichEditUI*>(Find(L"VipHelpText"))->GetHostWindow(), nullptr);
}

// The height of 120 is three rows of 40, although four controls of that height are listed, so they
// cannot all be stacked one below another.
TEST_F(SkinLayoutsTest, SupportMenu) {
  ASSERT_TRUE(Open(L"Menu.xml"));
  SIZE size = WindowSize();
  EXPECT_EQ(size.cx, 113);
  EXPECT_EQ(size.cy, 120);
  CheckControls(preview_.Manager(),
                {{L"menu_element_account_info", L"MenuElement", 113, 40, nullptr, true},
                 {L"relationKefu", L"Button", 113, 40, L"联系客服", true},
                 {L"openRemoteTool", L"Button", 113, 40, L"打开远程工具", true},
                 {L"Open360", L"Button", 113, 40, L"360压缩", true}});
}

}  // namespace
