// The one call through which every service talks to the vendor server.
#pragma once

// Makes a nonce, builds the request envelope for pathAndQuery (relative to the base URL) with
// flags, GETs it and, when reply is given, verifies and unwraps the answer into *reply (from
// malloc, release with free) and *replyLength. Without reply, success means only that the
// server answered with status 200. Prints the raw body to standard output.
// Returns 1 on success, 0 when the URL cannot be built, the GET fails, the reply does not
// verify (a plain failure report never does), or its top-level "status" is "FAILED"; on 0
// *reply and *replyLength are untouched.
int CallServer(unsigned flags, const char* pathAndQuery, char** reply, int* replyLength);
