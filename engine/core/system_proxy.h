// The proxy the user's system settings choose for a transfer: on Windows the Internet Options
// (a manual proxy with its bypass list, an automatic configuration script, automatic
// detection), read afresh on every call. The server calls and the download engine both ask
// here, so that both reach the network the same way.
#pragma once

#include <string>

// For url (http or https). True with *proxy a libcurl proxy address ("http://host:port"), or ""
// for a direct connection. False when the system has nothing to say (on POSIX systems), and
// then libcurl's own default applies: its proxy environment variables.
//
// It may take seconds where the settings ask for automatic detection or a script on a slow
// server; answers of those are kept for a minute, and a detection that found nothing for five.
// Safe on any thread.
bool SystemProxyFor(const std::string& url, std::string* proxy);
