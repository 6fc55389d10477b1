// The one test of the file name a package is saved as (its name followed by its extension),
// made where a catalogue entry or a list row is read and again before any file is touched: the
// engine's plain-name rule (no separator, no device, no stream, no trailing dot or space, no
// control or invisible format character). A catalogue or an edited gameList.dat may hold
// anything, and the client writes as administrator.
#pragma once

#include <string>

#include "package_item.h"

// True when item.name + item.extension, and the extension on its own when it is not empty, are
// plain file names.
bool HasPlainFileName(const PackageItem& item);
// The same for a name already put together.
bool IsPlainPackageFileName(const std::wstring& name);
