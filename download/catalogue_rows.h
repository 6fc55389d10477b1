// Which packages of the catalogue the download list shows when it fills itself from the
// catalogue: the installers and archives of the entries of the listed type, all of the first
// entry's and, of every later entry, the first one whose name no row bears yet.
#pragma once

#include <string>
#include <vector>

#include "catalogue.h"

// The name of the map pack that is offered beside the game versions, never as a row.
extern const wchar_t kMapPackName[];

struct PackageRef {
  size_t entry;    // index into the catalogue's entries
  size_t package;  // index into that entry's packages
};

// The packages that get a row, in the order the rows are appended, after rows bearing
// listNames (the list's rows so far, in order).
std::vector<PackageRef> CatalogueRows(const CatalogueEntries& entries, int listedType,
                                      const std::vector<std::wstring>& listNames);
