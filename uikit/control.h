// CControlUI: the base of every control. A control has a name, a rectangle in the window, a
// look (fill, border, picture) and a place in the tree; the paint manager lays it out, paints
// it and feeds it input events. Sizes given by layouts are at 96 dpi; positions are window
// pixels, already scaled.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "image_ref.h"
#include "ui_events.h"
#include "ui_values.h"

namespace Gdiplus {
class Graphics;
}
struct IAccessible;
class CPaintManagerUI;
class ControlAccessible;

enum class UICursor { Default, Arrow, Hand };

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // The class name ("Control", "Button", ...) and the interface query by class name.
  virtual LPCWSTR GetClass() const;
  virtual void* GetInterface(LPCWSTR name);

  const std::wstring& GetName() const { return name_; }
  void SetName(const std::wstring& name) { name_ = name; }
  virtual std::wstring GetText() const { return text_; }
  virtual void SetText(const std::wstring& text);
  const std::wstring& GetToolTip() const { return toolTip_; }
  // What a screen reader calls the control when neither its text nor a tooltip fits.
  const std::wstring& GetAccessibleName() const { return accessibleName_; }
  // A tooltip that changes under the pointer shows its new text at once.
  void SetToolTip(const std::wstring& text);
  UINT_PTR GetTag() const { return tag_; }
  void SetTag(UINT_PTR tag) { tag_ = tag; }

  // The tree. SetManager attaches the control (and its children) to a window; with init the
  // control's DoInit runs once.
  CPaintManagerUI* GetManager() const { return manager_; }
  CControlUI* GetParent() const { return parent_; }
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init);
  virtual void DoInit() {}
  // This control and every descendant, parents first.
  virtual void ForEach(const std::function<void(CControlUI*)>& visit);
  virtual CControlUI* FindControl(const std::wstring& name);
  // The deepest visible control under pt that takes the mouse, or nullptr.
  virtual CControlUI* FindControlAt(POINT pt);

  // Visible means shown by itself and by all of its ancestors.
  bool IsVisible() const { return visible_ && internVisible_; }
  bool IsOwnVisible() const { return visible_; }
  virtual void SetVisible(bool visible);
  virtual void SetInternVisible(bool visible);
  bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  bool IsMouseEnabled() const { return mouseEnabled_; }
  virtual bool IsFocusable() const { return false; }
  bool IsFocused() const;
  void SetFocus();
  // What a click, Enter or Space does; false when the control is not active.
  virtual bool Activate();

  // Geometry.
  const RECT& GetPos() const { return pos_; }
  virtual void SetPos(RECT rc);
  int GetFixedWidth() const { return fixedWidth_; }
  int GetFixedHeight() const { return fixedHeight_; }
  void SetFixedWidth(int width);
  void SetFixedHeight(int height);
  bool IsFloat() const { return float_; }
  ui::Pair GetFloatOffset() const { return floatAt_; }
  const ui::Edges& GetMargin() const { return margin_; }
  void SetMargin(const ui::Edges& margin);
  // The size the control wants in window pixels; 0 in a dimension means "what the parent gives".
  virtual SIZE EstimateSize(SIZE available);
  // A length at 96 dpi in this control's window pixels.
  int Scale(int length) const;

  // Look.
  uint32_t GetBkColor() const { return bkColor_; }
  void SetBkColor(uint32_t argb);
  void Invalidate();
  // The control's size or visibility changed: its parent lays out again.
  void NeedParentUpdate();

  virtual void DoPaint(Gdiplus::Graphics& g, const RECT& paint);
  virtual void DoEvent(TEventUI& event);
  virtual void SetAttribute(LPCWSTR name, LPCWSTR value);

  // What assistive technology sees of the control (control_accessible.h): made on first use,
  // held by the control and cut loose when it is destroyed. The caller gets no reference of its
  // own.
  IAccessible* GetAccessible();
  // The control's number among the process's controls, never 0: WinEvents name it by this.
  LONG GetAccessibleId();

 protected:
  virtual void PaintBkColor(Gdiplus::Graphics& g);
  // Fills the control's area with argb, with its corner radius.
  void PaintFill(Gdiplus::Graphics& g, uint32_t argb);
  virtual void PaintBkImage(Gdiplus::Graphics& g);
  virtual void PaintStatusImage(Gdiplus::Graphics&) {}
  virtual void PaintText(Gdiplus::Graphics&) {}
  virtual void PaintBorder(Gdiplus::Graphics& g);
  // Draws image into dest (window pixels); nothing when the picture is missing.
  void DrawImage(Gdiplus::Graphics& g, const ImageRef& image, const RECT& dest);

  CPaintManagerUI* manager_ = nullptr;
  CControlUI* parent_ = nullptr;
  RECT pos_ = {0, 0, 0, 0};

 private:
  std::wstring name_;
  std::wstring text_;
  std::wstring toolTip_;
  std::wstring accessibleName_;
  UINT_PTR tag_ = 0;
  bool visible_ = true;
  bool internVisible_ = true;
  bool enabled_ = true;
  bool mouseEnabled_ = true;
  bool float_ = false;
  ui::Pair floatAt_;
  int fixedWidth_ = 0;
  int fixedHeight_ = 0;
  ui::Edges margin_;
  uint32_t bkColor_ = 0;
  ui::Pair cornerRadius_;
  uint32_t borderColor_ = 0;
  int borderSize_ = 0;
  ImageRef bkImage_;
  UICursor cursor_ = UICursor::Default;
  ControlAccessible* accessible_ = nullptr;
  LONG accessibleId_ = 0;
};
