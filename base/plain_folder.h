// Whether a folder is reached by its own path. The client writes its log and crash dumps as
// administrator into the user's data folder, which the user (or code on the user's account) may
// replace by a link, junction or mount point to a folder only administrators may write.
// plain_folder_win.cpp and plain_folder_posix.cpp implement it; plain_folder.cpp makes folders
// on top of it.
#pragma once

#include <filesystem>

// True when folder exists and neither it nor a folder above it leads elsewhere: judged on an
// open handle, the path the system resolves it to compared with its own.
bool IsPlainFolder(const std::filesystem::path& folder);

// Makes folder and whichever folders above it are missing, each one only inside a folder just
// judged plain, so that no folder is made where a link leads. True when folder is then plain.
bool MakePlainFolder(const std::filesystem::path& folder);

// True when the client may write, replace or remove path by its name as administrator: its folder
// is plain (above) and whatever has the name now is a plain file with that one name, neither a
// link of any kind nor another name of a file elsewhere (a hard link), so that the write lands
// on this name in this folder and nowhere else. A name nothing has yet is fine.
bool IsPlainFileTarget(const std::filesystem::path& path);
