// The support menu of the download page and the four web pages the client points users to:
// a customer-service chat, a remote-assistance tool, an archive tool and the help document.
#pragma once

#include <windows.h>

#include <string>

#include "paint_manager.h"
#include "window_worker.h"

// Opens the menu "Menu.xml" below the main window's bottom edge, 100 pixels left of its right
// edge, or over the window's lower part when the screen has too little room below it. Its
// clicks reach manager's receivers.
void ShowSupportMenu(HWND mainWindow, CPaintManagerUI& manager);

// Opens the speed limit's choices "SpeedMenu.xml" right below button, in the window's scale.
// Its clicks reach manager's receivers.
void ShowSpeedMenu(CControlUI* button, CPaintManagerUI& manager);

// Opens the web page of the control named name in the default browser, through worker (the
// desktop's shell may be slow to answer); false when name is not one of the four link controls.
bool OpenSupportLink(const std::wstring& name, WindowWorker& worker);
