// The proxy rules of the Internet Options as text: which proxy a scheme takes and which hosts
// bypass it, including what a hostile registry value or script result could hold.
#include <gtest/gtest.h>

#include <string>

#include "proxy_rules.h"

namespace {

ProxyTarget Target(const std::string& url) {
  ProxyTarget target;
  EXPECT_TRUE(ParseProxyTarget(url, &target)) << url;
  return target;
}

TEST(ProxyRules, AddressesAreReadForTheRules) {
  // A proxy script hears of the scheme, host and port only: never a path, query or user.
  const struct {
    const char* url;
    const char* scheme;
    const char* host;
    int port;
    const char* lookup;
  } cases[] = {
      {"https://Files.Example.COM/a/b?c=d", "https", "files.example.com", 443,
       "https://files.example.com:443/"},
      {"http://example.com", "http", "example.com", 80, "http://example.com:80/"},
      {"HTTP://example.com:8080/x", "http", "example.com", 8080, "http://example.com:8080/"},
      {"https://user:secret@mirror.example:8443/f", "https", "mirror.example", 8443,
       "https://mirror.example:8443/"},
      {"https://[::1]:9000/f", "https", "::1", 9000, "https://[::1]:9000/"},
      {"https://[FE80::1]/f", "https", "fe80::1", 443, "https://[fe80::1]:443/"},
      {"https://intranet?x=a:b/c", "https", "intranet", 443, "https://intranet:443/"},
      {"https://vendor.example/client/reportlog?v_=ENVELOPE", "https", "vendor.example", 443,
       "https://vendor.example:443/"},
  };
  for (const auto& c : cases) {
    const ProxyTarget target = Target(c.url);
    EXPECT_EQ(target.scheme, c.scheme) << c.url;
    EXPECT_EQ(target.host, c.host) << c.url;
    EXPECT_EQ(target.port, c.port) << c.url;
    EXPECT_EQ(ProxyLookupUrl(target), c.lookup) << c.url;
  }
  for (const char* bad : {"ftp://example.com/", "example.com", "https://", "https://:443/",
                          "https://example.com:0/", "https://example.com:65536/",
                          "https://example.com:44x/", "https://::1/", "https://[::1/"}) {
    ProxyTarget target;
    EXPECT_FALSE(ParseProxyTarget(bad, &target)) << bad;
  }
}

TEST(ProxyRules, BypassList) {
  const struct {
    const char* list;
    const char* url;
    bool bypassed;
  } cases[] = {
      {"<local>", "https://intranet/x", true},
      {"<local>", "https://intranet:8443/x", true},
      {"<local>", "https://files.example.com/x", false},
      {"<local>", "https://10.0.0.1/x", false},
      {"<local>", "https://[::1]/x", false},
      {"<LOCAL>", "https://intranet/x", true},
      {"*.corp.example", "https://files.corp.example/", true},
      {"*.corp.example", "https://a.b.CORP.example/", true},
      {"*.corp.example", "https://corp.example/", false},
      {"*.corp.example", "https://files.corp.example.evil.test/", false},
      {"corp.example", "https://files.corp.example/", false},
      {"FILES.Corp.Example", "https://files.corp.example/", true},
      {"10.*", "http://10.1.2.3/", true},
      {"10.*", "http://110.1.2.3/", false},
      {"*", "http://anything.example/", true},
      {"*example*", "http://www.example.org/", true},
      {"a.example;b.example", "https://b.example/", true},
      {" a.example ;  b.example ", "https://b.example/", true},
      {"a.example b.example", "https://b.example/", true},
      {"a.example;;", "https://b.example/", false},
      {"", "https://b.example/", false},
      {"127.0.0.1", "https://127.0.0.1:8443/", true},
      {"127.0.0.1:8443", "https://127.0.0.1:8443/", true},
      {"127.0.0.1:8443", "https://127.0.0.1:9443/", false},
      {"127.0.0.1:*", "https://127.0.0.1:9443/", true},
      {"https://*.example", "https://files.example/", true},
      {"https://*.example", "http://files.example/", false},
      {"[::1]", "https://[::1]:8443/", true},
      {"[::1]:8443", "https://[::1]:8443/", true},
      {"::1", "https://[::1]/", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BypassesProxy(c.list, Target(c.url)), c.bypassed) << c.list << " / " << c.url;
  }
}

TEST(ProxyRules, ProxyPerScheme) {
  const struct {
    const char* list;
    const char* scheme;
    const char* proxy;
  } cases[] = {
      {"proxy.corp:3128", "https", "http://proxy.corp:3128"},
      {"proxy.corp:3128", "http", "http://proxy.corp:3128"},
      {" proxy.corp:3128 ", "https", "http://proxy.corp:3128"},
      {"http://proxy.corp:3128/", "https", "http://proxy.corp:3128"},
      {"socks5://proxy.corp:1080", "https", "socks5://proxy.corp:1080"},
      {"http=web.corp:80;https=secure.corp:443", "https", "http://secure.corp:443"},
      {"http=web.corp:80;https=secure.corp:443", "http", "http://web.corp:80"},
      {"HTTPS=secure.corp:443;HTTP=web.corp:80", "https", "http://secure.corp:443"},
      {"http=web.corp:80", "https", ""},
      {"http=web.corp:80;socks=socks.corp:1080", "https", "socks4://socks.corp:1080"},
      {"ftp=ftp.corp:21;https=secure.corp:8443;socks=s:1", "https", "http://secure.corp:8443"},
      {"[fd00::1]:3128", "https", "http://[fd00::1]:3128"},
      {"", "https", ""},
      {";", "https", ""},
      // Nothing but a host and port of a proxy scheme libcurl speaks gets through.
      {"user:secret@proxy.corp:3128", "https", ""},
      {"https=user@proxy.corp:3128", "https", ""},
      {"proxy.corp:3128/path", "https", ""},
      {"file:///etc/passwd", "https", ""},
      {"ftp://proxy.corp:21", "https", ""},
      {"proxy\x7f.corp:3128", "https", ""},
      {"https=", "https", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProxyForScheme(c.list, c.scheme), c.proxy) << c.list << " / " << c.scheme;
  }
}

TEST(ProxyRules, ManualSettingsApplyTheBypassListFirst) {
  const std::string proxies = "http=web.corp:80;https=secure.corp:443";
  EXPECT_EQ(ManualProxyFor(proxies, "<local>;*.corp", Target("https://files.example/")),
            "http://secure.corp:443");
  EXPECT_EQ(ManualProxyFor(proxies, "<local>;*.corp", Target("https://intranet/")), "");
  EXPECT_EQ(ManualProxyFor(proxies, "<local>;*.corp", Target("http://wiki.corp/")), "");
  EXPECT_EQ(ManualProxyFor("", "", Target("https://files.example/")), "");
}

TEST(ProxyRules, FirstProxyOfAnAutomaticAnswer) {
  const struct {
    const char* list;
    const char* proxy;
  } cases[] = {
      {"proxy.corp:3128", "http://proxy.corp:3128"},
      {"proxy.corp:3128; backup.corp:3128", "http://proxy.corp:3128"},
      {"PROXY proxy.corp:3128; DIRECT", "http://proxy.corp:3128"},
      {"HTTPS secure.corp:443", "https://secure.corp:443"},
      {"SOCKS5 socks.corp:1080", "socks5://socks.corp:1080"},
      {"SOCKS socks.corp:1080", "socks4://socks.corp:1080"},
      {"DIRECT", ""},
      {"direct; PROXY proxy.corp:3128", ""},
      {"", ""},
      {"PROXY", ""},
      {"PROXY user:pw@proxy.corp:3128", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstListedProxy(c.list), c.proxy) << c.list;
}

}  // namespace
