#include "proxy_rules.h"

#include <cctype>
#include <vector>

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsSeparator(char c) {
  return c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::vector<std::string> Entries(const std::string& list) {
  std::vector<std::string> entries;
  std::string entry;
  for (char c : list) {
    if (IsSeparator(c)) {
      if (!entry.empty()) entries.push_back(entry);
      entry.clear();
    } else {
      entry += c;
    }
  }
  if (!entry.empty()) entries.push_back(entry);
  return entries;
}

// '*' stands for any run of characters, also none; both texts in lower case.
bool Matches(const std::string& pattern, const std::string& text) {
  size_t p = 0, t = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Splits "host:port", "[v6]:port", "host" or "[v6]" into its host and port ("" when none).
bool SplitHostPort(const std::string& text, std::string* host, std::string* port) {
  port->clear();
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) return false;
    *host = text.substr(1, close - 1);
    if (close + 1 == text.size()) return true;
    if (text[close + 1] != ':') return false;
    *port = text.substr(close + 2);
    return true;
  }
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    *host = text;
    return true;
  }
  if (text.find(':', colon + 1) != std::string::npos) {
    *host = text;  // a bare IPv6 address, as a bypass entry may name one
    return true;
  }
  *host = text.substr(0, colon);
  *port = text.substr(colon + 1);
  return true;
}

bool BypassedBy(const std::string& entry, const ProxyTarget& target) {
  if (entry == "<local>") {
    return target.host.find('.') == std::string::npos && target.host.find(':') == std::string::npos;
  }
  std::string rest = entry;
  const size_t schemeEnd = rest.find("://");
  if (schemeEnd != std::string::npos) {
    if (rest.substr(0, schemeEnd) != target.scheme) return false;
    rest = rest.substr(schemeEnd + 3);
  }
  std::string host, port;
  if (!SplitHostPort(rest, &host, &port) || host.empty()) return false;
  if (!port.empty() && !Matches(port, std::to_string(target.port))) return false;
  return Matches(host, target.host);
}

// A proxy named in the settings or by a script, as libcurl takes it. The text comes from the
// registry or from a script that was downloaded: only a plain host and port of a proxy scheme
// libcurl speaks gets through, never user credentials or a path.
std::string CurlAddress(const std::string& scheme, const std::string& hostPort) {
  std::string address = hostPort;
  if (!address.empty() && address.back() == '/') address.pop_back();
  if (address.empty()) return "";
  for (char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || c == '/' || c == '@' || c == '?' || c == '#' || c == '\\') {
      return "";
    }
  }
  std::string host, port;
  if (!SplitHostPort(address, &host, &port) || host.empty()) return "";
  return scheme + "://" + address;
}

// "host:port" or "scheme://host:port" of a proxy list; http when no scheme is named.
std::string EntryAddress(const std::string& entry) {
  const size_t schemeEnd = entry.find("://");
  if (schemeEnd == std::string::npos) return CurlAddress("http", entry);
  const std::string scheme = Lower(entry.substr(0, schemeEnd));
  for (const char* known : {"http", "https", "socks4", "socks4a", "socks5", "socks5h"}) {
    if (scheme == known) return CurlAddress(scheme, entry.substr(schemeEnd + 3));
  }
  return "";
}

}  // namespace

bool ParseProxyTarget(const std::string& url, ProxyTarget* target) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return false;
  const std::string scheme = Lower(url.substr(0, schemeEnd));
  if (scheme != "http" && scheme != "https") return false;
  const size_t start = schemeEnd + 3;
  std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  std::string host, port;
  if (!SplitHostPort(authority, &host, &port) || host.empty()) return false;
  if (host.find(':') != std::string::npos && authority[0] != '[') return false;
  int number = scheme == "https" ? 443 : 80;
  if (!port.empty()) {
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    number = std::stoi(port);
    if (number < 1 || number > 65535) return false;
  }
  target->scheme = scheme;
  target->host = Lower(host);
  target->port = number;
  return true;
}

std::string ProxyLookupUrl(const ProxyTarget& target) {
  const bool ipv6 = target.host.find(':') != std::string::npos;
  return target.scheme + "://" + (ipv6 ? "[" + target.host + "]" : target.host) + ":" +
         std::to_string(target.port) + "/";
}

bool BypassesProxy(const std::string& bypassList, const ProxyTarget& target) {
  for (const std::string& entry : Entries(Lower(bypassList))) {
    if (BypassedBy(entry, target)) return true;
  }
  return false;
}

std::string ProxyForScheme(const std::string& proxyList, const std::string& scheme) {
  const std::vector<std::string> entries = Entries(proxyList);
  bool perScheme = false;
  for (const std::string& entry : entries) perScheme |= entry.find('=') != std::string::npos;
  if (!perScheme) return entries.empty() ? "" : EntryAddress(entries.front());
  std::string socks;
  for (const std::string& entry : entries) {
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Lower(entry.substr(0, equals));
    const std::string value = entry.substr(equals + 1);
    if (key == Lower(scheme)) return EntryAddress(value);
    // Windows speaks SOCKS version 4 to the proxy of this field.
    if (key == "socks" && socks.empty()) socks = CurlAddress("socks4", value);
  }
  return socks;
}

std::string ManualProxyFor(const std::string& proxyList, const std::string& bypassList,
                           const ProxyTarget& target) {
  if (BypassesProxy(bypassList, target)) return "";
  return ProxyForScheme(proxyList, target.scheme);
}

std::string FirstListedProxy(const std::string& list) {
  const std::vector<std::string> entries = Entries(list);
  if (entries.empty()) return "";
  const std::string first = Lower(entries[0]);
  // A script's own words, should they come through unconverted.
  if (first == "direct") return "";
  if (first == "proxy" || first == "http") {
    return entries.size() > 1 ? CurlAddress("http", entries[1]) : "";
  }
  if (first == "https") return entries.size() > 1 ? CurlAddress("https", entries[1]) : "";
  if (first == "socks" || first == "socks4") {
    return entries.size() > 1 ? CurlAddress("socks4", entries[1]) : "";
  }
  if (first == "socks5") return entries.size() > 1 ? CurlAddress("socks5", entries[1]) : "";
  return EntryAddress(entries[0]);
}
