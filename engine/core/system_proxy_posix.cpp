#include "system_proxy.h"

bool SystemProxyFor(const std::string&, std::string*) {
  return false;
}
