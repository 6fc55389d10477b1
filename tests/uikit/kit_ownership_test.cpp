// Who owns a control and when it goes: rows a list lets go of without deleting them leave the
// window for good, so their owner may delete them after the window is gone; a control removed
// while its own notification is handled lives until the window has handled the message.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "button.h"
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

// Every WatchedOption in existence: whether a sender was deleted is known without reading it.
std::set<const CControlUI*> g_living;

bool Alive(const CControlUI* control) {
  return g_living.count(control) != 0;
}

class WatchedOption : public COptionUI {
 public:
  WatchedOption() { g_living.insert(this); }
  ~WatchedOption() override { g_living.erase(this); }
};

// Removes the named option from its container (which deletes what it removes) when the option
// reports type: a window dropping the control it is told about.
class Remover : public INotifyUI {
 public:
  Remover(const wchar_t* type, const wchar_t* sender) : type_(type), sender_(sender) {}
  void Notify(TNotifyUI& msg) override {
    if (!Alive(msg.pSender) || msg.sType != type_ || msg.pSender->GetName() != sender_) return;
    auto* container =
        static_cast<CContainerUI*>(msg.pSender->GetParent()->GetInterface(L"Container"));
    removed = container->Remove(msg.pSender);
  }
  bool removed = false;

 private:
  std::wstring type_;
  std::wstring sender_;
};

// Hears the notifications after the remover, with the sender's name while it still exists.
class Listener : public INotifyUI {
 public:
  void Notify(TNotifyUI& msg) override {
    if (msg.sType == L"setfocus" || msg.sType == L"killfocus") return;
    if (!heard.empty()) heard += L", ";
    heard += msg.sType + L" " + (Alive(msg.pSender) ? msg.pSender->GetName() : L"(deleted)");
  }
  std::wstring heard;
};

enum class Press { Mouse, SpaceKey, Call };

TEST(KitOwnershipTest, AControlRemovedByAReceiverLivesUntilTheMessageIsHandled) {
  const struct {
    const char* name;
    const wchar_t* group;  // of both options; "first" starts selected
    Press press;           // on "second"
    const wchar_t* removeOn;
    const wchar_t* removed;
    const wchar_t* heard;
  } cases[] = {
      {"its own selectchanged, clicked", L"", Press::Mouse, L"selectchanged", L"second",
       L"selectchanged second, click second"},
      {"its own selectchanged, by the keyboard", L"", Press::SpaceKey, L"selectchanged", L"second",
       L"selectchanged second, click second"},
      {"its own click, activated by the program", L"", Press::Call, L"click", L"second",
       L"selectchanged second, click second"},
      {"the option its group unselects, clicked", L"g", Press::Mouse, L"selectchanged", L"first",
       L"selectchanged first, selectchanged second, click second"},
      {"the option its group unselects, activated by the program", L"g", Press::Call,
       L"selectchanged", L"first", L"selectchanged first, selectchanged second, click second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Remover remover(c.removeOn, c.removed);
    Listener listener;
    TextLayoutWindow window(R"(<Vertical name="root"/>)");
    ASSERT_TRUE(window.Open(300, 200));
    CPaintManagerUI& manager = window.Manager();
    auto* root = static_cast<CContainerUI*>(manager.GetRoot()->GetInterface(L"Container"));
    CControlUI* options[2] = {};
    const wchar_t* names[2] = {L"first", L"second"};
    for (int i = 0; i < 2; ++i) {
      auto* option = new WatchedOption;
      option->SetName(names[i]);
      option->SetFixedHeight(40);
      option->SetAttribute(L"group", c.group);
      option->SetAttribute(L"selected", i == 0 ? L"true" : L"false");
      ASSERT_TRUE(root->Add(option));
      options[i] = option;
    }
    UpdateWindow(window.GetHWND());
    manager.AddNotifier(&remover);
    manager.AddNotifier(&listener);

    CControlUI* second = options[1];
    const RECT& rc = second->GetPos();
    LPARAM centre = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    switch (c.press) {
      case Press::Mouse:
        SendMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, centre);
        SendMessageW(window.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, centre);
        SendMessageW(window.GetHWND(), WM_LBUTTONUP, 0, centre);
        break;
      case Press::SpaceKey:
        second->SetFocus();
        SendMessageW(window.GetHWND(), WM_KEYDOWN, VK_SPACE, 0);
        break;
      case Press::Call:
        second->Activate();
        break;
    }
    EXPECT_TRUE(remover.removed);
    EXPECT_EQ(listener.heard, c.heard);
    EXPECT_EQ(manager.FindControl(c.removed), nullptr);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(Alive(options[i]), names[i] != std::wstring(c.removed)) << "once handled";
    }
    EXPECT_EQ(root->GetCount(), 1);
  }
}

}  // namespace
