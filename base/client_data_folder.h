// The client's folder of the current user's data on Windows: the support log (support_log.h),
// the crash dumps and the download engine's key.
#pragma once

#include <string>

// "<the user's local application data folder>\Korvessa\", with a trailing backslash, the folder
// as the system's known-folder record gives it. Empty when the system tells none or when it fails
// the rule for the user's folders (folder_rule.h): the record is the user's to set, and a data
// folder in a system folder would have the client write there as administrator. Writers still judge
// the folder on a handle (plain_folder.h) each time, as it may become a link at any moment.
std::wstring ClientDataFolder();

// ClientDataFolder() + "logs\"; empty when ClientDataFolder is.
std::wstring SupportLogFolder();
