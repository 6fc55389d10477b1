// CScrollBarUI: the vertical scroll bar of a container, drawn from one picture holding the
// track and the thumb. The look comes from the window's "ScrollBar" style; dragging the thumb,
// clicking the track and the wheel move the owner's content.
#pragma once

#include "control.h"

class CContainerUI;

class CScrollBarUI : public CControlUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;

  void SetOwner(CContainerUI* owner) { owner_ = owner; }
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
  CContainerUI* owner_ = nullptr;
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
