// The Recycle Bin, where a file the user had goes when a download takes its name.
#pragma once

#include <functional>
#include <string>

// Moves the file at path to the Recycle Bin of its drive. False, with the file left where it
// was, when it cannot be recycled: a drive without a Recycle Bin (network shares, some removable
// drives) would otherwise delete it for good.
bool MoveToRecycleBin(const std::wstring& path);

// Tests put a slow or failing Recycle Bin in its place (same contract); nullptr puts it back.
using Recycler = std::function<bool(const std::wstring& path)>;
void SetRecycler(Recycler recycler);
