// The engine's own secret, with which it seals the resume records it writes (record_file.h): a
// record beside a part is trusted only when this user's engine sealed it, since a web page can
// make a browser save any file into the download folder, a record and a part among them. Kept
// per user: on Windows in the client's data folder (client_data_folder.h), protected by DPAPI,
// where that folder led the first time the process asked (a junction the user made to move it
// is followed), and neither read nor made while that place leads elsewhere through a link; on
// other systems in ~/.local/share with the user's rights only. record_key_win.cpp and
// record_key_posix.cpp implement it.
#pragma once

#include <string>

// The secret as the system keeps it, made the first time; false when it can be neither read nor
// made, and then no record is written or trusted. Each call goes to the disk: record_file.cpp
// keeps the key once found, and looks again only a while after a look found none.
bool LoadEngineRecordKey(std::string* key);
