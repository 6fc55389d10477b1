// The Mark of the Web on a finished download, as browsers write it, so that SmartScreen, Office
// and the user's antivirus treat the file as coming from the internet.
#pragma once

#include <functional>
#include <string>

#include "zone_identifier.h"

// Marks the file at path through the system's attachment services where they exist (which also
// lets the antivirus look at it), else by writing the Zone.Identifier stream where the file's
// volume holds named streams. False when neither could mark a file that can carry a mark.
bool MarkAsFromTheWeb(const std::wstring& path, const std::wstring& hostUrl,
                      const std::wstring& referrerUrl);

// Tests put a slow marker in its place (same contract); nullptr puts it back.
using WebMarker = std::function<bool(const std::wstring& path, const std::wstring& hostUrl,
                                     const std::wstring& referrerUrl)>;
void SetWebMarker(WebMarker marker);
