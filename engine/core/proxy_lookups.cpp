#include "proxy_lookups.h"

#include "system_proxy.h"

ProxyLookups::~ProxyLookups() {
  Stop();
}

void ProxyLookups::Ask(size_t slot, uint64_t ticket, const std::string& url) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    questions_.push_back({slot, ticket, url});
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  asked_.notify_one();
}

void ProxyLookups::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
    questions_.clear();
  }
  asked_.notify_one();
  thread_.join();
  ending_ = false;
}

void ProxyLookups::Run() {
  for (;;) {
    Question question;
    {
      std::unique_lock<std::mutex> hold(lock_);
      asked_.wait(hold, [this] { return ending_ || !questions_.empty(); });
      if (ending_) return;
      question = std::move(questions_.front());
      questions_.pop_front();
    }
    std::string proxy;
    const bool known = SystemProxyFor(question.url, &proxy);
    answer_(question.slot, question.ticket, known, proxy);
  }
}
