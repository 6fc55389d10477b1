// A picture as a layout names it: a file of the skin archive, optionally a part of it, with
// edges that stay unstretched when it is drawn larger (nine-grid).
#pragma once

#include <string>

#include "ui_values.h"

struct ImageRef {
  std::wstring file;
  bool hasSource = false;
  ui::Edges source;  // left, top, right, bottom in the file's pixels
  ui::Edges corners;

  bool IsEmpty() const { return file.empty(); }
};
