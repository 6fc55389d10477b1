// The proxy rules of the Windows Internet Options, as text: which proxy a scheme uses and which
// hosts bypass it. Portable, so that the rules are tested natively as well; the settings
// themselves are read by system_proxy_win.cpp.
#pragma once

#include <string>

// What the rules look at of an http or https address: the scheme and host in lower case, the
// port (the scheme's default when none is given).
struct ProxyTarget {
  std::string scheme;
  std::string host;  // an IPv6 address without its brackets
  int port = 0;
};
// False for anything but an http or https address with a host.
bool ParseProxyTarget(const std::string& url, ProxyTarget* target);

// The address a proxy script is asked about for target: scheme, host and port only
// ("https://host:443/"). Scripts may be anyone's, and a path or query (a signed address's
// token, a report's envelope) is none of their business.
std::string ProxyLookupUrl(const ProxyTarget& target);

// Whether target bypasses the proxy by bypassList, as Internet Options writes it: entries
// separated by ';' (or white space), letters of either case, '*' for any run of characters
// ("*.corp.example", "10.*", "intranet:8080", "https://*.example"), and "<local>" for every
// host name without a dot.
bool BypassesProxy(const std::string& bypassList, const ProxyTarget& target);

// The proxy for scheme from a proxy list as Internet Options writes it: "host:port" for every
// scheme, or entries per scheme ("http=host:port;https=host:port;socks=host:port"), where a
// scheme without its own entry goes through the SOCKS proxy if one is named and else directly.
// Returns a libcurl proxy address ("http://host:port", "socks4://host:port"), or "" for none.
std::string ProxyForScheme(const std::string& proxyList, const std::string& scheme);

// The manual settings' answer for target: "" when it bypasses the proxy or no proxy applies.
std::string ManualProxyFor(const std::string& proxyList, const std::string& bypassList,
                           const ProxyTarget& target);

// The first proxy of the list an automatic configuration gives ("host:port; host2:port",
// "PROXY host:port; DIRECT"), as a libcurl address; "" when it says to connect directly.
std::string FirstListedProxy(const std::string& list);
