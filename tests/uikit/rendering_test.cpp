// What the kit draws, sampled at known points of real windows on the virtual display. Every
// picture taken is kept in build/screenshots for a person to look at.
#include <gtest/gtest.h>

#include <shlwapi.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "button.h"
#include "container.h"
#include "gdiplus_include.h"
#include "kit_test_support.h"
#include "progress.h"
#include "skin_resources.h"

namespace {

// Opens layouts as windows, captures them and compares single pixels by ColorDistance: a small
// distance means the expected colour was drawn, a large one that something else covers it. Shoot
// does the usual steps of setting the skin, opening, capturing and keeping the picture. The caller
// owns the preview, so it can then ask for control positions, send clicks and capture again. The
// codec comparison needs no window and works on bitmaps alone, and the missing picture case opens
// its own layout text in a TextLayoutWindow.
constexpr uint32_t kPageBackground = 0xFF0C0D0F;
// The largest distance at which a sampled pixel still counts as the expected colour.
constexpr int kTolerance = 10;

// The rectangle is used directly as pixel coordinates in a snapshot of the same preview. An
// unknown name gives an empty rectangle at the origin.
RECT PosOf(SkinPreview& preview, const wchar_t* name) {
  CControlUI* control = preview.Manager().FindControl(name);
  return control != nullptr ? control->GetPos() : RECT{0, 0, 0, 0};
}

// The preview stays open after the call because the caller passes it in. The checks are non-fatal
// since gtest's fatal ones work only in functions returning void.
Snapshot Shoot(const PreviewRequest& request, const wchar_t* picture, SkinPreview* preview) {
  UseTestSkin();
  Snapshot snapshot;
  EXPECT_TRUE(preview->Open(request));
  EXPECT_TRUE(preview->Capture(&snapshot));
  KeepPicture(snapshot, picture);
  return snapshot;
}

// The largest difference of one channel between two pictures of one size, both read as
// premultiplied BGRA; 256 when their sizes differ or one cannot be read.
int LargestDifference(Gdiplus::Bitmap& one, Gdiplus::Bitmap& two) {
  if (one.GetWidth() != two.GetWidth() || one.GetHeight() != two.GetHeight()) return 256;
  Gdiplus::Rect all(0, 0, static_cast<INT>(one.GetWidth()), static_cast<INT>(one.GetHeight()));
  Gdiplus::BitmapData a, b;
  // Asking for the same format in both locks makes GDI+ convert where needed, so the bytes can be
  // compared one to one.
  if (one.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &a) != Gdiplus::Ok) {
    return 256;
  }
  if (two.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &b) != Gdiplus::Ok) {
    // The first bitmap is already locked here and has to be released before leaving.
    one.UnlockBits(&a);
    return 256;
  }
  int largest = 0;
  for (UINT y = 0; y < a.Height; ++y) {
    // The stride may exceed the width in bytes and may be negative, so the row offset is computed
    // in signed arithmetic.
    const auto* rowA = static_cast<const uint8_t*>(a.Scan0) + static_cast<ptrdiff_t>(y) * a.Stride;
    const auto* rowB = static_cast<const uint8_t*>(b.Scan0) + static_cast<ptrdiff_t>(y) * b.Stride;
    // Each pixel has four bytes, one per channel. They widen to int before the subtraction, so 3 -
    // 10 gives -7 and counts as 7.
    for (UINT x = 0; x < a.Width * 4; ++x) largest = std::max(largest, std::abs(rowA[x] - rowB[x]));
  }
  one.UnlockBits(&a);
  two.UnlockBits(&b);
  return largest;
}

// The kit decodes the skin's PNG pictures itself: each must come out as the system's codecs
// give it, to a step of rounding.
TEST(RenderingTest, SkinPicturesDecodeAsTheSystemsCodecsDecodeThem) {
  UseTestSkin();
  for (const wchar_t* name :
       {L"images/ic_bg.png", L"images/banner.png", L"images/ic_gift1.png", L"images/option.png",
        L"images/program.png", L"images/vscrollbar/vc.png", L"img/btnInstall.png",
        L"img/OnlineHelp.png", L"img/MenuCloseBtn.png", L"img/MenuMinClose.png"}) {
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(SkinResources::Get().ReadFile(name, &bytes)) << name;
    // The bitmap belongs to the skin resources and is not deleted here.
    Gdiplus::Bitmap* ours = SkinResources::Get().GetImage(name);
    ASSERT_NE(ours, nullptr) << name;
    // The stream holds its own copy of the bytes, and this test owns the reference to it.
    IStream* stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
    ASSERT_NE(stream, nullptr);
    {
      // GDI+ needs the stream for as long as the bitmap lives. The inner block ends the bitmap
      // before the stream is released.
      Gdiplus::Bitmap codecs(stream);
      ASSERT_EQ(codecs.GetLastStatus(), Gdiplus::Ok) << name;
      // The helper's 256 for unequal sizes or a failed lock fails this check as well.
      EXPECT_LE(LargestDifference(*ours, codecs), 1) << name;
    }
    stream->Release();
  }
}

TEST(RenderingTest, QuickInstallPage) {
  PreviewRequest request;
  request.layout = L"MainWnd.xml";
  SkinPreview preview;
  Snapshot shot = Shoot(request, L"main_quick_install", &preview);
  // The sizes are fatal checks because the fixed points below lie inside a picture of exactly this
  // size.
  ASSERT_EQ(shot.width, 1000);
  ASSERT_EQ(shot.height, 800);
  EXPECT_LE(ColorDistance(shot.At(500, 760), kPageBackground), kTolerance);
  EXPECT_LE(ColorDistance(shot.At(10, 790), kPageBackground), kTolerance);
  // The top picture is a picture, not the page colour.
  EXPECT_GT(ColorDistance(shot.At(876, 76), kPageBackground), 40);

  // The selected box differs from the unselected one, and the click changed it.
  RECT option = PosOf(preview, L"option_license");
  // A point in the box at the left end of the option, halfway down. The same point is read before
  // and after the click.
  int boxX = option.left + 7;
  int boxY = (option.top + option.bottom) / 2;
  uint32_t selected = shot.At(boxX, boxY);
  ASSERT_TRUE(preview.Click(L"option_license"));
  Snapshot after;
  ASSERT_TRUE(preview.Capture(&after));
  KeepPicture(after, L"main_quick_install_unselected");
  EXPECT_GT(ColorDistance(selected, after.At(boxX, boxY)), 40);
}

TEST(RenderingTest, InstallButtonStates) {
  PreviewRequest request;
  request.layout = L"MainWnd.xml";
  SkinPreview preview;
  Snapshot normal = Shoot(request, L"install_normal", &preview);
  RECT button = PosOf(preview, L"btn_install");
  int x = button.left + 30;
  int y = button.top + 20;

  // The pointer goes over the button first and presses it second, with a picture after each step,
  // so all three states are seen in one window.
  ASSERT_TRUE(preview.Hover(L"btn_install"));
  // The state is checked apart from the pixels: a failure here points at mouse handling, one below
  // at drawing.
  EXPECT_TRUE(static_cast<CButtonUI*>(preview.Manager().FindControl(L"btn_install"))->IsHot());
  Snapshot hot;
  ASSERT_TRUE(preview.Capture(&hot));
  KeepPicture(hot, L"install_hot");
  ASSERT_TRUE(preview.Press(L"btn_install"));
  Snapshot pushed;
  ASSERT_TRUE(preview.Capture(&pushed));
  KeepPicture(pushed, L"install_pushed");

  EXPECT_GT(ColorDistance(normal.At(x, y), hot.At(x, y)), 8);
  EXPECT_GT(ColorDistance(hot.At(x, y), pushed.At(x, y)), 8);
  // The first and the last look are compared too, since two differing steps could still lead back
  // to the same colour.
  EXPECT_GT(ColorDistance(normal.At(x, y), pushed.At(x, y)), 8);
}

TEST(RenderingTest, ProgressPageFillComesFromTheArchive) {
  PreviewRequest request;
  request.layout = L"MainWnd.xml";
  request.tab = 1;
  SkinPreview preview;
  // Shoot would capture straight after opening; here the value and its label must be set between
  // the two.
  UseTestSkin();
  ASSERT_TRUE(preview.Open(request));
  auto* bar = static_cast<CProgressUI*>(preview.Manager().FindControl(L"progress"));
  ASSERT_NE(bar, nullptr);
  bar->SetValue(50);
  preview.Manager().FindControl(L"label_progress")->SetText(L"50%");
  Snapshot shot;
  ASSERT_TRUE(preview.Capture(&shot));
  KeepPicture(shot, L"main_progress");
  RECT rc = bar->GetPos();
  EXPECT_EQ(rc.bottom - rc.top, 16);
  // At 50 the fill ends in the middle of the bar, so a point near the left end lies on it and one
  // near the right end does not.
  int y = (rc.top + rc.bottom) / 2;
  EXPECT_GT(ColorDistance(shot.At(rc.left + 20, y), 0xFFFFFFFF), 40);           // the fill picture
  EXPECT_LE(ColorDistance(shot.At(rc.right - 20, y), 0xFFFFFFFF), kTolerance);  // bar background
}

TEST(RenderingTest, DownloadPageWithRowsInEveryLook) {
  const struct {
    const wchar_t* picture;
    int status;
    float percent;
  } looks[] = {{L"row_new", 0, 0},
               {L"row_downloading", 1, 42.5f},
               {L"row_finished", 2, 100},
               {L"row_paused", 3, 63.25f},
               {L"row_stopped", 4, 0}};
  for (const auto& look : looks) {
    PreviewRequest request;
    request.layout = L"MainWnd.xml";
    request.tab = 2;
    request.rows = 3;
    request.rowStatus = look.status;
    request.percent = look.percent;
    // The menu button is asked for by name so that it is visible in the picture.
    request.show.push_back(L"btnMenu");
    SkinPreview preview;
    Snapshot shot = Shoot(request, look.picture, &preview);
    CControlUI* list = preview.Manager().FindControl(L"downloadlist");
    ASSERT_NE(list, nullptr);
    // The banner picture from the archive and the menu button are drawn.
    RECT banner = PosOf(preview, L"gameHelpPlay");
    EXPECT_GT(ColorDistance(shot.At(banner.left + 440, banner.top + 15), kPageBackground), 15);
    // Only the downloading and paused looks, 1 and 3, go on to the checks of the row's bar.
    if (look.status != 1 && look.status != 3) continue;
    // The first row's bar: filled to its percent from the left.
    CControlUI* row = static_cast<CContainerUI*>(list->GetInterface(L"Container"))->GetItemAt(0);
    // The search starts at the row, because the name is not unique in the window: the progress
    // page has a bar called the same.
    auto* bar = static_cast<CProgressUI*>(row->FindControl(L"progress"));
    ASSERT_TRUE(bar->IsVisible());
    RECT rc = bar->GetPos();
    EXPECT_EQ(rc.right - rc.left, 180);
    EXPECT_EQ(rc.bottom - rc.top, 35);
    RECT fill = bar->FillRect();
    // The percent loses its fraction before the multiplication, and the division rounds down: 42.5
    // gives 180 * 42 / 100 = 75, and 63.25 gives 113.
    EXPECT_EQ(fill.right - fill.left, 180 * static_cast<int>(look.percent) / 100);
    int y = rc.top + 5;
    // The fill is 75 or 113 wide out of 180, so the left point is always on it and the right point
    // beyond it.
    EXPECT_GT(ColorDistance(shot.At(rc.left + 3, y), shot.At(rc.right - 3, y)), 30);
  }
}

// Each sample opens a fresh window, even when two of them look at the same layout.
TEST(RenderingTest, DialogsAndMenu) {
  const struct {
    const wchar_t* layout;
    const wchar_t* picture;
    int x, y;
    uint32_t color;
  } samples[] = {
      {L"MessageWnd.xml", L"notice", 20, 200, 0xFF0C0D0F},
      {L"MessageWnd.xml", L"notice", 0, 120, 0xFFDCDCDC},   // the frame
      {L"VipHelp.xml", L"agreement", 300, 20, 0xFF2D313C},  // the header
      {L"VipHelp.xml", L"agreement", 5, 300, 0xFF1C1E26},   // the body beside the text
      {L"Menu.xml", L"menu", 108, 20, 0xFF2A2B2E},
  };
  for (const auto& sample : samples) {
    PreviewRequest request;
    request.layout = sample.layout;
    SkinPreview preview;
    Snapshot shot = Shoot(request, sample.picture, &preview);
    ASSERT_GT(shot.width, sample.x);
    // The wide name is converted because a narrow stream cannot print it, and the colour is
    // printed in hex to match the table.
    EXPECT_LE(ColorDistance(shot.At(sample.x, sample.y), sample.color), kTolerance)
        << testing::PrintToString(std::wstring(sample.layout)) << " at " << sample.x << ","
        << sample.y << " is " << std::hex << shot.At(sample.x, sample.y);
  }
}

// Rows of white text pixels in the install button: the height of its glyphs.
int TextHeight(const Snapshot& shot, const RECT& button) {
  int top = -1;
  int bottom = -1;
  for (int y = button.top; y < button.bottom; ++y) {
    // 40 pixels at each side are left out, so the button's ends cannot count as text.
    for (int x = button.left + 40; x < button.right - 40; ++x) {
      if (ColorDistance(shot.At(x, y), 0xFFFFFFFF) < 24) {
        // The first row with a near-white pixel sets the top once; later ones only move the
        // bottom. White rows 20 to 33 give 33 - 20 + 1 = 14, and no white at all gives 0.
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  return top < 0 ? 0 : bottom - top + 1;
}

TEST(RenderingTest, At144DpiTheWindowAndItsTextScaleByHalf) {
  PreviewRequest request;
  request.layout = L"MainWnd.xml";
  SkinPreview small;
  Snapshot at96 = Shoot(request, L"main_96dpi", &small);
  int height96 = TextHeight(at96, PosOf(small, L"btn_install"));

  // 144 / 96 = 1.5, so the 1000 by 800 window must come out as 1500 by 1200. The rest of the
  // request stays the same.
  request.dpi = 144;
  SkinPreview large;
  Snapshot at144 = Shoot(request, L"main_144dpi", &large);
  EXPECT_EQ(at144.width, 1500);
  EXPECT_EQ(at144.height, 1200);
  RECT button = PosOf(large, L"btn_install");
  EXPECT_EQ(button.right - button.left, 554);
  EXPECT_EQ(button.bottom - button.top, 108);
  int height144 = TextHeight(at144, button);
  // This also guards the division below: a height of 0 would mean that no text was found.
  ASSERT_GT(height96, 10);
  // Text is drawn at the new size, not stretched: 1.5 times as tall, with solid white strokes.
  EXPECT_NEAR(static_cast<double>(height144) / height96, 1.5, 0.2);
  // Counts near-white pixels over the whole button, this time without leaving out the sides.
  int solid = 0;
  for (int y = button.top; y < button.bottom; ++y) {
    for (int x = button.left; x < button.right; ++x) {
      solid += ColorDistance(at144.At(x, y), 0xFFFFFFFF) < 24 ? 1 : 0;
    }
  }
  EXPECT_GT(solid, 400);
}

TEST(RenderingTest, MissingPictureLeavesItsPlaceEmpty) {
  TextLayoutWindow window(
      R"(<Horizontal background="#FF204060">
           <Label name="missing" width="100" height="100" image="images/none.png"
                  background="#FF802020"/>
           <Label name="present" width="100" height="100" image="img/btnInstall.png"
                  background="#FF802020"/>
         </Horizontal>)");
  // The size fits the two labels of 100 side by side, which puts their centres at x = 50 and x =
  // 150.
  ASSERT_TRUE(window.Open(200, 100));
  // Messages have to run for a while so that the window has painted before it is captured.
  PumpMessages(150);
  Snapshot shot;
  ASSERT_TRUE(CaptureWindow(window.GetHWND(), &shot));
  KeepPicture(shot, L"missing_picture");
  // The label whose file does not exist still draws its own background.
  EXPECT_LE(ColorDistance(shot.At(50, 50), 0xFF802020), kTolerance);
  // The second label has the same background and an existing picture. It shows that pictures do
  // get drawn here, so the check above does not pass merely because none are.
  EXPECT_GT(ColorDistance(shot.At(150, 50), 0xFF802020), 40);
}

}  // namespace
