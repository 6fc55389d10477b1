// What a task may download and where it may write: nothing outside the given folder, ever.
#pragma once

#include <string>

// True for an http or https address (the scheme in any letter case) with a host.
bool IsSupportedUrl(const std::u16string& url);
// True when url's scheme is https, in any letter case.
bool IsHttpsUrl(const std::u16string& url);
// The server an address names, to remember what it allows: scheme, host and port in lower case
// without user information ("https://u@Mirror.example:8443/x" gives
// "https://mirror.example:8443").
std::u16string ServerKey(const std::u16string& url);

// True for a plain file name that stays inside its folder on every system: not empty, no path
// separator, not "." or "..", no drive or stream colon, no control character or one of
// <>"|?*, no trailing dot or space (Windows would drop them and name another file), and not a
// reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension, also when
// spaces or dots end the stem: "CON .exe"), and no format control or broken surrogate: a name
// that shows as another ("说明\u202Etxt.exe" reads as a text file) is no plain name.
bool IsPlainFileName(const std::u16string& name);

// The engine's own files beside the target: the partial data and its resume record.
std::u16string PartialName(const std::u16string& name);
std::u16string ResumeRecordName(const std::u16string& name);
