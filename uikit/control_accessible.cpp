/*
 * Answers a screen reader's questions about a window by reading the live control tree anew for
 * each call; apart from the count of objects, only links to controls and reference counts are kept
 * here. AccessibleRole is the hinge: a role of 0 makes a control disappear from child lists,
 * navigation and events, and the other helpers take their cases from the role it returns. Calls
 * that need a control go through Target, which checks that the control and its window still exist,
 * then turns the child id into a control for the helpers to describe. In the other direction, the
 * Notify functions raise events whose child ids Target can resolve later. Default actions take a
 * detour: accDoDefaultAction posts a message carrying an id, and RunAccessibleAction looks the
 * control up again before acting on it.
 */
#include "control_accessible.h"

#include <string>
#include <vector>

#include "button.h"
#include "container.h"
#include "edit.h"
#include "list.h"
#include "menu_elements.h"
#include "paint_manager.h"
#include "progress.h"
#include "rich_edit.h"

namespace {

// One row of the role table: a control that answers GetInterface for kind gets role, unless its
// place in the tree decides otherwise in AccessibleRole.
struct RoleRule {
  const wchar_t* kind;  // as GetInterface knows it
  LONG role;
};

// First match wins: an option is also a button, and buttons, progress bars and edits are labels.
constexpr RoleRule kRoles[] = {
    {L"Option", ROLE_SYSTEM_CHECKBUTTON},
    {L"Button", ROLE_SYSTEM_PUSHBUTTON},
    {L"Progress", ROLE_SYSTEM_PROGRESSBAR},
    {L"Edit", ROLE_SYSTEM_TEXT},
    {L"RichEdit", ROLE_SYSTEM_TEXT},
    {L"Label", ROLE_SYSTEM_STATICTEXT},
    {L"List", ROLE_SYSTEM_LIST},
    {L"Menu", ROLE_SYSTEM_MENUPOPUP},
};

// Null for a control without a manager; callers take that as "not on the screen" and stop.
HWND WindowOf(CControlUI* control) {
  CPaintManagerUI* manager = control->GetManager();
  return manager != nullptr ? manager->GetPaintWindow() : nullptr;
}

// GetInterface returns a void pointer, so the name asked for and the type cast to must belong
// together, here and in the other casts of this kind. Null means control cannot have children.
CContainerUI* AsContainer(CControlUI* control) {
  return static_cast<CContainerUI*>(control->GetInterface(L"Container"));
}

// Looks at the direct parent only: a control deeper inside a row is not itself a row.
CListUI* ListOf(CControlUI* row) {
  CControlUI* parent = row->GetParent();
  return parent != nullptr ? static_cast<CListUI*>(parent->GetInterface(L"List")) : nullptr;
}

// The visible objects that stand directly under control, scaffolding looked through.
void CollectChildren(CControlUI* control, std::vector<CControlUI*>* out) {
  CContainerUI* container = AsContainer(control);
  if (container == nullptr) return;
  for (int i = 0; i < container->GetCount(); ++i) {
    CControlUI* item = container->GetItemAt(i);
    // A hidden item is dropped with its whole subtree. A visible one without a role is replaced by
    // its own children at the same position, so a container holding a layout with buttons A and B,
    // then a label, yields A, B, label.
    if (!item->IsVisible()) continue;
    if (AccessibleRole(item) != 0) {
      out->push_back(item);
    } else {
      CollectChildren(item, out);
    }
  }
}

// This order is what positive child ids count, so get_accChildCount, get_accChild and accNavigate
// must share it. A menu item is a leaf: the controls inside it are not offered as children.
std::vector<CControlUI*> ChildrenOf(CControlUI* control) {
  std::vector<CControlUI*> children;
  if (AccessibleRole(control) != ROLE_SYSTEM_MENUITEM) CollectChildren(control, &children);
  return children;
}

// The upward counterpart of CollectChildren. For a control in a window the walk ends at the root
// at the latest, because AccessibleRole gives the root a role whatever its class; above the root
// there is nothing and the result is null.
CControlUI* ObjectAbove(CControlUI* control) {
  for (CControlUI* c = control->GetParent(); c != nullptr; c = c->GetParent()) {
    if (AccessibleRole(c) != 0) return c;
  }
  return nullptr;
}

// A control counts as inside itself; get_accFocus relies on that when the object asked has the
// focus.
bool IsInside(CControlUI* control, CControlUI* ancestor) {
  for (CControlUI* c = control; c != nullptr; c = c->GetParent()) {
    if (c == ancestor) return true;
  }
  return false;
}

// Id 3 is the third entry of ChildrenOf; id -7 is the descendant whose accessible id is 7, at any
// depth and even if hidden, as long as it has a role. Control itself is not matched by its own
// negative id, and 0 finds nothing because accessible ids are not 0; Target handles CHILDID_SELF
// before coming here.
CControlUI* ChildById(CControlUI* control, LONG id) {
  if (id > 0) {
    std::vector<CControlUI*> children = ChildrenOf(control);
    return static_cast<size_t>(id) <= children.size() ? children[static_cast<size_t>(id) - 1]
                                                      : nullptr;
  }
  CControlUI* found = nullptr;
  // ForEach has no early exit, so the null test keeps the first match and skips the work for the
  // remaining controls.
  control->ForEach([&](CControlUI* c) {
    if (found == nullptr && c != control && c->GetAccessibleId() == -id && AccessibleRole(c) != 0) {
      found = c;
    }
  });
  return found;
}

// The text as read: a Text's bold markup is drawing, not words.
std::wstring PlainText(CControlUI* control) {
  std::wstring text = control->GetText();
  auto* rich = static_cast<CTextUI*>(control->GetInterface(L"Text"));
  if (rich == nullptr || !rich->IsHtml()) return text;
  std::wstring plain;
  bool inTag = false;
  // Drops everything from a '<' to the next '>'. A '>' outside a tag is kept: "<b>Hi</b> 5>3"
  // reads as "Hi 5>3".
  for (wchar_t c : text) {
    if (c == L'<') {
      inTag = true;
    } else if (c == L'>' && inTag) {
      inTag = false;
    } else if (!inTag) {
      plain += c;
    }
  }
  return plain;
}

// The first non-empty text of the visible controls inside control, in tree order.
std::wstring FirstTextInside(CControlUI* control) {
  std::wstring text;
  control->ForEach([&](CControlUI* c) {
    if (text.empty() && c != control && c->IsVisible()) text = PlainText(c);
  });
  return text;
}

// A row's note lives on the scaffolding the row is built from.
std::wstring FirstToolTipOfScaffolding(CControlUI* control) {
  // Control's own tooltip wins, then a depth-first search through its visible children without a
  // role. Children with a role are passed over, since their tooltips serve their own names or
  // descriptions.
  if (!control->GetToolTip().empty()) return control->GetToolTip();
  CContainerUI* container = AsContainer(control);
  if (container == nullptr) return std::wstring();
  for (int i = 0; i < container->GetCount(); ++i) {
    CControlUI* item = container->GetItemAt(i);
    if (!item->IsVisible() || AccessibleRole(item) != 0) continue;
    std::wstring tip = FirstToolTipOfScaffolding(item);
    if (!tip.empty()) return tip;
  }
  return std::wstring();
}

// The order of the tests is the order of preference. The client area goes by its window's title,
// cut at 255 characters, and ignores even an explicit accessible name; for the other roles that
// name comes first.
std::wstring NameOf(CControlUI* control, LONG role) {
  if (role == ROLE_SYSTEM_CLIENT) {
    HWND window = WindowOf(control);
    wchar_t title[256] = L"";
    if (window != nullptr) GetWindowTextW(window, title, 256);
    return title;
  }
  if (!control->GetAccessibleName().empty()) return control->GetAccessibleName();
  // Must come before the text is looked at: what the user typed is reported by ValueOf and would
  // otherwise be read as the field's label.
  if (role == ROLE_SYSTEM_TEXT) return control->GetToolTip();
  std::wstring text = PlainText(control);
  if (!text.empty()) return text;
  if (role == ROLE_SYSTEM_LISTITEM) return FirstTextInside(control);
  return control->GetToolTip();
}

std::wstring DescriptionOf(CControlUI* control, LONG role) {
  if (role == ROLE_SYSTEM_LISTITEM) return FirstToolTipOfScaffolding(control);
  // In these cases NameOf falls back on the tooltip for the name, so giving it here too would have
  // it read twice.
  if (role == ROLE_SYSTEM_TEXT || PlainText(control).empty()) return std::wstring();
  return control->GetToolTip();
}

// False means the control has no notion of a value, which differs from true with an empty string,
// as for an edit with nothing in it.
bool ValueOf(CControlUI* control, LONG role, std::wstring* value) {
  if (role == ROLE_SYSTEM_TEXT) {
    *value = control->GetText();
    return true;
  }
  auto* bar = static_cast<CProgressUI*>(control->GetInterface(L"Progress"));
  if (bar == nullptr) return false;
  const int range = bar->GetMax() - bar->GetMin();
  // Multiplies before dividing, as the integer division would otherwise give 0 for nearly every
  // position: from 50 to 250 at 140 this is 90 * 100 / 200 = 45. A range that is empty or reversed
  // reads as 0 and avoids dividing by zero.
  const int percent = range > 0 ? (bar->GetValue() - bar->GetMin()) * 100 / range : 0;
  *value = std::to_wstring(percent) + L"%";
  return true;
}

bool IsReadOnly(CControlUI* control) {
  if (auto* edit = static_cast<CEditUI*>(control->GetInterface(L"Edit"))) {
    return edit->IsReadOnly();
  }
  if (auto* rich = static_cast<CRichEditUI*>(control->GetInterface(L"RichEdit"))) {
    return rich->IsReadOnly();
  }
  return false;
}

// Builds a set of independent flags. A hidden control still gets an answer, because a client may
// hold its object from before or reach it by a negative id.
LONG StateOf(CControlUI* control, LONG role) {
  LONG state = 0;
  if (!control->IsVisible()) state |= STATE_SYSTEM_INVISIBLE;
  if (!control->IsEnabled()) state |= STATE_SYSTEM_UNAVAILABLE;
  if (control->IsFocusable()) state |= STATE_SYSTEM_FOCUSABLE;
  if (control->IsFocused()) state |= STATE_SYSTEM_FOCUSED;
  // Asked by interface and not by role, so check boxes, radio buttons and an option used as a list
  // row are covered alike.
  auto* option = static_cast<COptionUI*>(control->GetInterface(L"Option"));
  if (option != nullptr && option->IsSelected()) state |= STATE_SYSTEM_CHECKED;
  if (role == ROLE_SYSTEM_STATICTEXT || role == ROLE_SYSTEM_PROGRESSBAR || IsReadOnly(control)) {
    state |= STATE_SYSTEM_READONLY;
  }
  if (role == ROLE_SYSTEM_LISTITEM) {
    state |= STATE_SYSTEM_SELECTABLE;
    CListUI* list = ListOf(control);
    if (list != nullptr && list->GetCurSel() == list->GetItemIndex(control)) {
      state |= STATE_SYSTEM_SELECTED;
    }
  }
  return state;
}

// Default actions read as the client's own language reads them.
const wchar_t* DefaultActionOf(CControlUI* control, LONG role) {
  switch (role) {
    case ROLE_SYSTEM_PUSHBUTTON:
      return L"按下";
    case ROLE_SYSTEM_MENUITEM:
      return L"执行";
    case ROLE_SYSTEM_LISTITEM:
      return L"选择";
    case ROLE_SYSTEM_CHECKBUTTON:
    case ROLE_SYSTEM_RADIOBUTTON:
      // The cast needs no null check: AccessibleRole gives these two roles only to controls that
      // answer for Option. A selected check box offers to be cleared, while a radio button offers
      // selection even when already selected.
      return static_cast<COptionUI*>(control->GetInterface(L"Option"))->IsSelected() &&
                     role == ROLE_SYSTEM_CHECKBUTTON
                 ? L"取消选中"
                 : L"选中";
    default:
      return nullptr;
  }
}

// Empty text is S_FALSE and leaves out as it was, so callers set it to null first. Otherwise the
// receiver owns the new BSTR and frees it.
HRESULT GiveString(const std::wstring& text, BSTR* out) {
  if (text.empty()) return S_FALSE;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

void GiveObject(CControlUI* control, VARIANT* out) {
  IAccessible* object = control->GetAccessible();
  // GetAccessible lends the control's own reference; the one added here belongs to the receiver
  // and goes when it clears the VARIANT.
  object->AddRef();
  out->vt = VT_DISPATCH;
  out->pdispVal = object;
}

}  // namespace

// Place and class decide together, and the order matters: a list's direct child is a row even if
// its class is Button, and the root is settled before the rules that could turn it into a menu
// item, a radio button or a picture.
LONG AccessibleRole(CControlUI* control) {
  CPaintManagerUI* manager = control->GetManager();
  if (manager == nullptr) return 0;
  if (ListOf(control) != nullptr) return ROLE_SYSTEM_LISTITEM;
  LONG role = 0;
  for (const RoleRule& rule : kRoles) {
    if (control->GetInterface(rule.kind) != nullptr) {
      role = rule.role;
      break;
    }
  }
  if (control == manager->GetRoot()) {
    // A root whose class matches nothing in the table still becomes the client, so a window has an
    // object at the top for ObjectAbove to end at.
    return role == ROLE_SYSTEM_MENUPOPUP ? role : ROLE_SYSTEM_CLIENT;
  }
  if (role == ROLE_SYSTEM_PUSHBUTTON && CMenuElementUI::Enclosing(control) != nullptr) {
    return ROLE_SYSTEM_MENUITEM;
  }
  // Options that name a group exclude one another and are told as radio buttons; one without a
  // group stays a check box.
  if (role == ROLE_SYSTEM_CHECKBUTTON &&
      !static_cast<COptionUI*>(control->GetInterface(L"Option"))->GetGroup().empty()) {
    return ROLE_SYSTEM_RADIOBUTTON;
  }
  // Such a label is a picture. Since this reads the current text, a label can gain or lose its
  // role at run time, which NotifyAccessibleTextChange has to report.
  if (role == ROLE_SYSTEM_STATICTEXT && control->GetText().empty() &&
      control->GetToolTip().empty()) {
    return 0;
  }
  return role;
}

void NotifyAccessibleEvent(CControlUI* control, DWORD event) {
  HWND window = WindowOf(control);
  if (window == nullptr) return;
  CControlUI* target = control;
  // Only a reorder is passed upward, since the children of scaffolding are listed by the object
  // above it. Other events of a control without a role are dropped by the next test.
  if (event == EVENT_OBJECT_REORDER && AccessibleRole(control) == 0) target = ObjectAbove(control);
  if (target == nullptr || AccessibleRole(target) == 0) return;
  // The root needs CHILDID_SELF because ChildById does not match the control the search starts
  // from. A control with accessible id 7 is sent as -7, which the root's get_accChild resolves.
  const LONG child =
      target == target->GetManager()->GetRoot() ? CHILDID_SELF : -target->GetAccessibleId();
  NotifyWinEvent(event, window, OBJID_CLIENT, child);
}

// To be called after the new text is set, since role and text are read from the control as it is
// now.
void NotifyAccessibleTextChange(CControlUI* control, bool wasEmpty) {
  if (WindowOf(control) == nullptr) return;
  const LONG role = AccessibleRole(control);
  // A label without text or tooltip is a picture and no object: one came or went.
  const bool label = role == 0 || role == ROLE_SYSTEM_STATICTEXT;
  // Role 0 is the label that just lost its text, static text the one that just gained it. Going
  // from "" to "Ready" is a reorder of the object above; going from "A" to "B" keeps the object
  // and falls through to the name change.
  if (label && control->GetInterface(L"Label") != nullptr && control->GetToolTip().empty() &&
      wasEmpty != control->GetText().empty()) {
    if (CControlUI* above = ObjectAbove(control)) {
      NotifyAccessibleEvent(above, EVENT_OBJECT_REORDER);
    }
    return;
  }
  // A progress bar gets both events, as its text serves as its name. An edit gets only the value
  // change, because its text has no part in its name.
  if (role == ROLE_SYSTEM_TEXT || role == ROLE_SYSTEM_PROGRESSBAR) {
    NotifyAccessibleEvent(control, EVENT_OBJECT_VALUECHANGE);
  }
  if (role != ROLE_SYSTEM_TEXT) NotifyAccessibleEvent(control, EVENT_OBJECT_NAMECHANGE);
}

LRESULT AccessibleClientResult(CControlUI* root, WPARAM flags) {
  // Handing the object out marshals it (Wine's LresultFromObject always does), which needs a COM
  // apartment on this thread. The kit's thread lives as long as its windows: it stays joined.
  static thread_local bool joined = false;
  if (!joined) {
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE means the thread is already in an apartment of the other kind, which will
    // do for marshalling. After a real failure the flag stays false and the next request tries
    // again.
    joined = SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
  }
  if (!joined) return 0;
  // Not IID_IAccessible: MinGW's oleacc import library names it too, as a jump stub, and where the
  // link line meets that library first the stub's bytes pass for the interface id.
  LRESULT result = LresultFromObject(__uuidof(IAccessible), flags, root->GetAccessible());
  // LresultFromObject reports errors as negative HRESULTs; these become 0 so that the window falls
  // back on the system's object.
  return result > 0 ? result : 0;
}

UINT AccessibleActionMessage() {
  // Windows gives the same number for the same string throughout the session, so registering once
  // and keeping the result is enough.
  static const UINT message = RegisterWindowMessageW(L"UikitAccessibleDefaultAction");
  return message;
}

// Runs when the posted message arrives. The tree may have changed since the post, hence the fresh
// search by id and the second look at visibility and enabled state; a control that no longer
// qualifies is ignored silently.
void RunAccessibleAction(CControlUI* root, LONG id) {
  if (id <= 0) return;  // ids are positive; anything else would read as a child's place
  CControlUI* control = ChildById(root, -id);
  if (control == nullptr || !control->IsVisible() || !control->IsEnabled()) return;
  CPaintManagerUI::DispatchScope scope(control->GetManager());
  if (AccessibleRole(control) == ROLE_SYSTEM_LISTITEM) {
    // Not null here: the list item role is given only when ListOf finds a list.
    CListUI* list = ListOf(control);
    list->SelectItem(list->GetItemIndex(control));
    return;
  }
  control->Activate();
}

namespace {
LONG g_liveObjects = 0;
}

// The reference count starts at 1, and that reference belongs to whoever creates the object, so no
// AddRef is needed after new.
ControlAccessible::ControlAccessible(CControlUI* control) : control_(control) {
  InterlockedIncrement(&g_liveObjects);
}

ControlAccessible::~ControlAccessible() {
  InterlockedDecrement(&g_liveObjects);
}

LONG ControlAccessible::LiveObjects() {
  // Swapping 0 for 0 changes nothing and is a way to read the counter atomically.
  return InterlockedCompareExchange(&g_liveObjects, 0, 0);
}

HRESULT ControlAccessible::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  // The three interfaces form one line of inheritance, so a single pointer serves them all, and a
  // client comparing IUnknown pointers sees the same object each time.
  if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible)) {
    *object = static_cast<IAccessible*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG ControlAccessible::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

ULONG ControlAccessible::Release() {
  const LONG left = InterlockedDecrement(&refs_);
  // The result is taken from the local variable, as refs_ is gone after the delete. The object may
  // well outlive its control when a client still holds it; Detach has then cleared control_.
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT ControlAccessible::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

// The connection is checked before the id, so a client holding a stale object learns that it is
// disconnected and not that its argument was wrong. On success the control has a manager, which
// callers use without testing it again.
HRESULT ControlAccessible::Target(const VARIANT& child, CControlUI** control) const {
  *control = nullptr;
  // A window's tree may outlive the window by a little (its paint manager is a member of the
  // window object): without the window there is nothing on the screen to tell about.
  if (control_ == nullptr || !IsWindow(WindowOf(control_))) return CO_E_OBJNOTCONNECTED;
  if (child.vt != VT_I4) return E_INVALIDARG;
  *control = child.lVal == CHILDID_SELF ? control_ : ChildById(control_, child.lVal);
  return *control != nullptr ? S_OK : E_INVALIDARG;
}

// For calls that take no child argument: the same checks as Target with CHILDID_SELF.
HRESULT ControlAccessible::Self(CControlUI** control) const {
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  return Target(self, control);
}

HRESULT ControlAccessible::get_accParent(IDispatch** parent) {
  if (parent == nullptr) return E_POINTER;
  *parent = nullptr;
  CControlUI* self;
  HRESULT result = Self(&self);
  if (FAILED(result)) return result;
  // Above the root the system takes over: its standard object for the window joins this tree to
  // the rest of the desktop.
  if (self == self->GetManager()->GetRoot()) {
    return CreateStdAccessibleObject(WindowOf(self), OBJID_WINDOW, IID_IDispatch,
                                     reinterpret_cast<void**>(parent));
  }
  CControlUI* above = ObjectAbove(self);
  if (above == nullptr) return S_FALSE;
  IAccessible* object = above->GetAccessible();
  object->AddRef();
  *parent = object;
  return S_OK;
}

HRESULT ControlAccessible::get_accChildCount(long* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  CControlUI* self;
  HRESULT result = Self(&self);
  if (FAILED(result)) return result;
  *count = static_cast<long>(ChildrenOf(self).size());
  return S_OK;
}

// Clients also arrive here with the negative id from an event, which reaches any depth below this
// object. CHILDID_SELF returns this same object with one more reference.
HRESULT ControlAccessible::get_accChild(VARIANT child, IDispatch** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  CControlUI* target;
  HRESULT result = Target(child, &target);
  if (FAILED(result)) return result;
  IAccessible* accessible = target->GetAccessible();
  accessible->AddRef();
  *object = accessible;
  return S_OK;
}

HRESULT ControlAccessible::get_accName(VARIANT child, BSTR* name) {
  if (name == nullptr) return E_POINTER;
  *name = nullptr;
  CControlUI* target;
  HRESULT result = Target(child, &target);
  if (FAILED(result)) return result;
  return GiveString(NameOf(target, AccessibleRole(target)), name);
}

HRESULT ControlAccessible::get_accValue(VARIANT child, BSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  CControlUI* target;
  HRESULT result = Target(child, &target);
  if (FAILED(result)) return result;
  std::wstring text;
  // Lets a client tell "has no value" from an empty edit, for which GiveString answers S_FALSE.
  if (!ValueOf(target, AccessibleRole(target), &text)) return DISP_E_MEMBERNOTFOUND;
  return GiveString(text, value);
}

HRESULT ControlAccessible::get_accDescription(VARIANT child, BSTR* description) {
  if (description == nullptr) return E_POINTER;
  *description = nullptr;
  CControlUI* target;
  HRESULT result = Target(child, &target);
  if (FAILED(result)) return result;
  return GiveString(DescriptionOf(target, AccessibleRole(target)), description);
}

HRESULT ControlAccessible::get_accRole(VARIANT child, VARIANT* role) {
  if (role == nullptr) return E_POINTER;
  VariantInit(role);
  CControlUI* target;
  HRESULT result = Target(child, &target);
  if (FAILED(result)) return result;
  role->vt = VT_I4;
  // May be 0 when a client still holds the object of a label that has since lost its text.
  role->lVal = AccessibleRole(target);
  return S_OK;
}

HRESULT ControlAccessible::get_accState(VARIANT child, VARIANT* state) {
  if (state == nullptr) return E_POINTER;
  VariantInit(state);
  CControlUI* target;
  HRESULT result = Target(child, &target);
  if (FAILED(result)) return result;
  state->vt = VT_I4;
  state->lVal = StateOf(target, AccessibleRole(target));
  return S_OK;
}

HRESULT ControlAccessible::get_accHelp(VARIANT child, BSTR* help) {
  if (help == nullptr) return E_POINTER;
  *help = nullptr;
  CControlUI* target;
  HRESULT result = Target(child, &target);
  // The target is resolved although there is no help to give, so that a lost control or a bad id
  // is still reported as such; the help topic and shortcut calls do the same.
  return FAILED(result) ? result : DISP_E_MEMBERNOTFOUND;
}

HRESULT ControlAccessible::get_accHelpTopic(BSTR* file, VARIANT child, long* topic) {
  if (file == nullptr || topic == nullptr) return E_POINTER;
  *file = nullptr;
  *topic = 0;
  CControlUI* target;
  HRESULT result = Target(child, &target);
  return FAILED(result) ? result : DISP_E_MEMBERNOTFOUND;
}

HRESULT ControlAccessible::get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) {
  if (shortcut == nullptr) return E_POINTER;
  *shortcut = nullptr;
  CControlUI* target;
  HRESULT result = Target(child, &target);
  return FAILED(result) ? result : DISP_E_MEMBERNOTFOUND;
}

// Answers for this object and what lies below it: with the focus elsewhere in the window, or on a
// control without a role, the result is S_FALSE and an empty VARIANT.
HRESULT ControlAccessible::get_accFocus(VARIANT* focus) {
  if (focus == nullptr) return E_POINTER;
  VariantInit(focus);
  CControlUI* self;
  HRESULT result = Self(&self);
  if (FAILED(result)) return result;
  CControlUI* focused = self->GetManager()->GetFocus();
  if (focused == nullptr || !IsInside(focused, self) || AccessibleRole(focused) == 0) {
    return S_FALSE;
  }
  if (focused == self) {
    focus->vt = VT_I4;
    focus->lVal = CHILDID_SELF;
  } else {
    GiveObject(focused, focus);
  }
  return S_OK;
}

HRESULT ControlAccessible::get_accSelection(VARIANT* selection) {
  if (selection == nullptr) return E_POINTER;
  VariantInit(selection);
  CControlUI* self;
  HRESULT result = Self(&self);
  if (FAILED(result)) return result;
  // Asked by interface, so a list that is itself the window's root, and therefore has the client
  // role, still reports its selection. At most one row is returned.
  auto* list = static_cast<CListUI*>(self->GetInterface(L"List"));
  if (list == nullptr) return DISP_E_MEMBERNOTFOUND;
  CControlUI* row = list->GetItemAt(list->GetCurSel());
  if (row == nullptr) return S_FALSE;
  GiveObject(row, selection);
  return S_OK;
}

HRESULT ControlAccessible::get_accDefaultAction(VARIANT child, BSTR* action) {
  if (action == nullptr) return E_POINTER;
  *action = nullptr;
  CControlUI* target;
  HRESULT result = Target(child, &target);
  if (FAILED(result)) return result;
  const wchar_t* name = DefaultActionOf(target, AccessibleRole(target));
  return name != nullptr ? GiveString(name, action) : DISP_E_MEMBERNOTFOUND;
}

// Unlike the default action, this takes effect before the call returns. The checks come before the
// first change, so asking for focus and selection on a row that cannot take the focus does
// neither.
HRESULT ControlAccessible::accSelect(long flags, VARIANT child) {
  CControlUI* target;
  HRESULT result = Target(child, &target);
  if (FAILED(result)) return result;
  // Extending, adding to or removing from a selection is refused, as the list has a single current
  // row.
  if ((flags & ~(SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION)) != 0) return E_INVALIDARG;
  const LONG role = AccessibleRole(target);
  if ((flags & SELFLAG_TAKESELECTION) != 0 && role != ROLE_SYSTEM_LISTITEM) {
    return DISP_E_MEMBERNOTFOUND;
  }
  if ((flags & SELFLAG_TAKEFOCUS) != 0 && !target->IsFocusable()) return DISP_E_MEMBERNOTFOUND;
  if (!target->IsVisible() || !target->IsEnabled()) return E_FAIL;
  CPaintManagerUI::DispatchScope scope(target->GetManager());
  if ((flags & SELFLAG_TAKEFOCUS) != 0) target->SetFocus();
  if ((flags & SELFLAG_TAKESELECTION) != 0) {
    CListUI* list = ListOf(target);
    list->SelectItem(list->GetItemIndex(target));
  }
  return S_OK;
}

HRESULT ControlAccessible::accLocation(long* left, long* top, long* width, long* height,
                                       VARIANT child) {
  if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
  *left = *top = *width = *height = 0;
  CControlUI* target;
  HRESULT result = Target(child, &target);
  if (FAILED(result)) return result;
  // Control positions are relative to the window's client area, so only the corner is converted.
  // With the client area at (300, 200), a control at 10, 20, 110, 50 gives left 310, top 220,
  // width 100, height 30.
  const RECT& rc = target->GetPos();
  POINT corner = {rc.left, rc.top};
  ClientToScreen(WindowOf(target), &corner);
  *left = corner.x;
  *top = corner.y;
  *width = rc.right - rc.left;
  *height = rc.bottom - rc.top;
  return S_OK;
}

HRESULT ControlAccessible::accNavigate(long direction, VARIANT start, VARIANT* end) {
  if (end == nullptr) return E_POINTER;
  VariantInit(end);
  CControlUI* from;
  HRESULT result = Target(start, &from);
  if (FAILED(result)) return result;
  CControlUI* to = nullptr;
  if (direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD) {
    std::vector<CControlUI*> children = ChildrenOf(from);
    if (!children.empty()) to = direction == NAVDIR_FIRSTCHILD ? children.front() : children.back();
  } else if (direction == NAVDIR_NEXT || direction == NAVDIR_PREVIOUS) {
    // Siblings are the children of the nearest object above, so stepping crosses from one layout
    // into the next. A hidden control is not in that list and has no neighbours; the root has no
    // object above and none either.
    CControlUI* above = ObjectAbove(from);
    std::vector<CControlUI*> siblings;
    if (above != nullptr) siblings = ChildrenOf(above);
    for (size_t i = 0; i < siblings.size(); ++i) {
      if (siblings[i] != from) continue;
      if (direction == NAVDIR_NEXT && i + 1 < siblings.size()) to = siblings[i + 1];
      if (direction == NAVDIR_PREVIOUS && i > 0) to = siblings[i - 1];
    }
  } else {
    // Spatial directions such as up and left are not offered, only the order of the tree.
    return DISP_E_MEMBERNOTFOUND;
  }
  if (to == nullptr) return S_FALSE;
  GiveObject(to, end);
  return S_OK;
}

// Goes down one level only: the client repeats the question on the object it gets until the answer
// is CHILDID_SELF. The point is converted once, since parents and children share the same window
// coordinates.
HRESULT ControlAccessible::accHitTest(long x, long y, VARIANT* child) {
  if (child == nullptr) return E_POINTER;
  VariantInit(child);
  CControlUI* self;
  HRESULT result = Self(&self);
  if (FAILED(result)) return result;
  POINT pt = {x, y};
  ScreenToClient(WindowOf(self), &pt);
  if (!self->IsVisible() || !PtInRect(&self->GetPos(), pt)) return S_FALSE;
  // Later children are drawn over earlier ones.
  std::vector<CControlUI*> children = ChildrenOf(self);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (PtInRect(&(*it)->GetPos(), pt)) {
      GiveObject(*it, child);
      return S_OK;
    }
  }
  // Inside this object but on none of its children, for example on the gap between two buttons of
  // a layout.
  child->vt = VT_I4;
  child->lVal = CHILDID_SELF;
  return S_OK;
}

// S_OK says that the action was queued, not that it was carried out. The message carries the id
// and not a pointer, because the control may be destroyed before the message is handled.
HRESULT ControlAccessible::accDoDefaultAction(VARIANT child) {
  CControlUI* target;
  HRESULT result = Target(child, &target);
  if (FAILED(result)) return result;
  if (DefaultActionOf(target, AccessibleRole(target)) == nullptr) return DISP_E_MEMBERNOTFOUND;
  if (!target->IsVisible() || !target->IsEnabled()) return E_FAIL;
  // Posted: the click may open a modal window, and the caller must not wait for it to close.
  if (!PostMessageW(WindowOf(target), AccessibleActionMessage(), 0, target->GetAccessibleId())) {
    return E_FAIL;
  }
  return S_OK;
}
