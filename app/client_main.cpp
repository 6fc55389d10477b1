// Entry point of the client: the skin archive for the kit, start-up, and the message loop until
// the main window closes. Every path ends the process with exit code 0.
#include <windows.h>

#include <vector>

#include "embedded_skin.h"
#include "openssl_start.h"
#include "paint_manager.h"
#include "start_up.h"
#include "start_up_timeline.h"
#include "support_log.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  MarkStartUp(StartUpStage::kEntry);
  // Before any part of the client touches OpenSSL (the server key, the transport).
  StartOpenSslUnconfigured();
  CPaintManagerUI::SetInstance(instance);
  // The kit reads layouts and pictures from it whenever a window is built: it lives as long as
  // the process.
  static std::vector<unsigned char> skin;
  LoadEmbeddedSkin(instance, &skin);
  CPaintManagerUI::SetResourceZip(skin.empty() ? nullptr : skin.data(), skin.size());
  if (InitApplication()) CPaintManagerUI::MessageLoop();
  CloseProcessSupportLog();
  // The workers may still be talking to the server. Returning would run the libraries' exit
  // handlers (OpenSSL's cleanup among them) under those threads; ending the process stops the
  // threads first.
  ExitProcess(0);
}
