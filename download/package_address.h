// Where a package may be downloaded from.
#pragma once

#include <string>

// Packages are programs and archives the user runs as administrator, and the catalogue is read
// over the network: they come over https only, so nobody on the path can swap them. True for an
// address that begins with "https://" (the scheme in any letter case) and names a host, or with
// "http://" too when allowHttp (a deployment built with KORVESSA_ALLOW_HTTP_PACKAGES); false for
// any address that holds a control character (HasControlCharacter).
bool IsAllowedPackageAddress(const std::wstring& url, bool allowHttp);
