#include "system_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <map>
#include <mutex>

#include "proxy_rules.h"
#include "utf8.h"

namespace {

using Clock = std::chrono::steady_clock;

// An answer of a script or of automatic detection: worth keeping for a while, since either may
// mean a download and a script run. A detection that found nothing is kept longer: on a
// network without one it costs its full timeout every time.
constexpr auto kAnswerLife = std::chrono::minutes(1);
constexpr auto kNothingFoundLife = std::chrono::minutes(5);
// The script download; a proxy setting is not worth a long wait.
constexpr int kScriptTimeoutMs = 10000;

// A string WinHTTP hands out, released with GlobalFree.
struct GlobalText {
  wchar_t* text = nullptr;
  GlobalText() = default;
  GlobalText(const GlobalText&) = delete;
  GlobalText& operator=(const GlobalText&) = delete;
  ~GlobalText() {
    if (text) GlobalFree(text);
  }
  std::string Utf8() const { return text ? Utf8FromWide(text) : std::string(); }
};

// One WinHTTP session for the process: WinHTTP keeps the script it downloaded per session.
// Never closed: the engine's DLL would otherwise close it from DllMain at unload, under the
// loader lock.
HINTERNET Session() {
  static const HINTERNET session = [] {
    HINTERNET opened = WinHttpOpen(L"Korvessa", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0);
    if (opened) {
      WinHttpSetTimeouts(opened, kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs,
                         kScriptTimeoutMs);
    }
    return opened;
  }();
  return session;
}

struct Remembered {
  bool found = false;  // false: the automatic settings gave no answer
  std::string proxy;
  Clock::time_point until;
};

std::mutex g_cacheLock;
std::map<std::string, Remembered> g_cache;

bool Recall(const std::string& key, Remembered* answer) {
  std::lock_guard<std::mutex> lock(g_cacheLock);
  const auto it = g_cache.find(key);
  if (it == g_cache.end()) return false;
  if (it->second.until <= Clock::now()) {
    g_cache.erase(it);
    return false;
  }
  *answer = it->second;
  return true;
}

void Remember(const std::string& key, bool found, const std::string& proxy) {
  std::lock_guard<std::mutex> lock(g_cacheLock);
  g_cache[key] = {found, proxy, Clock::now() + (found ? kAnswerLife : kNothingFoundLife)};
}

// The automatic settings' answer for url; false when they give none (no script found, a script
// that does not download or run), and the manual settings apply instead, as in Windows.
bool AutomaticProxyFor(const std::string& url, const ProxyTarget& target, bool detect,
                       const std::string& script, std::string* proxy) {
  // The script decides per address; what it decides for one host and port holds for the next
  // transfer there. A setting changed in between makes another key.
  const std::string settings = (detect ? "detect " : "script ") + script;
  const std::string key =
      settings + " " + target.scheme + "://" + target.host + ":" + std::to_string(target.port);
  Remembered answer;
  if (Recall(settings, &answer) || Recall(key, &answer)) {
    *proxy = answer.proxy;
    return answer.found;
  }
  HINTERNET session = Session();
  if (!session) return false;
  const std::wstring wideUrl = WideFromUtf8(url);
  const std::wstring wideScript = WideFromUtf8(script);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  // A script is code of whoever the settings name (any program of the user can): it runs in
  // WinHTTP's own service, never inside this elevated process, where WinHTTP would otherwise
  // fall back to when the service does not answer.
  options.dwFlags = WINHTTP_AUTOPROXY_RUN_OUTPROCESS_ONLY;
  if (detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (!script.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = wideScript.c_str();
  }
  // No credentials of the user's go to whoever serves the script.
  options.fAutoLogonIfChallenged = FALSE;
  WINHTTP_PROXY_INFO info{};
  const BOOL ok = WinHttpGetProxyForUrl(session, wideUrl.c_str(), &options, &info);
  GlobalText listed, bypass;
  listed.text = info.lpszProxy;
  bypass.text = info.lpszProxyBypass;
  if (!ok) {
    // Nothing found for any address: remembered for all of them.
    Remember(settings, false, "");
    return false;
  }
  *proxy = "";
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY &&
      !BypassesProxy(bypass.Utf8(), target)) {
    *proxy = FirstListedProxy(listed.Utf8());
  }
  Remember(key, true, *proxy);
  return true;
}

}  // namespace

bool SystemProxyFor(const std::string& url, std::string* proxy) {
  *proxy = "";
  ProxyTarget target;
  // Not an address a proxy could carry: the transfer fails on its own.
  if (!ParseProxyTarget(url, &target)) return true;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return true;
  GlobalText script, manual, bypass;
  script.text = config.lpszAutoConfigUrl;
  manual.text = config.lpszProxy;
  bypass.text = config.lpszProxyBypass;
  const std::string scriptUrl = script.Utf8();
  if ((config.fAutoDetect || !scriptUrl.empty()) &&
      AutomaticProxyFor(ProxyLookupUrl(target), target, config.fAutoDetect != FALSE, scriptUrl,
                        proxy)) {
    return true;
  }
  *proxy = ManualProxyFor(manual.Utf8(), bypass.Utf8(), target);
  return true;
}
