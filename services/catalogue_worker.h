// The catalogue worker: asks the vendor server for the catalogue, publishes it, and tells the
// main window with WM_CATALOGUE_READY (wParam 1) once the window exists; a reply that is not JSON
// posts with an empty catalogue. While the server does not answer, the worker tells the window
// once with WM_CATALOGUE_RETRYING and asks again after 5 s, then after twice as long each time,
// up to a minute, until an answer comes.
#pragma once

#include <windows.h>

#include "catalogue.h"
#include "client_context.h"

// The process-wide catalogue.
extern Catalogue g_Catalogue;

// Starts the worker for catalogue with the settings of context (the process-wide one unless
// given) and keeps its thread handle in context->CatalogueThread. Returns at once. A stop event,
// when given, ends the worker between its tries (the client's runs until the process ends).
void StartCatalogueFetch(Catalogue* catalogue, ClientContext* context = &g_ClientContext,
                         HANDLE stop = nullptr);
