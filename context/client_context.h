// The one process-wide client state: where the client's files are, what gameTools.ini says,
// the vendor server's address and key, the worker threads and the main window they post to.
//
// Every field but MainWindowHandle is written on the main thread before the first worker starts
// and only read by workers afterwards. MainWindowHandle is written once, atomically, while
// workers may be polling it.
#pragma once

#include <windows.h>

#include <atomic>

#include "client_identity.h"
#include "server_context.h"

// BaseUrl and ServerKeyText come from ServerContext, the part the protocol reads.
class ClientContext : public ServerContext {
 public:
  // Paths next to the running executable; becomes the protocol's server context.
  ClientContext();
  // Paths next to the given executable path; for tests that keep their files elsewhere.
  explicit ClientContext(const wchar_t* executablePath);
  ClientContext(const ClientContext&) = delete;
  ClientContext& operator=(const ClientContext&) = delete;

  // Reads gameTools.ini, writes back defaults, and keeps or replaces the client identifier.
  // Always returns true. When the paths did not fit their fields nothing is read or written
  // and the defaults stand.
  bool LoadConfiguration(const ClientIdentity& identity);
  // The same with this machine's hardware-bound identifier.
  bool LoadConfiguration();

  // Blocks until MainWindowHandle is set, looking every 500 ms, then posts the message to it.
  void WaitForMainWindow(UINT message, WPARAM wParam, LPARAM lParam) const;

  std::atomic<HWND> MainWindowHandle;
  int SoftId;
  int Version;
  char Uuid[20];
  wchar_t SavedDownloadFolder[260];
  wchar_t ConfigPath[256];
  wchar_t UpdaterPath[256];
  HANDLE UpdateThread;
  HANDLE CatalogueThread;
  int ListedType;

 private:
  void Build(const wchar_t* executablePath);
};

// Built during static initialisation, before the entry point runs.
extern ClientContext g_ClientContext;
