// What assistive technology sees of the kit's windows: screen readers and UI automation ask a
// window for its OBJID_CLIENT object (WM_GETOBJECT, answered by the paint manager) and walk an
// IAccessible tree from there.
//
// The tree is the window's visible control tree without its scaffolding. Buttons, options,
// labels and texts, progress bars, edits, the rich edit, the list, its rows and the menu's
// entries are objects; layouts (Vertical, Horizontal, Container, Tabs, a row's inner layout) and
// pictures (a label with neither text nor tooltip) are not, and their visible children take
// their place under the nearest object above them. Hidden controls are left out.
//
// Per object: the role from its class (first match of a small table) or its place (the root is
// the client, or the menu pop-up; a list's child is a list item; a button in a menu entry is a
// menu item); the name is the text, else the tooltip (picture buttons such as the close button
// are named by their tooltip), a list item takes the first text inside it; an edit is named by
// its tooltip and its text is its value; a progress bar's value is its percentage ("45%"). The
// state tells focused, checked, unavailable and invisible (and read-only, selected); the location
// is in screen pixels. The default action is the kit's own activation (Enter on the focused
// control; for a list row, selecting it) posted to the window, so receivers get their "click" as
// for a real one and the caller is not held up by a modal window the click may open.
//
// Child ids. Every object is a full IAccessible, so most calls use CHILDID_SELF. A positive id n
// is the n-th child as accChildCount counts them (what AccessibleChildren asks for); a negative
// id -k is the control whose GetAccessibleId() is k anywhere below the object. WinEvents carry
// the negative form with OBJID_CLIENT of the control's window (CHILDID_SELF for the root), so a
// client's AccessibleObjectFromEvent finds the control through the root's get_accChild.
//
// Lifetime: a control holds its object and cuts it loose when it is destroyed; from then on
// (and while the control is in no window) every call answers CO_E_OBJNOTCONNECTED. All calls
// arrive on the window's thread, which the first WM_GETOBJECT makes a COM apartment.
#pragma once

#include <windows.h>

#include <oleacc.h>

class CControlUI;
class CPaintManagerUI;

// COM interfaces have no virtual destructor: the object is deleted only by its own Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ControlAccessible final : public IAccessible {
 public:
  explicit ControlAccessible(CControlUI* control);
  ControlAccessible(const ControlAccessible&) = delete;
  ControlAccessible& operator=(const ControlAccessible&) = delete;
  // The control is going away.
  void Detach() { control_ = nullptr; }
  // How many objects exist in the process: once clients and controls have let go, none.
  static LONG LiveObjects();

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDispatch: nothing is scripted through it.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override;
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override;
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override;
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override;
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override;
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override;
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override;
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override;
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  ~ControlAccessible();
  // The control child names (CHILDID_SELF: this one); CO_E_OBJNOTCONNECTED once it is gone or
  // out of its window, E_INVALIDARG for an id that names nothing.
  HRESULT Target(const VARIANT& child, CControlUI** control) const;
  HRESULT Self(CControlUI** control) const;

  LONG refs_ = 1;
  CControlUI* control_;
};
#pragma GCC diagnostic pop

// The MSAA role of control in its window; 0 when it is scaffolding or a picture, or in no window.
LONG AccessibleRole(CControlUI* control);
// Raises event (EVENT_OBJECT_*) for control: nothing when it is in no window or has no role. A
// reorder goes to the nearest object at or above control, since scaffolding has none.
void NotifyAccessibleEvent(CControlUI* control, DWORD event);
// control's text changed from wasEmpty: its name or (edits) value changed, or a label became or
// stopped being a picture, which changes its parent's children.
void NotifyAccessibleTextChange(CControlUI* control, bool wasEmpty);

// WM_GETOBJECT with OBJID_CLIENT: the LRESULT for root's object, or 0 when it cannot be given
// (the window then answers with the system's plain client object).
LRESULT AccessibleClientResult(CControlUI* root, WPARAM flags);
// The message accDoDefaultAction posts to the control's window (lParam: its accessible id).
UINT AccessibleActionMessage();
// Carries out the default action of the control of root's tree with that id, if it is still
// there, visible and enabled.
void RunAccessibleAction(CControlUI* root, LONG id);
