#include "catalogue_rows.h"

#include <unordered_set>

#include "file_kinds.h"

const wchar_t kMapPackName[] = L"Korvessa精品地图包";

std::vector<PackageRef> CatalogueRows(const CatalogueEntries& entries, int listedType,
                                      const std::vector<std::wstring>& listNames) {
  std::vector<PackageRef> rows;
  // Only whether some row bears a name matters, so a set stands in for a scan of the list.
  std::unordered_set<std::wstring> names(listNames.begin(), listNames.end());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].type != listedType) continue;
    bool allow = true;
    const std::vector<PackageItem>& packages = entries[i].packages;
    for (size_t j = 0; j < packages.size(); ++j) {
      const PackageItem& package = packages[j];
      if (allow && package.name != kMapPackName && MatchesPackageSuffix(package.extension)) {
        rows.push_back(PackageRef{i, j});
        names.insert(package.name);
      }
      if (names.empty()) continue;
      // The first entry offers all of its packages; a later one stops at the first package
      // that bears the name of a row, which a package that has just got its row always does.
      if (i == 0) {
        allow = true;
      } else if (names.count(package.name) != 0) {
        allow = false;
      }
    }
  }
  return rows;
}
