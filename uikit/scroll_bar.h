// CScrollBarUI: a vertical scroll bar drawn from one picture holding the track and the thumb.
// The look comes from the window's "ScrollBar" style; dragging the thumb, clicking the track
// and the wheel move what its owner shows (a container's children, a rich edit's text).
#pragma once

#include "control.h"

// What a scroll bar moves.
class IScrollOwner {
 public:
  virtual ~IScrollOwner() = default;
  virtual void SetScrollPos(int pos) = 0;
  virtual void LineUp() = 0;
  virtual void LineDown() = 0;
  virtual void PageUp() = 0;
  virtual void PageDown() = 0;
};

class CScrollBarUI : public CControlUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;

  void SetOwner(IScrollOwner* owner) { owner_ = owner; }
  void SetScrollRange(int range, int page);
  void SetScrollPos(int pos);
  int GetScrollPos() const { return pos_; }
  // The thumb's rectangle in window pixels.
  RECT ThumbRect() const;

  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) override;
  SIZE EstimateSize(SIZE available) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;

 protected:
  void PaintBkImage(Gdiplus::Graphics& g) override;

 private:
  IScrollOwner* owner_ = nullptr;
  int range_ = 0;
  int page_ = 0;
  int pos_ = 0;
  int width_ = 8;
  ImageRef track_;
  ImageRef thumb_;
  bool dragging_ = false;
  int dragStartY_ = 0;
  int dragStartPos_ = 0;
};
