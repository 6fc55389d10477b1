// gameList.dat, the download list beside the executable: one JSON document whose member "array"
// holds one object per row (name, url, size, sizeStr, img, status, extension, loadTime, type),
// or null for an empty list. Texts are in the thread's ANSI code page, written as raw bytes.
#pragma once

#include <string>
#include <vector>

#include "package_item.h"

// The items of the list file's text, in order. False when the text is not JSON. Elements that
// are not objects are skipped, and so are rows whose name plus extension, or whose extension
// when it is not empty, is not a plain file name (IsPlainFileName); a missing or mistyped
// member reads as empty text or 0, as the catalogue's members do.
bool ParseDownloadList(const std::string& text, std::vector<PackageItem>* items);

// The status a row is saved with: a download that was running or paused is saved as stopped,
// since no task outlives the process.
int SavedStatus(int status);

// The list file's text for items, in order, with each status as it is.
std::string FormatDownloadList(const std::vector<const PackageItem*>& items);
