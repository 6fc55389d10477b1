// The Mark of the Web as browsers write it: the text of a file's "Zone.Identifier" stream, which
// tells SmartScreen, Office and antivirus that the file came from the internet. The engine puts
// it on the partial file before the file takes its name, so the finished file carries it from
// its first moment; the client writes the same through the system's attachment services.
#pragma once

#include <string>

// url (UTF-8) without the user name and password it may carry: an address in a mark is read by
// other programs and shown to the user.
std::string WithoutCredentials(const std::string& url);

// For a file from hostUrl, found through referrerUrl (empty for none), both UTF-8: the internet
// zone (3), each address without any user name or password in it.
std::string ZoneIdentifierText(const std::string& hostUrl, const std::string& referrerUrl);
