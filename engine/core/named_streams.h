// Whether a file's volume keeps named streams, where the Mark of the Web lives. Windows only;
// shared by the engine's and the client's writers of the mark.
#pragma once

#include <string>

// True when the volume that holds the file at path (which must exist) keeps named streams, and
// when that cannot be told, so the stream is tried. Where it keeps none (FAT, exFAT, some
// shares, Wine's drives) there is nowhere to put a mark, and Wine would make
// "NAME:Zone.Identifier" a file of its own beside the file.
bool HoldsNamedStreams(const std::wstring& path);
