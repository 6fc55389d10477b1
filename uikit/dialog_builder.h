// CDialogBuilder: turns a layout file of the skin archive into a control tree for one window.
// It reads the <Window> description into the paint manager, the fonts (also from included
// files) into the shared resources, the <Style> defaults, and then the controls; a callback
// may supply controls of the window's own classes. The format is described in
// layout_format.md.
#pragma once

#include <string>

#include "paint_manager.h"

class CDialogBuilder {
 public:
  // The root control, owned by the caller (usually handed to AttachDialog), or nullptr when
  // the file is missing or is not a layout.
  CControlUI* Create(const std::wstring& file, CPaintManagerUI* manager,
                     IDialogBuilderCallback* callback = nullptr, CControlUI* parent = nullptr);
  // The same from layout text in memory.
  CControlUI* CreateFromText(const std::string& xml, CPaintManagerUI* manager,
                             IDialogBuilderCallback* callback = nullptr,
                             CControlUI* parent = nullptr);
};

// A control of one of the kit's classes by its element name ("Button", "Vertical", ...), or
// nullptr for a name the kit does not know.
CControlUI* CreateKitControl(const std::wstring& elementName);
