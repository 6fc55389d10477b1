// The version check and self-update: once per run, ask the vendor server for the newest
// version; when it is newer, bring the updater (AutoUpdater.exe beside the client) up to date
// if the reply lists a new copy, and start it hidden, by its full path, in the client's folder,
// with the full path of gameTools.ini as its argument; only a copy the pinned publisher signed
// is started. Shows nothing and posts nothing; the client runs on.
#pragma once

#include <windows.h>

#include "client_context.h"

// Starts the worker with the settings of context (the process-wide one unless given) and keeps
// its thread handle in context->UpdateThread. Returns at once.
void StartUpdateCheck(ClientContext* context = &g_ClientContext);

// The check itself, on the calling thread; for the worker and for tests.
void CheckForUpdate(const ClientContext& context);

// CRC-32 of the whole file (name in the ANSI code page), or 0 when it cannot be opened, is
// empty or cannot be read completely.
unsigned FileCrc32(const char* fileName);
