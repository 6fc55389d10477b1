#include "plain_folder.h"

bool MakePlainFolder(const std::filesystem::path& folder) {
  if (IsPlainFolder(folder)) return true;
  const std::filesystem::path parent = folder.parent_path();
  if (parent.empty() || parent == folder || !MakePlainFolder(parent)) return false;
  std::error_code error;
  std::filesystem::create_directory(folder, error);
  return IsPlainFolder(folder);
}
