#include "server_context.h"

namespace {

ServerContext* g_bound = nullptr;

ServerContext& OwnContext() {
  static ServerContext context{};
  return context;
}

}  // namespace

ServerContext& ProtocolServerContext() {
  return g_bound ? *g_bound : OwnContext();
}

void BindServerContext(ServerContext* context) {
  g_bound = context;
}
