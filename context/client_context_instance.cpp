/*
 * Defines the process-wide client state, which its default constructor fills.
 */
#include "client_context.h"

ClientContext g_ClientContext;
