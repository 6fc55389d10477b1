// The folder downloads are saved into: where its first value comes from, how the user picks
// another, and opening a finished download's place in Explorer.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "package_item.h"

// Folders are held in 260-unit buffers: at most 259 characters and the NUL.
constexpr int kFolderUnits = 260;

// The folder of a new run: saved (the user's last choice from gameTools.ini) when it is a folder
// downloads may go to (IsAllowedUserFolder), else the user's Downloads folder. A saved value
// that filled its buffer is looked up again in configPath: one longer than a buffer holds was cut
// when read and would name another folder, so the Downloads folder stands instead. False, with
// folder empty, when no folder is known.
bool InitialDownloadFolder(const wchar_t* saved, const wchar_t* configPath,
                           wchar_t folder[kFolderUnits]);

// The system's folder browser owned by owner ("选择文件路径"). True with the chosen folder's
// path (empty when the choice has none in the file system); false when the user cancelled.
bool BrowseForDownloadFolder(HWND owner, wchar_t chosen[kFolderUnits]);

// Keeps folder as the user's choice ([soft] "DriveUrlW2V" of configPath).
bool RememberDownloadFolder(const wchar_t* configPath, const wchar_t* folder);

// Makes folder ready for a download, right before the worker makes it or frees a name in it:
// judged again (it may have become a link, or one the user could not write, since it was
// chosen), and it and the folders above it made when missing, each only inside a folder just
// judged plain. True when it is a folder downloads may go to now.
bool ReadyDownloadFolder(const wchar_t* folder);

// Opens Explorer on folder with the item's file (name and extension) selected. The shell is
// handed the item itself, not a command line, so no text of a name can add arguments; where the
// file is gone, the folder is shown.
void OpenItemLocation(const wchar_t* folder, const PackageItem& item);

// Tests put a recorder of the path in place of the shell's folder window; nullptr puts it back.
using ItemShower = std::function<void(const std::wstring& path)>;
void SetItemShower(ItemShower shower);
