// GDI+ for the kit's drawing. WIN32_LEAN_AND_MEAN leaves out the COM declarations that GDI+'s
// headers need, so they come first.
#pragma once

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>
