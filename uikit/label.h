// CLabelUI draws a text in one of the skin's fonts; CTextUI is the label that the caption band
// never treats as a drag area and that can show bold runs written as <b>…</b>.
#pragma once

#include "control.h"
#include "render.h"

class CLabelUI : public CControlUI {
 public:
  CLabelUI();
  ~CLabelUI() override;
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;

  int GetFont() const { return font_; }
  void SetFont(int id);
  uint32_t GetTextColor() const { return textColor_; }
  void SetTextColor(uint32_t argb);
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;

 protected:
  void PaintText(Gdiplus::Graphics& g) override;
  // The text colour for the control's current state.
  virtual uint32_t CurrentTextColor() const;
  ui::TextStyle MakeTextStyle() const;
  RECT TextRect() const;

  int font_ = -1;
  uint32_t textColor_ = 0xFF000000;
  uint32_t disabledTextColor_ = 0xFF808080;
  ui::Align align_ = ui::Align::Near;
  ui::Align valign_ = ui::Align::Center;
  ui::Edges textInset_;
  bool multiline_ = false;
};

class CTextUI : public CLabelUI {
 public:
  LPCWSTR GetClass() const override;
  bool IsHtml() const { return html_; }
  void* GetInterface(LPCWSTR name) override;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;

 protected:
  void PaintText(Gdiplus::Graphics& g) override;

 private:
  bool html_ = false;
};
