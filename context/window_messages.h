// The custom messages of the main window. 1124 and 1125 may come from other processes.
#pragma once

enum : unsigned {
  WM_BRING_TO_FRONT = 1024 + 100,   // a second start asks the running one to come forward
  WM_SAVE_AND_CLOSE = 1024 + 101,   // any window may ask the client to save and close
  WM_CATALOGUE_READY = 1024 + 120,  // the catalogue worker has an answer (wParam 1)
  // 1024 + 121 is the kit's menu-item message.
  WM_CATALOGUE_RETRYING = 1024 + 122,  // the server did not answer; the worker tries again
};
