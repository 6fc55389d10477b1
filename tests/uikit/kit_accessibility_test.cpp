// What a screen reader or an automation script gets from the kit's windows: the tree under a
// window's client object with roles, names, states, values and places; the default action that
// clicks through the kit; the WinEvents raised as things change; and objects that outlive their
// controls.
#include <gtest/gtest.h>

#include <windows.h>

#include <oleacc.h>

#include <algorithm>
#include <string>
#include <vector>

#include "button.h"
#include "control_accessible.h"
#include "dialog_builder.h"
#include "kit_test_support.h"
#include "list.h"
#include "menu_wnd.h"
#include "progress.h"

namespace {

// Drives the kit's windows as an MSAA client would and compares the answers with the controls
// behind them. A window is opened from a skin layout or from inline XML, its client object is
// fetched with WindowAccessible, and objects below it are found by name, role or a predicate.
// Default actions and WinEvents arrive through the message queue, so a test pumps messages between
// causing a change and checking it. References matter throughout: some tests hold objects beyond
// the life of their controls and count what is left alive.
VARIANT ChildId(LONG id) {
  VARIANT child;
  VariantInit(&child);
  child.vt = VT_I4;
  child.lVal = id;
  return child;
}

// Looks for type and sender in the same record; where it stands among the others and how often it
// occurs do not matter.
bool Saw(const NotifyRecorder& recorder, const wchar_t* type, const wchar_t* sender) {
  return std::any_of(recorder.seen.begin(), recorder.seen.end(),
                     [&](const Recorded& r) { return r.type == type && r.sender == sender; });
}

// Every object under root, depth first, root first.
void Walk(IAccessible* root, std::vector<AccessibleRef>* out) {
  // The AccessibleRef stored in out releases a reference when it goes, so one is added for it
  // here; the caller keeps its own.
  root->AddRef();
  out->emplace_back(root);
  for (AccessibleRef& child : AccChildren(root)) {
    // ASSERT_NE returns from the current call only, which is why Walk returns void and hands its
    // result over through out.
    ASSERT_NE(child, nullptr) << "every child is an object of its own";
    Walk(child.get(), out);
  }
}

class KitAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestSkin();
    // A client joins an apartment before it asks for objects.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }
  void TearDown() override { CoUninitialize(); }

  // Opens a layout with the recorder attached and fetches the client object, failing if either
  // step fails. Tests that need preset values or a row status fill a PreviewRequest themselves,
  // and must then set root_ on their own.
  bool Open(const wchar_t* layout, int tab = -1, int rows = 0) {
    if (!OpenRecorded(preview_, recorder_, layout, tab, rows)) return false;
    root_ = WindowAccessible(preview_.Window());
    return root_ != nullptr;
  }
  CControlUI* Find(const wchar_t* name) { return preview_.Manager().FindControl(name); }

  // Members are destroyed in reverse order: root_ lets go of its object first, and the preview
  // goes last.
  SkinPreview preview_;
  NotifyRecorder recorder_;
  AccessibleRef root_;
};

TEST_F(KitAccessibilityTest, TheQuickInstallPageReadsAsItsControls) {
  ASSERT_TRUE(Open(L"MainWnd.xml", 0));
  EXPECT_EQ(AccRole(root_.get()), ROLE_SYSTEM_CLIENT);
  // Bits in stateOn must all be set and bits in stateOff must all be clear; a bit named in neither
  // is not checked. The licence option, for example, must be checked and focusable and must not be
  // unavailable.
  const struct {
    const wchar_t* name;
    LONG role;
    LONG stateOn;
    LONG stateOff;
  } cases[] = {
      {L"快速安装", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE,
       STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_CHECKED},
      // A picture button is named by its tooltip.
      {L"关闭", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_UNAVAILABLE},
      {L"进行安装则默认您同意", ROLE_SYSTEM_CHECKBUTTON,
       STATE_SYSTEM_CHECKED | STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_UNAVAILABLE},
      {L"《会员服务协议》", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_CHECKED},
  };
  for (const auto& c : cases) {
    AccessibleRef found = FindAccessible(root_.get(), c.name, c.role);
    ASSERT_NE(found, nullptr) << c.name;
    const LONG state = AccState(found.get());
    // Comparing with the whole mask demands each bit of it; a test for non-zero would pass with
    // FOCUSABLE alone when CHECKED is missing.
    EXPECT_EQ(state & c.stateOn, c.stateOn) << c.name;
    EXPECT_EQ(state & c.stateOff, 0) << c.name;
  }

  // The named lookups above prove what is present. This walk over the whole tree proves what is
  // absent: layouts, hidden pages and nameless pictures.
  std::vector<AccessibleRef> all;
  Walk(root_.get(), &all);
  for (const AccessibleRef& object : all) {
    const std::wstring name = AccName(object.get());
    EXPECT_NE(AccRole(object.get()), 0) << "layouts are looked through";
    EXPECT_EQ(AccState(object.get()) & STATE_SYSTEM_INVISIBLE, 0) << name;
    EXPECT_NE(name, L"正在生成下载资源...") << "the hidden progress page is left out";
    EXPECT_NE(name, L"更改") << "the hidden download page is left out";
    if (AccRole(object.get()) == ROLE_SYSTEM_STATICTEXT) {
      EXPECT_FALSE(name.empty()) << "pictures are left out";
    }
  }

  // The install button sits in two layouts, yet its parent is the client itself.
  AccessibleRef install = FindAccessible(root_.get(), L"快速安装", ROLE_SYSTEM_PUSHBUTTON);
  IDispatch* parent = nullptr;
  // get_accParent hands over a reference and QueryInterface adds another, so both are released. If
  // the query fails, parentObject stays null and the comparison below reports it.
  ASSERT_EQ(install->get_accParent(&parent), S_OK);
  IAccessible* parentObject = nullptr;
  parent->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&parentObject));
  parent->Release();
  EXPECT_EQ(parentObject, root_.get());
  if (parentObject != nullptr) parentObject->Release();
}

TEST_F(KitAccessibilityTest, LocationHitTestAndNavigationAgreeWithTheWindow) {
  ASSERT_TRUE(Open(L"MainWnd.xml", 0));
  CControlUI* install = Find(L"btn_install");
  AccessibleRef button = FindAccessible(root_.get(), L"快速安装", ROLE_SYSTEM_PUSHBUTTON);
  ASSERT_NE(button, nullptr);
  long left, top, width, height;
  ASSERT_EQ(button->accLocation(&left, &top, &width, &height, ChildId(CHILDID_SELF)), S_OK);
  // GetPos is in client coordinates while accLocation answers in screen coordinates, so the corner
  // is converted before the two are compared. Width and height need no conversion.
  POINT corner = {install->GetPos().left, install->GetPos().top};
  ClientToScreen(preview_.Window(), &corner);
  EXPECT_EQ(left, corner.x);
  EXPECT_EQ(top, corner.y);
  EXPECT_EQ(width, install->GetPos().right - install->GetPos().left);
  EXPECT_EQ(height, install->GetPos().bottom - install->GetPos().top);

  VARIANT hit;
  VariantInit(&hit);
  // The middle of the button must lead to the very object found by name, not to a second one for
  // the same control.
  ASSERT_EQ(root_->accHitTest(left + width / 2, top + height / 2, &hit), S_OK);
  ASSERT_EQ(hit.vt, VT_DISPATCH);
  EXPECT_EQ(hit.pdispVal, static_cast<IDispatch*>(button.get()));
  // Releases the object that the hit test returned and leaves hit empty, ready for the next call.
  VariantClear(&hit);
  RECT window;
  GetWindowRect(preview_.Window(), &window);
  // A point 50 pixels below the window's lower edge is outside it: the answer is S_FALSE with an
  // empty result, which is not an error.
  EXPECT_EQ(root_->accHitTest(window.left + 5, window.bottom + 50, &hit), S_FALSE);
  EXPECT_EQ(hit.vt, VT_EMPTY);

  // First child and next siblings list what AccessibleChildren lists, in its order.
  std::vector<AccessibleRef> children = AccChildren(root_.get());
  ASSERT_GE(children.size(), 2u);
  // Bare pointers without references; they are only compared, and children keeps the objects alive
  // meanwhile.
  std::vector<IDispatch*> walked;
  VARIANT at;
  VariantInit(&at);
  ASSERT_EQ(root_->accNavigate(NAVDIR_FIRSTCHILD, ChildId(CHILDID_SELF), &at), S_OK);
  // Each round notes the object in at, asks it for its next sibling and then clears at. The walk
  // ends when a step answers something other than S_OK, which the last sibling does.
  while (at.vt == VT_DISPATCH) {
    walked.push_back(at.pdispVal);
    VARIANT next;
    VariantInit(&next);
    IAccessible* current = nullptr;
    at.pdispVal->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&current));
    HRESULT moved = current->accNavigate(NAVDIR_NEXT, ChildId(CHILDID_SELF), &next);
    current->Release();
    VariantClear(&at);
    if (moved != S_OK) break;
    // A plain copy moves the reference from next to at, so next must not be cleared as well.
    at = next;
  }
  // The sizes are compared first, since the loop below indexes children by walked's positions.
  ASSERT_EQ(walked.size(), children.size());
  for (size_t i = 0; i < walked.size(); ++i) {
    EXPECT_EQ(walked[i], static_cast<IDispatch*>(children[i].get())) << i;
  }
  VARIANT before;
  VariantInit(&before);
  // The first child has nothing before it: S_FALSE again, not a failure.
  EXPECT_EQ(children[0]->accNavigate(NAVDIR_PREVIOUS, ChildId(CHILDID_SELF), &before), S_FALSE);
}

TEST_F(KitAccessibilityTest, TheDefaultActionClicksThroughTheKitOnceTheCallerHasReturned) {
  ASSERT_TRUE(Open(L"MainWnd.xml", 0));
  const struct {
    const wchar_t* name;
    LONG role;
    const wchar_t* control;
    // The exact notifications in order. The option reports its new state before the click, so a
    // handler of the click already sees the changed selection.
    std::vector<std::wstring> notifications;
  } cases[] = {
      {L"快速安装", ROLE_SYSTEM_PUSHBUTTON, L"btn_install", {L"click"}},
      {L"进行安装则默认您同意",
       ROLE_SYSTEM_CHECKBUTTON,
       L"option_license",
       {L"selectchanged", L"click"}},
  };
  for (const auto& c : cases) {
    // Drops what the previous case recorded, so the count below belongs to this one alone.
    recorder_.seen.clear();
    AccessibleRef object = FindAccessible(root_.get(), c.name, c.role);
    ASSERT_NE(object, nullptr) << c.name;
    ASSERT_EQ(AccDoDefaultAction(object.get()), S_OK) << c.name;
    // The action must only queue the click; it is delivered when the messages are pumped below.
    EXPECT_TRUE(recorder_.seen.empty()) << "a modal window opened by the click must not hold up "
                                           "the caller";
    PumpMessages(50);
    ASSERT_EQ(recorder_.seen.size(), c.notifications.size()) << c.name;
    for (size_t i = 0; i < c.notifications.size(); ++i) {
      EXPECT_EQ(recorder_.seen[i].type, c.notifications[i]) << c.name;
      EXPECT_EQ(recorder_.seen[i].sender, c.control) << c.name;
    }
  }
  AccessibleRef option =
      FindAccessible(root_.get(), L"进行安装则默认您同意", ROLE_SYSTEM_CHECKBUTTON);
  // The licence option starts checked, and its single click has cleared it both for the client and
  // in the control.
  EXPECT_EQ(AccState(option.get()) & STATE_SYSTEM_CHECKED, 0);
  EXPECT_FALSE(static_cast<COptionUI*>(Find(L"option_license"))->IsSelected());

  // Unavailable: the action is refused and nothing is clicked, even once the window runs.
  recorder_.seen.clear();
  // Disabling does not take the button out of the tree; it is still found and only reports itself
  // unavailable.
  Find(L"btn_install")->SetEnabled(false);
  AccessibleRef install = FindAccessible(root_.get(), L"快速安装", ROLE_SYSTEM_PUSHBUTTON);
  EXPECT_NE(AccState(install.get()) & STATE_SYSTEM_UNAVAILABLE, 0);
  EXPECT_TRUE(FAILED(AccDoDefaultAction(install.get())));
  PumpMessages(50);
  EXPECT_FALSE(Saw(recorder_, L"click", L"btn_install"));
  // A control disabled after the action was asked for is not clicked either.
  Find(L"btn_install")->SetEnabled(true);
  // The request is accepted because the button is enabled at this moment. The state has to be
  // looked at again when the queued click is delivered, or the disabled button would still click.
  ASSERT_EQ(AccDoDefaultAction(install.get()), S_OK);
  Find(L"btn_install")->SetEnabled(false);
  PumpMessages(50);
  EXPECT_FALSE(Saw(recorder_, L"click", L"btn_install"));
}

TEST_F(KitAccessibilityTest, ValuesOfProgressBarsAndEdits) {
  // Opened through a request of its own, since the bar needs a value from the start and the
  // fixture's Open cannot pass one.
  PreviewRequest request;
  request.layout = L"MainWnd.xml";
  request.tab = 1;
  request.values = {{L"progress", 45}};
  ASSERT_TRUE(preview_.Open(request));
  root_ = WindowAccessible(preview_.Window());
  ASSERT_NE(root_, nullptr);
  auto isBar = [](IAccessible* o) { return AccRole(o) == ROLE_SYSTEM_PROGRESSBAR; };
  AccessibleRef bar = FindAccessible(root_.get(), isBar);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(AccValue(bar.get()), L"45%");
  EXPECT_NE(AccState(bar.get()) & STATE_SYSTEM_READONLY, 0);
  // The same object is asked again after the change, so the value must be read from the control on
  // each call and not kept from creation.
  static_cast<CProgressUI*>(Find(L"progress")->GetInterface(L"Progress"))->SetValue(100);
  EXPECT_EQ(AccValue(bar.get()), L"100%");
  // The label beside it had no text: it was no object until it had some.
  EXPECT_EQ(FindAccessible(root_.get(), L"100%", ROLE_SYSTEM_STATICTEXT), nullptr);
  // Setting a text turns the label into a static text object, and a new search finds it without
  // the window being reopened.
  Find(L"label_progress")->SetText(L"100%");
  EXPECT_NE(FindAccessible(root_.get(), L"100%", ROLE_SYSTEM_STATICTEXT), nullptr);

  // Moves on to the download page, which hides the progress page; the last check relies on this.
  static_cast<CTabLayoutUI*>(Find(L"tab_layout")->GetInterface(L"TabLayout"))->SelectItem(2);
  PumpMessages(50);
  Find(L"savePathGame")->SetText(L"C:\\游戏");
  auto isEdit = [](IAccessible* o) { return AccRole(o) == ROLE_SYSTEM_TEXT; };
  AccessibleRef edit = FindAccessible(root_.get(), isEdit);
  ASSERT_NE(edit, nullptr);
  // The path is the edit's value; its name is a separate property.
  EXPECT_EQ(AccValue(edit.get()), L"C:\\游戏");
  EXPECT_NE(AccState(edit.get()) & STATE_SYSTEM_READONLY, 0);
  EXPECT_EQ(FindAccessible(root_.get(), isBar), nullptr) << "the progress page is hidden now";
}

TEST_F(KitAccessibilityTest, ListRowsAreItemsNamedByTheirGameWithTheirButtons) {
  ASSERT_TRUE(Open(L"MainWnd.xml", 2, 3));
  auto isList = [](IAccessible* o) { return AccRole(o) == ROLE_SYSTEM_LIST; };
  AccessibleRef list = FindAccessible(root_.get(), isList);
  ASSERT_NE(list, nullptr);
  std::vector<AccessibleRef> rows = AccChildren(list.get());
  ASSERT_EQ(rows.size(), 3u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(AccRole(rows[i].get()), ROLE_SYSTEM_LISTITEM);
    // Rows are numbered from 1 in their names, so index 0 reads "经典合集 1".
    EXPECT_EQ(AccName(rows[i].get()), L"经典合集 " + std::to_wstring(i + 1));
    // The button is looked up below its own row. The same name occurs in each of the three rows,
    // so a search from the root could not tell them apart.
    EXPECT_NE(FindAccessible(rows[i].get(), L"开始下载", ROLE_SYSTEM_PUSHBUTTON), nullptr) << i;
    EXPECT_EQ(FindAccessible(rows[i].get(), L"停止下载", ROLE_SYSTEM_PUSHBUTTON), nullptr)
        << "hidden until the row downloads";
  }
  // The row's note (its tooltip) is its description.
  auto* listControl = static_cast<CListUI*>(Find(L"downloadlist")->GetInterface(L"List"));
  // The tooltip is set after rows was filled; the object already held must report the new note.
  listControl->GetItemAt(1)->SetToolTip(L"下载已停止");
  EXPECT_EQ(AccDescription(rows[1].get()), L"下载已停止");

  // A list row's default action is to select it, and like a click it takes effect once messages
  // are pumped.
  ASSERT_EQ(AccDoDefaultAction(rows[2].get()), S_OK);
  PumpMessages(50);
  EXPECT_EQ(listControl->GetCurSel(), 2);
  EXPECT_NE(AccState(rows[2].get()) & STATE_SYSTEM_SELECTED, 0);
  EXPECT_EQ(AccState(rows[0].get()) & STATE_SYSTEM_SELECTED, 0);
  VARIANT selection;
  VariantInit(&selection);
  // With one row selected the answer is that row's own object; VariantClear below releases the
  // reference that came with it.
  ASSERT_EQ(list->get_accSelection(&selection), S_OK);
  EXPECT_EQ(selection.pdispVal, static_cast<IDispatch*>(rows[2].get()));
  VariantClear(&selection);
}

TEST_F(KitAccessibilityTest, ADownloadingRowReadsItsButtonsAndItsProgress) {
  PreviewRequest request;
  request.layout = L"MainWnd.xml";
  request.tab = 2;
  request.rows = 2;
  request.rowStatus = 1;
  // One percentage is read in two ways: 45.5 appears as "(45.50%)" among the names and as "45%" in
  // the bar's value, which drops the fraction.
  request.percent = 45.5f;
  ASSERT_TRUE(preview_.Open(request));
  root_ = WindowAccessible(preview_.Window());
  ASSERT_NE(root_, nullptr);
  AccessibleRef row = FindAccessible(root_.get(), L"经典合集 2", ROLE_SYSTEM_LISTITEM);
  ASSERT_NE(row, nullptr);
  // Names are gathered in child order, so the comparison fails on a missing, additional or
  // misplaced object alike.
  std::vector<std::wstring> read;
  for (AccessibleRef& child : AccChildren(row.get())) read.push_back(AccName(child.get()));
  const std::vector<std::wstring> expected = {L"经典合集 2", L"[经典合集 2] 游戏安装包",
                                              L"停止下载", L"暂停下载", L"(45.50%)"};
  EXPECT_EQ(read, expected) << "the row's columns in order, hidden buttons left out";
  auto isBar = [](IAccessible* object) { return AccRole(object) == ROLE_SYSTEM_PROGRESSBAR; };
  AccessibleRef bar = FindAccessible(row.get(), isBar);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(AccValue(bar.get()), L"45%");
}

TEST_F(KitAccessibilityTest, TheAgreementReadsItsTitleItsCloseButtonAndItsText) {
  ASSERT_TRUE(Open(L"VipHelp.xml"));
  // The title and the heading carry the same words, hence the name that appears twice. The last
  // entry is empty because the agreement has no name: its content is given as a value.
  std::vector<std::wstring> read;
  for (AccessibleRef& child : AccChildren(root_.get())) read.push_back(AccName(child.get()));
  // The heading's bold markup is not read; the hidden source of the text is left out.
  const std::vector<std::wstring> expected = {L"会员服务协议", L"关闭", L"会员服务协议", L""};
  EXPECT_EQ(read, expected);
  auto isText = [](IAccessible* object) { return AccRole(object) == ROLE_SYSTEM_TEXT; };
  AccessibleRef text = FindAccessible(root_.get(), isText);
  ASSERT_NE(text, nullptr);
  // rfind with position 0 can match only at the very start, so a result of 0 means that the text
  // begins with these words.
  EXPECT_EQ(AccValue(text.get()).rfind(L"欢迎您使用", 0), 0u);
  EXPECT_NE(AccState(text.get()) & STATE_SYSTEM_READONLY, 0);
}

TEST_F(KitAccessibilityTest, TheMenuIsAPopUpWhoseEntriesChooseThroughTheMainWindow) {
  ASSERT_TRUE(Open(L"MainWnd.xml", 2));
  // The menu is given the main window's manager, which is how a choice made in it reaches
  // recorder_.
  CMenuWnd* menu = CMenuWnd::CreateMenu(nullptr, L"Menu.xml", POINT{300, 200}, &preview_.Manager());
  ASSERT_NE(menu, nullptr);
  HWND menuWindow = menu->GetHWND();
  AccessibleRef popup = WindowAccessible(menuWindow);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(AccRole(popup.get()), ROLE_SYSTEM_MENUPOPUP);
  // The entries are held across the closing of the menu, so that the last check can still ask one
  // of them.
  std::vector<AccessibleRef> entries = AccChildren(popup.get());
  const wchar_t* names[] = {L"联系客服", L"打开远程工具", L"360压缩"};
  ASSERT_EQ(entries.size(), 3u);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(AccRole(entries[i].get()), ROLE_SYSTEM_MENUITEM);
    EXPECT_EQ(AccName(entries[i].get()), names[i]);
  }
  // Chooses the second entry. The pump that follows both delivers the click and lets the menu
  // window close.
  ASSERT_EQ(AccDoDefaultAction(entries[1].get()), S_OK);
  PumpMessages(100);
  EXPECT_TRUE(Saw(recorder_, L"click", L"openRemoteTool"));
  EXPECT_FALSE(IsWindow(menuWindow));
  EXPECT_EQ(AccRole(entries[0].get()), -1) << "the closed menu's entries answer no more";
}

// A window of one layout made for a case.
class LayoutCaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestSkin();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }
  void TearDown() override { CoUninitialize(); }
};

// Each case puts one control into a small window and checks what a client reads of it. A text
// names a control before its tooltip does, but an edit is named by its tooltip because its text is
// the value. The bar shows how a percentage is made from a range: (15 - 10) / (30 - 10) is 25%.
TEST_F(LayoutCaseTest, NamesRolesAndValuesFollowTheControlsClass) {
  const struct {
    const char* xml;
    const wchar_t* name;  // nullptr: the control is no object
    LONG role;
    // nullptr leaves the value unchecked; it does not demand that there is none.
    const wchar_t* value;
  } cases[] = {
      {R"(<Label text="标签"/>)", L"标签", ROLE_SYSTEM_STATICTEXT, nullptr},
      {R"(<Label image="images/banner.png"/>)", nullptr, 0, nullptr},
      {R"(<Text html="true" text="&lt;b&gt;粗&lt;/b&gt;体"/>)", L"粗体", ROLE_SYSTEM_STATICTEXT,
       nullptr},
      {R"(<Button tooltip="关闭"/>)", L"关闭", ROLE_SYSTEM_PUSHBUTTON, nullptr},
      {R"(<Button text="确定" tooltip="说明"/>)", L"确定", ROLE_SYSTEM_PUSHBUTTON, nullptr},
      {R"(<Button text="隐藏" visible="false"/>)", nullptr, 0, nullptr},
      {R"(<Option text="同意"/>)", L"同意", ROLE_SYSTEM_CHECKBUTTON, nullptr},
      {R"(<Option group="g" text="单选"/>)", L"单选", ROLE_SYSTEM_RADIOBUTTON, nullptr},
      {R"(<Progress min="10" max="30" value="15" tooltip="进度"/>)", L"进度",
       ROLE_SYSTEM_PROGRESSBAR, L"25%"},
      {R"(<Edit text="路径" tooltip="下载目录"/>)", L"下载目录", ROLE_SYSTEM_TEXT, L"路径"},
      {R"(<Horizontal><Vertical><Button text="深处"/></Vertical></Horizontal>)", L"深处",
       ROLE_SYSTEM_PUSHBUTTON, nullptr},
  };
  for (const auto& c : cases) {
    // Names the layout in each failure message, since the cases all fail on the same lines.
    SCOPED_TRACE(c.xml);
    TextLayoutWindow window(std::string(R"(<Window size="300,200"><Vertical>)") + c.xml +
                            "</Vertical></Window>");
    ASSERT_TRUE(window.Open(300, 200));
    AccessibleRef root = WindowAccessible(window.GetHWND());
    ASSERT_NE(root, nullptr);
    std::vector<AccessibleRef> children = AccChildren(root.get());
    // A picture label or a hidden button leaves the client without children, so there is nothing
    // further to ask.
    if (c.name == nullptr) {
      EXPECT_TRUE(children.empty());
      continue;
    }
    // Holds for the button two layouts deep as well: the layouts around it add no objects, so it
    // is a direct child of the client.
    ASSERT_EQ(children.size(), 1u) << "layouts are looked through";
    EXPECT_EQ(AccName(children[0].get()), c.name);
    EXPECT_EQ(AccRole(children[0].get()), c.role);
    if (c.value != nullptr) {
      EXPECT_EQ(AccValue(children[0].get()), c.value);
    }
  }
}

// A client may keep an object for as long as it likes, so the object must notice that its control
// has gone. Three ways of going are tried in one window: a single control removed, the whole tree
// replaced, and the window destroyed.
TEST_F(LayoutCaseTest, AnObjectHeldPastItsControlAnswersErrors) {
  TextLayoutWindow window(
      R"(<Window size="300,200"><Vertical name="column"><Button name="a" text="甲"/>)"
      R"(<Button name="b" text="乙"/></Vertical></Window>)");
  ASSERT_TRUE(window.Open(300, 200));
  AccessibleRef root = WindowAccessible(window.GetHWND());
  ASSERT_NE(root, nullptr);
  AccessibleRef first = FindAccessible(root.get(), L"甲", ROLE_SYSTEM_PUSHBUTTON);
  AccessibleRef second = FindAccessible(root.get(), L"乙", ROLE_SYSTEM_PUSHBUTTON);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const HRESULT gone = CO_E_OBJNOTCONNECTED;
  // Asks for one property after another and expects the same error each time. The string and the
  // interface pointer must still be null afterwards, so nothing has to be freed.
  auto everyCallFails = [&](IAccessible* object) {
    BSTR text = nullptr;
    VARIANT out;
    VariantInit(&out);
    long n = 0;
    IDispatch* dispatch = nullptr;
    EXPECT_EQ(object->get_accName(ChildId(CHILDID_SELF), &text), gone);
    EXPECT_EQ(object->get_accRole(ChildId(CHILDID_SELF), &out), gone);
    EXPECT_EQ(object->get_accState(ChildId(CHILDID_SELF), &out), gone);
    EXPECT_EQ(object->get_accChildCount(&n), gone);
    EXPECT_EQ(object->get_accParent(&dispatch), gone);
    // One variable serves for all four results, because only the returned error matters.
    EXPECT_EQ(object->accLocation(&n, &n, &n, &n, ChildId(CHILDID_SELF)), gone);
    EXPECT_EQ(object->accHitTest(0, 0, &out), gone);
    EXPECT_EQ(object->accNavigate(NAVDIR_NEXT, ChildId(CHILDID_SELF), &out), gone);
    EXPECT_EQ(object->accDoDefaultAction(ChildId(CHILDID_SELF)), gone);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(dispatch, nullptr);
  };

  // Deleted with the window still open.
  auto* column = static_cast<CContainerUI*>(
      window.Manager().FindControl(L"column")->GetInterface(L"Container"));
  // Only 甲 is removed. Its object must fail from now on while the client and 乙 go on answering,
  // which the two checks after the block confirm.
  ASSERT_TRUE(column->Remove(window.Manager().FindControl(L"a")));
  {
    SCOPED_TRACE("control deleted");
    everyCallFails(first.get());
  }
  EXPECT_EQ(AccChildren(root.get()).size(), 1u);
  EXPECT_EQ(AccName(second.get()), L"乙");

  // Gone with the tree the window replaced: the window and its paint manager stay.
  ASSERT_TRUE(window.Manager().AttachDialog(CDialogBuilder().CreateFromText(
      R"(<Window size="300,200"><Vertical><Button text="丙"/></Vertical></Window>)",
      &window.Manager())));
  {
    SCOPED_TRACE("tree replaced");
    everyCallFails(root.get());
    everyCallFails(second.get());
  }

  // Gone with its window: the root and what is left under it.
  AccessibleRef newRoot = WindowAccessible(window.GetHWND());
  // The old root stays disconnected for good; after the replacement the client has to ask the
  // window for a new one.
  ASSERT_NE(newRoot, nullptr);
  EXPECT_NE(FindAccessible(newRoot.get(), L"丙", ROLE_SYSTEM_PUSHBUTTON), nullptr);
  DestroyWindow(window.GetHWND());
  {
    SCOPED_TRACE("window destroyed");
    everyCallFails(newRoot.get());
  }
}

TEST_F(LayoutCaseTest, ObjectsGoOnceTheClientAndTheControlsHaveLetGo) {
  // Objects counted before the test are subtracted, so only the difference made here is judged.
  const LONG before = ControlAccessible::LiveObjects();
  {
    TextLayoutWindow window(
        R"(<Window size="300,200"><Vertical name="column"><Button name="a" text="甲"/>)"
        R"(<Horizontal><Label text="乙"/><Option text="丙"/></Horizontal></Vertical></Window>)");
    ASSERT_TRUE(window.Open(300, 200));
    std::vector<AccessibleRef> all;
    // The second pass drops the references of the first and asks again. The number must not grow
    // with repeated questions.
    for (int pass = 0; pass < 2; ++pass) {
      all.clear();
      AccessibleRef root = WindowAccessible(window.GetHWND());
      ASSERT_NE(root, nullptr);
      Walk(root.get(), &all);
      // The client itself, 甲, 乙 and 丙; the vertical and the horizontal layout are no objects.
      ASSERT_EQ(all.size(), 4u);
    }
    EXPECT_EQ(ControlAccessible::LiveObjects(), before + 4) << "one object per control";
    // A control that goes while its object is held: the object stays until let go.
    auto* column = static_cast<CContainerUI*>(
        window.Manager().FindControl(L"column")->GetInterface(L"Container"));
    // The control goes but all still holds its object, so the count stays at four more than
    // before.
    column->Remove(window.Manager().FindControl(L"a"));
    EXPECT_EQ(ControlAccessible::LiveObjects(), before + 4);
    // Lets go of the client's references while the window is still open; what the controls hold
    // goes with the window at the end of the block.
    all.clear();
  }
  PumpMessages(20);
  EXPECT_EQ(ControlAccessible::LiveObjects(), before);
}

// One WinEvent as delivered. The window, object id and child id together are what
// AccessibleObjectFromEvent needs to find the object again.
struct SeenEvent {
  DWORD event;
  HWND window;
  LONG object;
  LONG child;
};
// Global because a WinEvent callback gets no pointer of the caller's.
std::vector<SeenEvent> g_events;

// With an out-of-context hook this runs on the thread that set the hook, while that thread pumps
// messages, so g_events needs no lock.
void CALLBACK RecordEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                          DWORD) {
  g_events.push_back(SeenEvent{event, window, object, child});
}

TEST_F(KitAccessibilityTest, WinEventsNameTheControlThatChanged) {
  ASSERT_TRUE(Open(L"MainWnd.xml", 0));
  // The range reaches from EVENT_OBJECT_CREATE to EVENT_OBJECT_VALUECHANGE and so takes in the
  // focus, reorder, state and name events expected below. The process id keeps out events of other
  // programs and of tests running beside this one.
  HWINEVENTHOOK hook =
      SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_VALUECHANGE, nullptr, RecordEvent,
                      GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  // The cases share one window and run in this order: "label filled" needs the label that the case
  // before it emptied, and the first Tab lands on the close button because nothing has had the
  // focus yet.
  const struct {
    const char* what;
    std::function<void()> change;
    DWORD event;
    const wchar_t* name;  // of the object the event names, as the client reads it then
  } cases[] = {
      {"focus", [&] { SendMessageW(preview_.Window(), WM_KEYDOWN, VK_TAB, 0); }, EVENT_OBJECT_FOCUS,
       L"关闭"},
      {"option", [&] { static_cast<COptionUI*>(Find(L"option_license"))->Selected(false); },
       EVENT_OBJECT_STATECHANGE, L"进行安装则默认您同意"},
      {"enabled", [&] { Find(L"btn_install")->SetEnabled(false); }, EVENT_OBJECT_STATECHANGE,
       L"快速安装"},
      {"text", [&] { Find(L"btn_agreement")->SetText(L"《协议》"); }, EVENT_OBJECT_NAMECHANGE,
       L"《协议》"},
      // A label that loses its text becomes a picture: the client's children change.
      {"label emptied", [&] { Find(L"label_desc")->SetText(L""); }, EVENT_OBJECT_REORDER,
       L"skin-preview"},
      {"label filled", [&] { Find(L"label_desc")->SetText(L"正在生成"); }, EVENT_OBJECT_REORDER,
       L"skin-preview"},
      {"progress",
       [&] {
         // This bar belongs to another page than the one opened here; its event is expected all
         // the same, and its object must be reachable from the event.
         static_cast<CProgressUI*>(Find(L"progress")->GetInterface(L"Progress"))->SetValue(30);
       },
       EVENT_OBJECT_VALUECHANGE, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_events.clear();
    c.change();
    PumpMessages(50);
    // One change may raise several events, so the wanted one is searched for and the others are
    // ignored.
    auto seen = std::find_if(g_events.begin(), g_events.end(), [&](const SeenEvent& e) {
      return e.event == c.event && e.window == preview_.Window();
    });
    ASSERT_NE(seen, g_events.end());
    EXPECT_EQ(seen->object, OBJID_CLIENT);
    IAccessible* object = nullptr;
    VARIANT child;
    VariantInit(&child);
    // Resolves the event as a screen reader does. The child returned here goes into the later
    // questions, since the call decides which object and child id belong together.
    ASSERT_EQ(AccessibleObjectFromEvent(seen->window, static_cast<DWORD>(seen->object),
                                        static_cast<DWORD>(seen->child), &object, &child),
              S_OK);
    // Takes over the reference returned by the call and releases it at the end of the round.
    AccessibleRef held(object);
    BSTR name = nullptr;
    object->get_accName(child, &name);
    // A null name is read as empty, which is what the bar's case expects; SysFreeString accepts
    // null too.
    EXPECT_EQ(std::wstring(name != nullptr ? name : L""), c.name);
    SysFreeString(name);
    if (c.event == EVENT_OBJECT_VALUECHANGE) {
      BSTR value = nullptr;
      object->get_accValue(child, &value);
      EXPECT_EQ(std::wstring(value != nullptr ? value : L""), L"30%");
      SysFreeString(value);
    }
  }
  UnhookWinEvent(hook);
}

}  // namespace
