// Usage reports: one-way notices to the vendor server, each sent by a short-lived worker of its
// own. The client sends one per run: type 6, detail 0 when the main window object is built,
// which also carries the distribution channel ([soft] "channel" of gameTools.ini).
#pragma once

#include "client_context.h"

// Sends a report of type and detail with the settings of context (the process-wide one unless
// given). With wait, waits at most 500 ms for it; never reports failure.
void ReportUsage(int type, int detail, bool wait, const ClientContext* context = &g_ClientContext);
