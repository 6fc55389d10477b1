#include "proxy_lookups.h"

#include <utility>

#include "system_proxy.h"

ProxyLookups::ProxyLookups(Answer answer)
    : answer_(std::move(answer)), questions_({"proxy lookups", WorkQueue::AtStop::kDrop}) {}

void ProxyLookups::Ask(size_t slot, uint64_t ticket, const std::string& url) {
  questions_.Post([this, slot, ticket, url] {
    std::string proxy;
    const bool known = SystemProxyFor(url, &proxy);
    answer_(slot, ticket, known, proxy);
  });
}

void ProxyLookups::Stop() {
  questions_.Stop();
}
