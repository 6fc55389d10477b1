// The fonts the layouts define, shared by every window of the process: a layout that redefines
// an id must leave the fonts other windows' controls already hold alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "dialog_builder.h"
#include "gdiplus_include.h"
#include "paint_manager.h"
#include "skin_resources.h"

namespace {

// Builds a layout whose only business is its <Font> element, as a window's layout would.
void DefineFont(const char* font) {
  CPaintManagerUI manager;
  std::string xml = std::string("<Window>") + font + "<Control/></Window>";
  std::unique_ptr<CControlUI> root(CDialogBuilder().CreateFromText(xml, &manager));
  ASSERT_NE(root, nullptr) << xml;
}

struct Described {
  bool valid = false;
  std::wstring face;
  LONG height = 0;
};

Described Describe(HFONT font) {
  LOGFONTW log = {};
  Described described;
  described.valid = GetObjectW(font, sizeof(log), &log) == static_cast<int>(sizeof(log));
  described.face = log.lfFaceName;
  described.height = log.lfHeight;
  return described;
}

TEST(SkinFontsTest, ALayoutRedefiningAFontLeavesTheFontsInUseAlone) {
  SkinResources& resources = SkinResources::Get();
  DefineFont(R"(<Font id="9301" face="微软雅黑" size="12"/>)");
  HFONT first = resources.GetHFont(9301, 96);
  Gdiplus::Font* firstFont = resources.GetFont(9301, 96);
  ASSERT_TRUE(Describe(first).valid);

  // Another window's layout gives the id another face and size.
  DefineFont(R"(<Font id="9301" face="Tahoma" size="20"/>)");
  Described kept = Describe(first);
  EXPECT_TRUE(kept.valid);  // an edit of the first window still draws with it
  EXPECT_EQ(kept.face, L"微软雅黑");
  EXPECT_EQ(kept.height, -12);
  HFONT second = resources.GetHFont(9301, 96);
  EXPECT_NE(second, first);
  Described now = Describe(second);
  EXPECT_EQ(now.face, L"Tahoma");
  EXPECT_EQ(now.height, -20);
  EXPECT_EQ(resources.GetFont(9301, 96)->GetSize(), 20.0f);

  // The same definition again changes nothing; the first one again makes no new fonts.
  DefineFont(R"(<Font id="9301" face="Tahoma" size="20"/>)");
  EXPECT_EQ(resources.GetHFont(9301, 96), second);
  DefineFont(R"(<Font id="9301" face="微软雅黑" size="12"/>)");
  EXPECT_EQ(resources.GetHFont(9301, 96), first);
  EXPECT_EQ(resources.GetFont(9301, 96), firstFont);
}

}  // namespace
