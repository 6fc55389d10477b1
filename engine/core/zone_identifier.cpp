#include "zone_identifier.h"

std::string WithoutCredentials(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t hostAt = scheme + 3;
  const size_t hostEnd = url.find_first_of("/?#", hostAt);
  const size_t at = url.rfind('@', hostEnd == std::string::npos ? url.size() : hostEnd);
  if (at == std::string::npos || at < hostAt) return url;
  return url.substr(0, hostAt) + url.substr(at + 1);
}

std::string ZoneIdentifierText(const std::string& hostUrl, const std::string& referrerUrl) {
  std::string text = "[ZoneTransfer]\r\nZoneId=3\r\n";
  if (!referrerUrl.empty()) text += "ReferrerUrl=" + WithoutCredentials(referrerUrl) + "\r\n";
  return text + "HostUrl=" + WithoutCredentials(hostUrl) + "\r\n";
}
