// What the protocol reads of the client's state: the vendor server's base URL and public key.
// Both are written on the main thread at start-up, before any worker thread exists, and only
// read afterwards.
#pragma once

struct ServerContext {
  char BaseUrl[256];        // https address ending in "/", at most 255 characters
  char ServerKeyText[512];  // PEM text of the server's RSA public key
};

// The context every protocol operation reads: the one bound with BindServerContext, or until
// then one of the protocol's own, zero-filled.
ServerContext& ProtocolServerContext();

// Makes context the one the protocol reads. The client's process-wide context binds itself
// while it is built; tools and tests may bind their own.
void BindServerContext(ServerContext* context);
