// CProgressUI: a horizontal bar filled from the left in proportion to its value, with an
// optional text over it.
#pragma once

#include "label.h"

class CProgressUI : public CLabelUI {
 public:
  CProgressUI();
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;

  int GetMin() const { return min_; }
  int GetMax() const { return max_; }
  int GetValue() const { return value_; }
  // Clamped to the range.
  void SetValue(int value);
  // The filled part of the bar in window pixels.
  RECT FillRect() const;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;

 protected:
  void PaintStatusImage(Gdiplus::Graphics& g) override;

 private:
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  ImageRef fillImage_;
  uint32_t fillColor_ = 0;
};
