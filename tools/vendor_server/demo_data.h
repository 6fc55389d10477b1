// The demo catalogue and its packages, made on the spot so that no large file is committed.
//
// DIR/gameInfoData.json   the catalogue reply ("{base}" stands for the server's address)
// DIR/queryversion.json   the version reply: the current version, nothing to update
// DIR/files/...           the packages: deterministic bytes, so a download can be checked
#pragma once

#include <string>

// Writes what is missing or of the wrong size. withLarge adds the few hundred MB package the
// demo shows; tests leave it out. False, with a reason, when a file cannot be written.
bool WriteDemoData(const std::string& dir, bool withLarge, std::string* error);
