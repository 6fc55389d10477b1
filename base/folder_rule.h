// Which folders the client may write the user's files to: the download folder (from
// gameTools.ini, which anyone may edit, from the folder browser or the user's Downloads folder)
// and the user's data folder (client_data_folder.h). Each is the user's to set, and the client
// writes into it as administrator.
#pragma once

#include <string>

// True for a local absolute folder ("X:\..." on a fixed, removable or RAM drive) outside the
// Windows folder, both Program Files folders and ProgramData, and not the system drive's root,
// judged on its full path and again on the path it resolves to through links and
// junctions (its nearest existing part is resolved; what does not exist yet is judged as it
// would be made), and only where the user could write without the client's elevation
// (user_access.h; its nearest existing part judged). False for a share (the client would connect
// and hand it the user's credentials), a device or stream path, a relative or drive-relative
// path, anything under the system's folders above, a folder the user may not make files in, and
// a text longer than a path.
bool IsAllowedUserFolder(const wchar_t* folder);

// The path folder resolves to now through links and junctions (its nearest existing part
// resolved, the rest as it stands), as "X:\..."; empty when that cannot be told. Downloads go
// there, judged when the folder is set up or chosen: the engine refuses a folder that has
// become a link since.
std::wstring ResolvedUserFolder(const wchar_t* folder);
