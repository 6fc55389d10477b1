// CButtonUI: a label that can be clicked, with normal, hot and pushed looks taken from state
// pictures stacked in one file or from fill and text colours. COptionUI keeps a selected state
// that a click toggles, or sets within its group.
#pragma once

#include "label.h"

class CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;

  bool IsFocusable() const override { return true; }
  // Notifies "click" to the window.
  bool Activate() override;
  bool IsHot() const { return hot_; }

  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;

 protected:
  void PaintBkColor(Gdiplus::Graphics& g) override;
  void PaintStatusImage(Gdiplus::Graphics& g) override;
  void PaintBorder(Gdiplus::Graphics& g) override;
  uint32_t CurrentTextColor() const override;
  // 0 normal, 1 hot, 2 pushed, 3 disabled.
  int CurrentState() const;

 private:
  ImageRef states_;
  int stateCount_ = 3;
  uint32_t hotBkColor_ = 0;
  uint32_t pushedBkColor_ = 0;
  uint32_t hotTextColor_ = 0;
  uint32_t pushedTextColor_ = 0;
  bool hot_ = false;
  bool pushed_ = false;
};

class COptionUI : public CButtonUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;

  bool IsSelected() const { return selected_; }
  const std::wstring& GetGroup() const { return group_; }
  // Changes the state and notifies "selectchanged" when it changed.
  void Selected(bool selected);
  // Toggles (or, in a group, selects), then notifies "click".
  bool Activate() override;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;

 protected:
  void PaintStatusImage(Gdiplus::Graphics& g) override;
  uint32_t CurrentTextColor() const override;

 private:
  bool selected_ = false;
  std::wstring group_;
  ImageRef checkImage_;
  uint32_t selectedTextColor_ = 0;
};
