// The version check's reply: whether a newer client exists and where its updater is.
#pragma once

#include <string>
#include <vector>

struct UpdateFile {
  std::string name;
  std::string url;
  std::string crc32;  // hexadecimal text as the server wrote it
};

struct VersionReply {
  std::string status;   // "SUCCESS" when the server has an answer
  int version = 0;      // the newest version number
  std::string baseurl;  // prefix of the files' addresses
  std::vector<UpdateFile> files;
};

// False when the text is not JSON. Text members take a number or boolean as its JSON text.
bool ParseVersionReply(const char* reply, int length, VersionReply* out);

// The first file named exactly "AutoUpdater.exe" or "autoupdater.exe", or null.
const UpdateFile* FindUpdater(const VersionReply& reply);

// The updater's address: baseurl without one trailing "/", then the file's url.
std::string UpdaterAddress(const VersionReply& reply, const UpdateFile& file);

// The expected CRC-32 from its text as strtoul reads hexadecimal (white space, sign and "0x"
// accepted, stops at the first other character, no digits give 0), low 32 bits.
unsigned ExpectedCrc(const std::string& text);

// The updater is code the client runs, so it comes over https only (or http too when the
// deployment allows it): an absolute address must begin with the scheme; a relative one is
// resolved against the base URL, which must.
bool IsAllowedUpdaterAddress(const std::string& address, const std::string& baseUrl,
                             bool allowHttp);
