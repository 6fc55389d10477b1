// The dialog builder and the layout arithmetic, without a window: trees are built from layout
// text and laid out into a fixed rectangle at 96 dpi.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "button.h"
#include "container.h"
#include "dialog_builder.h"
#include "layouts.h"
#include "list.h"
#include "paint_manager.h"
#include "progress.h"
#include "scroll_bar.h"
#include "skin_resources.h"

namespace {

// Parses layout text into control trees and checks the rectangles, visibility, selection,
// scrolling and attributes that result. Most cases go through Built: CDialogBuilder makes the
// tree, AttachDialog ties it to the manager that later looks names up, and SetPos on the root
// gives the controls their rectangles. The list cases add rows after that, so they call SetPos
// again before reading positions. RowLooks goes one step further and paints the manager into a
// memory bitmap. Cases that never attach the tree keep the root in a unique_ptr and search from
// it.
struct Built {
  CPaintManagerUI manager;
  CControlUI* root = nullptr;

  // When the text does not build, root stays null and nothing is attached or laid out. A
  // constructor cannot use a fatal assertion, so the tests check the root or the control they need
  // themselves.
  explicit Built(const std::string& xml, RECT area = RECT{0, 0, 1000, 800}) {
    root = CDialogBuilder().CreateFromText(xml, &manager);
    if (root != nullptr) {
      manager.AttachDialog(root);
      root->SetPos(area);
    }
  }
  // An unknown name gives -1 on all four sides, so a misspelt name shows up as a failed comparison
  // and not as a null dereference.
  RECT Pos(const wchar_t* name) const {
    CControlUI* control = manager.FindControl(name);
    return control != nullptr ? control->GetPos() : RECT{-1, -1, -1, -1};
  }
};

// The four checks are non-fatal, so one run shows every edge that is off.
void ExpectRect(const RECT& rc, LONG left, LONG top, LONG right, LONG bottom) {
  EXPECT_EQ(rc.left, left);
  EXPECT_EQ(rc.top, top);
  EXPECT_EQ(rc.right, right);
  EXPECT_EQ(rc.bottom, bottom);
}

TEST(LayoutEngineTest, VerticalFlowSharesWhatFixedChildrenLeave) {
  Built built(R"(<Window size="400,300"><Vertical inset="10,10,10,10" gap="5">
      <Label name="top" height="50"/>
      <Label name="a"/>
      <Label name="b" margin="20,4,30,6"/>
      <Label name="fixedWidth" width="100" height="20"/>
    </Vertical></Window>)",
              RECT{0, 0, 400, 300});
  ASSERT_NE(built.root, nullptr);
  ExpectRect(built.Pos(L"top"), 10, 10, 390, 60);
  // 280 inner height - 50 - 20 - 3 gaps - margins 10 = 185 shared: 92 and 93.
  ExpectRect(built.Pos(L"a"), 10, 65, 390, 157);
  // Margins run left, top, right, bottom. Across: 10 + 20 = 30 and 390 - 30 = 360. Down: a ends at
  // 157, then the gap of 5 and the top margin of 4 give 166. This child is 93 high because the odd
  // pixel of 185 goes to the later one.
  ExpectRect(built.Pos(L"b"), 30, 166, 360, 259);
  // 259 + 6 bottom margin + 5 gap = 270, and 20 more reaches 290, exactly the inner bottom edge:
  // the division loses no pixel. Without child-align a narrow child stays at the left.
  ExpectRect(built.Pos(L"fixedWidth"), 10, 270, 110, 290);
}

TEST(LayoutEngineTest, ChildAlignmentCentresRowsAndButtons) {
  Built built(R"(<Vertical child-align="center"><Horizontal name="row" height="70"
      child-valign="center"><Control/><Button name="b" width="369" height="72"/><Control/>
      </Horizontal><Label name="narrow" width="800" height="60"/></Vertical>)");
  ASSERT_NE(built.root, nullptr);
  // The two empty Controls share 1000 - 369 = 631, 315 before the button and 316 after it. The
  // button is taller than its row and is not shrunk: centring gives (70 - 72) / 2 = -1, so it
  // sticks out by one pixel above and below.
  ExpectRect(built.Pos(L"b"), 315, -1, 684, 71);
  // child-align centres a child of fixed width: (1000 - 800) / 2 = 100.
  ExpectRect(built.Pos(L"narrow"), 100, 70, 900, 130);
}

TEST(LayoutEngineTest, FloatingChildrenSitAtTheirOffsetOutsideTheFlow) {
  Built built(R"(<Vertical width="1000" height="800"><Label height="450"/>
      <Button name="closeBtn" at="970,10" width="20" height="18"/>
      <Label name="rest"/></Vertical>)");
  ASSERT_NE(built.root, nullptr);
  // The offset is the top left corner; the size is added to it: 970 + 20 and 10 + 18.
  ExpectRect(built.Pos(L"closeBtn"), 970, 10, 990, 28);
  // The last label gets all of 800 - 450. Had the button taken part in the flow, this label would
  // start at 468.
  ExpectRect(built.Pos(L"rest"), 0, 450, 1000, 800);
}

TEST(LayoutEngineTest, TabsShowOnlyTheSelectedPage) {
  Built built(R"(<Tabs name="tabs"><Vertical name="p0"/><Vertical name="p1"><Button name="inner"/>
      </Vertical><Vertical name="p2"/></Tabs>)");
  ASSERT_NE(built.root, nullptr);
  auto* tabs = static_cast<CTabLayoutUI*>(built.manager.FindControl(L"tabs"));
  EXPECT_TRUE(built.manager.FindControl(L"p0")->IsVisible());
  // The button itself was never hidden; it counts as invisible because the page around it is.
  EXPECT_FALSE(built.manager.FindControl(L"inner")->IsVisible());
  ASSERT_TRUE(tabs->SelectItem(1));
  EXPECT_FALSE(built.manager.FindControl(L"p0")->IsVisible());
  EXPECT_TRUE(built.manager.FindControl(L"inner")->IsVisible());
  // The valid indexes are 0 to 2. A refused index returns false and leaves the current page
  // selected.
  EXPECT_FALSE(tabs->SelectItem(3));
  EXPECT_EQ(tabs->GetCurSel(), 1);
}

TEST(LayoutEngineTest, ListScrollsRowsAndKeepsThemWhenAskedTo) {
  Built built(R"(<List name="list" height="240" scroll-step="100" auto-destroy="false"
      row-align="center"/>)",
              RECT{0, 0, 960, 240});
  auto* list = static_cast<CListUI*>(built.manager.FindControl(L"list"));
  ASSERT_NE(list, nullptr);
  // With auto-destroy off the list only borrows its rows, so this vector has to own them.
  std::vector<std::unique_ptr<CControlUI>> rows;
  for (int i = 0; i < 200; ++i) {
    rows.emplace_back(new CContainerUI);
    rows.back()->SetFixedWidth(800);
    rows.back()->SetFixedHeight(60);
    ASSERT_TRUE(list->Add(rows.back().get()));
  }
  // The rows came after the layout done in Built, so the list must be laid out again before its
  // range and the row positions mean anything.
  list->SetPos(RECT{0, 0, 960, 240});
  // The range is the content height less the visible height: 12000 - 240 = 11760.
  EXPECT_EQ(list->GetScrollRange(), 200 * 60 - 240);
  ASSERT_NE(list->GetVerticalScrollBar(), nullptr);
  EXPECT_TRUE(list->GetVerticalScrollBar()->IsVisible());
  // Rows narrower than the list (less its bar) sit in the middle.
  int barWidth =
      list->GetVerticalScrollBar()->GetPos().right - list->GetVerticalScrollBar()->GetPos().left;
  EXPECT_EQ(rows[0]->GetPos().left, (960 - barWidth - 800) / 2);

  // One line is the scroll-step of 100, not a row of 60. The rows move at once, with no further
  // SetPos.
  list->LineDown();
  EXPECT_EQ(list->GetScrollPos(), 100);
  EXPECT_EQ(rows[0]->GetPos().top, -100);
  // A position past the end is clamped to 11760, which puts the bottom of the last row at 12000 -
  // 11760 = 240, the list's lower edge.
  list->SetScrollPos(1 << 30);
  EXPECT_EQ(list->GetScrollPos(), list->GetScrollRange());
  EXPECT_EQ(rows[199]->GetPos().bottom, 240);

  ASSERT_TRUE(list->Remove(rows[5].get()));  // not deleted: the unique_ptr still owns it
  EXPECT_EQ(list->GetCount(), 199);
  // Emptying the list also takes the scroll position back to the top. It leaves the list without
  // pointers to the rows, which the vector deletes before Built goes away.
  list->RemoveAll();
  EXPECT_EQ(list->GetScrollPos(), 0);
}

// Each row of the list as painted: 'S' selected, 'H' under the pointer, '.' plain.
std::string RowLooks(CPaintManagerUI& manager, CListUI* list) {
  SkinResources::Get();  // starts GDI+
  const RECT& area = list->GetPos();
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = area.right;
  // A negative height makes the bitmap top-down, so line y of the picture starts at y * width in
  // memory.
  info.bmiHeader.biHeight = -area.bottom;
  info.bmiHeader.biPlanes = 1;
  // At 32 bits a line needs no padding, which lets the sampling below use the width as its stride.
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) {
    DeleteDC(dc);
    // This text equals no expected string of row marks, so the caller's comparison fails and shows
    // the cause.
    return "no bitmap";
  }
  HGDIOBJ previous = SelectObject(dc, bitmap);
  manager.PaintTo(dc, area);
  // GDI may batch its drawing; the bits may be read directly only after a flush.
  GdiFlush();
  const auto* pixels = static_cast<const uint32_t*>(bits);
  std::string looks;
  for (int i = 0; i < list->GetCount(); ++i) {
    const RECT& rc = list->GetItemAt(i)->GetPos();
    // The sample lies 10 pixels from the left at half the row's height. For a row from 40 to 60 in
    // a list 100 wide that is index 50 * 100 + 10 = 5010.
    size_t middle = static_cast<size_t>((rc.top + rc.bottom) / 2) * area.right;
    // The top byte is masked off, so only red, green and blue decide. The two colours must match
    // the backgrounds given in the layout of the test below.
    uint32_t pixel = pixels[middle + 10] & 0xFFFFFF;
    looks += pixel == 0xFF0000 ? 'S' : pixel == 0x00FF00 ? 'H' : '.';
  }
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return looks;
}

// Row i covers 20 * i to 20 * i + 20 once the caller has laid the list out; adding alone does not
// place the rows.
void AddRows(CListUI* list, int count) {
  for (int i = 0; i < count; ++i) {
    auto* row = new CControlUI;
    row->SetFixedHeight(20);
    list->Add(row);
  }
}

TEST(LayoutEngineTest, ListSelectionAndHighlightStayOnTheirRowsAsRowsGo) {
  // Both marks belong to a row, not to an index. With 3 selected and 4 hot, removing row 1 shifts
  // them to 2 and 3: "..SH". Removing the marked row itself drops its mark, and a selection lost
  // that way reads -1. Removing a row behind both changes nothing.
  const struct {
    int selected;
    int hot;
    int removed;  // -1: all rows, then five new ones
    int selectedAfter;
    const char* looksAfter;
  } cases[] = {
      {3, 4, 1, 2, "..SH"}, {3, 1, 1, 2, "..S."},    {3, 0, 3, -1, "H..."},
      {1, 2, 4, 1, ".SH."}, {3, 2, -1, -1, "....."},
  };
  // Five rows of 20 fill only half of the 200, so nothing scrolls and row positions follow from
  // the index.
  const RECT area = {0, 0, 100, 200};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "selected " << c.selected << ", hot " << c.hot << ", removed " << c.removed);
    Built built(R"(<List name="list" selected-row-background="#FFFF0000"
        hot-row-background="#FF00FF00"/>)",
                area);
    auto* list = static_cast<CListUI*>(built.manager.FindControl(L"list"));
    ASSERT_NE(list, nullptr);
    AddRows(list, 5);
    list->SetPos(area);
    ASSERT_TRUE(list->SelectItem(c.selected));
    TEventUI move;
    move.Type = UIEvent::MouseMove;
    // The middle of the hot row: row 4 gives y = 90.
    move.ptMouse = POINT{50, c.hot * 20 + 10};
    list->DoEvent(move);
    std::string before(5, '.');
    before[static_cast<size_t>(c.selected)] = 'S';
    before[static_cast<size_t>(c.hot)] = 'H';
    // The starting state is checked first, so a wrong result later can only come from the removal.
    ASSERT_EQ(RowLooks(built.manager, list), before);

    if (c.removed >= 0) {
      ASSERT_TRUE(list->Remove(list->GetItemAt(c.removed)));
    } else {
      // New rows at the old indexes must not inherit the selection or the highlight.
      list->RemoveAll();
      AddRows(list, 5);
    }
    list->SetPos(area);
    EXPECT_EQ(list->GetCurSel(), c.selectedAfter);
    EXPECT_EQ(RowLooks(built.manager, list), c.looksAfter);
  }
}

TEST(LayoutEngineTest, ClassNamesAndInterfaces) {
  struct Case {
    const wchar_t* element;
    const wchar_t* className;
  };
  const Case cases[] = {
      {L"Control", L"Control"},
      {L"Label", L"Label"},
      {L"Text", L"Text"},
      {L"Button", L"Button"},
      {L"Option", L"Option"},
      {L"Progress", L"Progress"},
      {L"Edit", L"Edit"},
      {L"RichEdit", L"RichEdit"},
      {L"Container", L"Container"},
      {L"Vertical", L"VerticalLayout"},
      {L"Horizontal", L"HorizontalLayout"},
      {L"Tabs", L"TabLayout"},
      {L"List", L"List"},
      {L"ListRow", L"ListContainerElement"},
      {L"ScrollBar", L"ScrollBar"},
      {L"Menu", L"Menu"},
      {L"MenuItem", L"MenuElement"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CControlUI> control(CreateKitControl(c.element));
    ASSERT_NE(control, nullptr) << c.element;
    EXPECT_STREQ(control->GetClass(), c.className);
    // The class's own name and the base name must both lead to the same object, at the same
    // address as the base pointer.
    EXPECT_EQ(control->GetInterface(c.className), control.get());
    EXPECT_EQ(control->GetInterface(L"Control"), control.get());
  }
  EXPECT_EQ(CreateKitControl(L"Marquee"), nullptr);
  std::unique_ptr<CControlUI> option(CreateKitControl(L"Option"));
  EXPECT_NE(option->GetInterface(L"Button"), nullptr);  // an option is a button
}

class RowFactory : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(LPCWSTR name) override {
    asked += name;
    asked += L";";
    // Null means the callback does not know the name either, and the builder then leaves the
    // element out.
    return std::wstring(name) == L"GameRow" ? new CHorizontalLayoutUI : nullptr;
  }
  std::wstring asked;
};

TEST(LayoutEngineTest, CallbackSuppliesUnknownElementsAndOthersAreSkipped) {
  RowFactory factory;
  CPaintManagerUI manager;
  std::unique_ptr<CControlUI> root(CDialogBuilder().CreateFromText(
      R"(<Vertical><GameRow name="mine"/><Marquee name="unknown"><Button name="inside"/>
      </Marquee><Button name="after"/></Vertical>)",
      &manager, &factory));
  ASSERT_NE(root, nullptr);
  // The callback is asked only for names the kit lacks: not for Vertical or Button, and not for
  // what lies inside the skipped Marquee.
  EXPECT_EQ(factory.asked, L"GameRow;Marquee;");
  EXPECT_STREQ(root->FindControl(L"mine")->GetClass(), L"HorizontalLayout");
  EXPECT_EQ(root->FindControl(L"unknown"), nullptr);
  // A skipped element takes its children with it, while the sibling after it is still built.
  EXPECT_EQ(root->FindControl(L"inside"), nullptr);
  EXPECT_NE(root->FindControl(L"after"), nullptr);
}

TEST(LayoutEngineTest, BrokenOrMissingLayoutsGiveNoRoot) {
  CPaintManagerUI manager;
  // The third text is well formed but holds no control that could become the root.
  const char* broken[] = {
      "",
      "<Window size=\"10,10\">",
      "<Window size=\"10,10\"><Font id=\"1\" size=\"12\"/></Window>",
      "<Vertical><Label></Vertical>",
      "not xml at all",
  };
  for (const char* xml : broken) {
    EXPECT_EQ(CDialogBuilder().CreateFromText(xml, &manager), nullptr) << xml;
  }
  EXPECT_EQ(CDialogBuilder().Create(L"NoSuchLayout.xml", &manager), nullptr);
}

TEST(LayoutEngineTest, WindowAttributesStylesAndFontFallback) {
  CPaintManagerUI manager;
  std::unique_ptr<CControlUI> root(CDialogBuilder().CreateFromText(
      R"(<Window size="380,240" caption="0,0,0,120" sizebox="4,0,4,0" transparent="true"
          shadow="14" shadow-corners="14,14,14,14" shadow-image="images/bk_shadow.png">
        <Font id="7130" face="微软雅黑" size="13" default="true"/>
        <Font id="7181" face="微软雅黑" size="18" bold="true"/>
        <Style class="Button" text-color="#FF123456" font="7181"/>
        <Vertical><Button name="styled"/><Button name="own" text-color="#FF654321"/></Vertical>
      </Window>)",
      &manager));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(manager.GetInitSize().cx, 380);
  EXPECT_EQ(manager.GetInitSize().cy, 240);
  EXPECT_EQ(manager.GetCaptionRect().bottom, 120);
  EXPECT_EQ(manager.GetSizeBox().left, 4);
  EXPECT_TRUE(manager.IsBackgroundTransparent());
  EXPECT_EQ(manager.GetShadowSize(), 14);
  EXPECT_EQ(manager.GetShadowImage(), L"images/bk_shadow.png");

  auto* styled = static_cast<CButtonUI*>(root->FindControl(L"styled"));
  auto* own = static_cast<CButtonUI*>(root->FindControl(L"own"));
  // The Style sets defaults for its class; an attribute on the element itself wins over it, as the
  // other button shows.
  EXPECT_EQ(styled->GetTextColor(), 0xFF123456u);
  EXPECT_EQ(styled->GetFont(), 7181);
  EXPECT_EQ(own->GetTextColor(), 0xFF654321u);

  // This id was never defined, so the font marked as default, 7130, stands in with its size 13 and
  // normal weight.
  FontSpec missing = SkinResources::Get().GetFontSpec(7162);
  EXPECT_EQ(missing.size, 13);
  EXPECT_FALSE(missing.bold);
  FontSpec bold = SkinResources::Get().GetFontSpec(7181);
  EXPECT_EQ(bold.size, 18);
  EXPECT_TRUE(bold.bold);
}

TEST(LayoutEngineTest, ProgressClampsAndFillsInProportion) {
  Built built(R"(<Progress name="bar" width="180" height="35" value="250"/>)", RECT{0, 0, 180, 35});
  auto* bar = static_cast<CProgressUI*>(built.manager.FindControl(L"bar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetValue(), 100);
  bar->SetValue(-5);
  EXPECT_EQ(bar->GetValue(), 0);
  bar->SetValue(50);
  // The bar starts at x = 0, so half of its 180 pixels ends at 90.
  EXPECT_EQ(bar->FillRect().right, 90);
}

}  // namespace
