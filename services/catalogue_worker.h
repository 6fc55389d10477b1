// The catalogue worker: asks the vendor server for the catalogue once, publishes it, and tells
// the main window with WM_CATALOGUE_READY (wParam 1) once the window exists. A failed request
// publishes nothing and posts nothing; a reply that is not JSON posts with an empty catalogue.
#pragma once

#include <windows.h>

#include "catalogue.h"
#include "client_context.h"

// The process-wide catalogue.
extern Catalogue g_Catalogue;

// Starts the worker for catalogue with the settings of context (the process-wide one unless
// given) and keeps its thread handle in context->CatalogueThread. Returns at once.
void StartCatalogueFetch(Catalogue* catalogue, ClientContext* context = &g_ClientContext);
