#include "support_menu.h"

#include "deployment_settings.h"
#include "menu_wnd.h"
#include "shell_launch.h"

namespace {

constexpr int kMenuLeft = 900;
constexpr int kMenuTopBelow = 800;
constexpr int kMenuTopOver = 680;
constexpr int kRoomBelow = 170;

struct SupportLink {
  const wchar_t* control;
  const wchar_t* address;
};

constexpr SupportLink kLinks[] = {
    {L"relationKefu", kSupportChatUrl},
    {L"openRemoteTool", kSupportRemoteUrl},
    {L"Open360", kSupportArchiverUrl},
    {L"gameHelpPlay", kSupportHelpUrl},
};

}  // namespace

void ShowSupportMenu(HWND mainWindow, CPaintManagerUI& manager) {
  RECT window;
  GetWindowRect(mainWindow, &window);
  // In the window's own scale, so the menu keeps its place beside the button at any size; the
  // room below is what the taskbar leaves.
  POINT corner = {window.left + manager.Scale(kMenuLeft),
                  window.top + manager.Scale(kMenuTopBelow)};
  const RECT area = CPaintManagerUI::WorkAreaOf(mainWindow);
  if (area.bottom - window.bottom < manager.Scale(kRoomBelow)) {
    corner.y = window.top + manager.Scale(kMenuTopOver);
  }
  CMenuWnd::CreateMenu(nullptr, L"Menu.xml", corner, &manager,
                       eMenuAlignment_Left | eMenuAlignment_Top);
}

void ShowSpeedMenu(CControlUI* button, CPaintManagerUI& manager) {
  const RECT& place = button->GetPos();
  POINT corner = {place.left, place.bottom};
  ClientToScreen(manager.GetPaintWindow(), &corner);
  CMenuWnd::CreateMenu(nullptr, L"SpeedMenu.xml", corner, &manager,
                       eMenuAlignment_Left | eMenuAlignment_Top);
}

bool OpenSupportLink(const std::wstring& name, WindowWorker& worker) {
  for (const SupportLink& link : kLinks) {
    if (name != link.control) continue;
    const wchar_t* address = link.address;
    worker.Post([address]() -> WindowWorker::Answer {
      if (ShellOpen(L"open", address, nullptr, SW_SHOWNORMAL)) return nullptr;
      // No desktop shell would open it as the user, and a browser started from here would run
      // as administrator: the user opens the address (a message box's text copies with Ctrl+C).
      return [address] {
        const std::wstring text =
            std::wstring(L"无法打开浏览器，请复制下面的地址，在浏览器中打开：\n\n") + address;
        MessageBoxW(GetActiveWindow(), text.c_str(), L"Korvessa安装", MB_OK | MB_ICONINFORMATION);
      };
    });
    return true;
  }
  return false;
}
