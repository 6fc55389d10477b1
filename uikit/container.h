// CContainerUI: a control holding children. It owns them (unless told not to), paints them
// clipped to its area, passes the tree operations down and scrolls vertically when asked.
// The base container gives every child its whole inner area; the layouts in layouts.h stack.
#pragma once

#include <memory>
#include <vector>

#include "control.h"
#include "render.h"
#include "scroll_bar.h"

class CContainerUI : public CControlUI, public IScrollOwner {
 public:
  CContainerUI();
  ~CContainerUI() override;

  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;

  int GetCount() const { return static_cast<int>(items_.size()); }
  CControlUI* GetItemAt(int index) const;
  int GetItemIndex(CControlUI* control) const;
  // Adding to a container that belongs to a window attaches the child and runs its DoInit.
  bool Add(CControlUI* control);
  bool AddAt(CControlUI* control, int index);
  // Removes a child; it is deleted unless the container does not destroy its items, in which
  // case it leaves the window (no manager, no parent) and belongs to the caller.
  virtual bool Remove(CControlUI* control);
  virtual void RemoveAll();
  void SetAutoDestroy(bool destroy) { autoDestroy_ = destroy; }
  bool IsAutoDestroy() const { return autoDestroy_; }

  void SetInset(const ui::Edges& inset);
  void SetChildGap(int gap);

  // Vertical scrolling.
  void EnableScrollBar(bool enable);
  CScrollBarUI* GetVerticalScrollBar() const { return scrollBar_.get(); }
  int GetScrollPos() const { return scrollPos_; }
  int GetScrollRange() const { return scrollRange_; }
  void SetScrollPos(int pos) override;
  void LineUp() override;
  void LineDown() override;
  void PageUp() override;
  void PageDown() override;

  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) override;
  void ForEach(const std::function<void(CControlUI*)>& visit) override;
  CControlUI* FindControl(const std::wstring& name) override;
  CControlUI* FindControlAt(POINT pt) override;
  void SetVisible(bool visible) override;
  void SetInternVisible(bool visible) override;
  void SetPos(RECT rc) override;
  void DoPaint(Gdiplus::Graphics& g, const RECT& paint) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;

 protected:
  // The area children are laid out in: the position less the inset and the scroll bar.
  RECT InnerRect() const;
  // Places the floating children relative to the container's own corner.
  void PlaceFloatingChildren();
  // Sets the scroll range for content of contentHeight in the inner area; shows or hides the
  // bar. Returns true when the bar's visibility changed, so the caller lays out again.
  bool UpdateScrollRange(int contentHeight);
  // Paints what lies under the children (list rows use it for their highlights).
  virtual void PaintUnderChild(Gdiplus::Graphics&, CControlUI*, int) {}

  std::vector<CControlUI*> items_;
  ui::Edges inset_;
  int gap_ = 0;
  ui::Align childAlign_ = ui::Align::Near;
  ui::Align childVAlign_ = ui::Align::Near;
  int scrollStep_ = 30;

 private:
  // Lets go of an item that is no longer in items_: deletes or detaches it.
  void Release(CControlUI* item);

  bool autoDestroy_ = true;
  std::unique_ptr<CScrollBarUI> scrollBar_;
  int scrollPos_ = 0;
  int scrollRange_ = 0;
};
