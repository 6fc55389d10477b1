// The folder of the running program, in a form every file call takes however deep the user
// unpacked it. Everything the client keeps beside itself (gameTools.ini, gameList.dat, the
// engine, the updater, the crash reporter) is found through it.
#pragma once

#include <string>

// Room left for a file name beside the folder: the longest the client puts there
// ("gameList.dat.saving") with some to spare, inside the 256-unit configuration path.
constexpr size_t kLongestFolder = 255 - 24;

// The running program's full path, however long.
std::wstring ExecutablePath();

// The folder of executablePath with its trailing backslash: as it is while it is at most
// kLongestFolder characters, else its short (8.3) form when that is; empty when neither fits
// (the volume keeps no short names) or the path names no folder.
std::wstring UsableFolderOf(const std::wstring& executablePath);

// UsableFolderOf(ExecutablePath()).
std::wstring ExecutableFolder();
