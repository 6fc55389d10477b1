// Who owns a control and when it goes: rows a list lets go of without deleting them leave the
// window for good, so their owner may delete them after the window is gone.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "container.h"
#include "kit_test_support.h"
#include "label.h"
#include "list.h"

namespace {

constexpr char kKeepingList[] = R"(<Vertical name="root">
    <List name="list" height="200" auto-destroy="false"/></Vertical>)";

enum class LetGo { Remove, RemoveAll, CloseWindow };

TEST(KitOwnershipTest, RowsAListKeepsLeaveTheWindowWhenItLetsGoOfThem) {
  const struct {
    const char* name;
    LetGo how;
  } cases[] = {
      {"removed", LetGo::Remove},
      {"all removed", LetGo::RemoveAll},
      {"window closed", LetGo::CloseWindow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = std::make_unique<TextLayoutWindow>(kKeepingList);
    ASSERT_TRUE(window->Open(300, 200));
    auto* list = static_cast<CListUI*>(window->Manager().FindControl(L"list"));
    ASSERT_NE(list, nullptr);
    // The client keeps its rows itself; a row holds controls of its own.
    auto row = std::make_unique<CListContainerElementUI>();
    row->SetFixedHeight(40);
    auto* cell = new CLabelUI;
    ASSERT_TRUE(row->Add(cell));
    ASSERT_TRUE(list->Add(row.get()));
    ASSERT_EQ(cell->GetManager(), &window->Manager());

    switch (c.how) {
      case LetGo::Remove:
        ASSERT_TRUE(list->Remove(row.get()));
        break;
      case LetGo::RemoveAll:
        list->RemoveAll();
        break;
      case LetGo::CloseWindow:
        window.reset();
        break;
    }
    EXPECT_EQ(row->GetManager(), nullptr);
    EXPECT_EQ(row->GetParent(), nullptr);
    EXPECT_EQ(cell->GetManager(), nullptr);
    EXPECT_EQ(cell->GetParent(), row.get());
    window.reset();
    row.reset();  // must not reach the manager the window had
  }
}

}  // namespace
