// The row looks on the skin's own row layout, built without a window.
#include <gtest/gtest.h>

#include <memory>

#include "dialog_builder.h"
#include "kit_test_support.h"
#include "progress.h"
#include "row_look.h"

namespace {

// Builds a download row from its layout without a window and checks the two functions that dress
// it. ApplyRowLook picks by status which named controls show, and ShowRowProgress writes a
// percentage to the row's bar and its text. Each test gets a fresh row from SetUp, reads the
// result back through Shown or the bar itself, and also passes a null target, which both functions
// must accept.
class RowLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestSkin();
    row_.reset(CDialogBuilder().Create(L"DownLoadList.xml", &manager_));
    ASSERT_NE(row_, nullptr);
  }
  // A name that the layout lacks counts as not shown.
  bool Shown(const wchar_t* name) {
    CControlUI* control = row_->FindControl(name);
    return control != nullptr && control->IsOwnVisible();
  }

  // Declared before row_, so the row is destroyed while its manager still exists.
  CPaintManagerUI manager_;
  std::unique_ptr<CControlUI> row_;
};

TEST_F(RowLookTest, EachStatusShowsItsControls) {
  const wchar_t* names[] = {L"GameStop",     L"GameSuspend", L"LoadContinue",   L"GameOperation",
                            L"GameLoadFail", L"GameEndLoad", L"voiceStatusIng", L"GameStartLoad"};
  const struct {
    int status;
    bool shown[8];
  } looks[] = {
      {kRowDownloading, {true, true, false, false, false, false, true, false}},
      {kRowFinished, {false, false, false, true, false, true, false, false}},
      {kRowPaused, {false, false, true, false, false, false, true, false}},
      {kRowStopped, {false, false, false, false, true, false, false, false}},
  };
  // One row takes the looks in turn, so each look must also undo the one before: GameStop, shown
  // while downloading, has to be hidden again by kRowFinished.
  for (const auto& look : looks) {
    ApplyRowLook(row_.get(), look.status);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(Shown(names[i]), look.shown[i])
          << "status " << look.status << ", " << testing::PrintToString(std::wstring(names[i]));
    }
  }
}

TEST_F(RowLookTest, OtherStatusesChangeNothing) {
  ApplyRowLook(row_.get(), kRowPaused);
  for (int status : {static_cast<int>(kRowNotStarted), 5, -1}) {
    ApplyRowLook(row_.get(), status);
    EXPECT_TRUE(Shown(L"LoadContinue"));
    EXPECT_TRUE(Shown(L"voiceStatusIng"));
    EXPECT_FALSE(Shown(L"GameStartLoad"));
  }
  ApplyRowLook(nullptr, kRowFinished);  // a row whose layout failed has nothing to show
}

TEST_F(RowLookTest, ProgressShowsTheWholePercentOnTheBarAndTwoDecimalsInItsText) {
  auto* bar = static_cast<CProgressUI*>(row_->FindControl(L"progress")->GetInterface(L"Progress"));
  ASSERT_NE(bar, nullptr);
  // The bar's value drops the fraction while the text rounds to two decimals, so 99.999 gives 99
  // on the bar but "(100.00%)" beside it.
  const struct {
    float percent;
    int value;
    const wchar_t* text;
  } cases[] = {{99.999f, 99, L"(100.00%)"},
               {42.5f, 42, L"(42.50%)"},
               {0, 0, L"(0.00%)"},
               {100, 100, L"(100.00%)"}};
  for (const auto& c : cases) {
    ShowRowProgress(bar, c.percent);
    EXPECT_EQ(bar->GetValue(), c.value);
    EXPECT_EQ(bar->GetText(), c.text);
  }
  ShowRowProgress(nullptr, 50);
}

}  // namespace
