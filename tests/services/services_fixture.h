// The workers against the test vendor server: reply documents and files that a test writes
// into the server's data folder (KORVESSA_TEST_DATA_DIR) and asks for with the doc knob.
#pragma once

#include <cstdio>
#include <string>

#include "vendor_server_fixture.h"

class ServicesTest : public VendorServerTest {
 protected:
  // A name unique to this test for a document or file of the data folder.
  std::string Unique(const std::string& name) const {
    std::string safe = tag_;
    for (char& c : safe) c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return safe + "_" + name;
  }

  // Writes DIR/<name>.json; the server replies with it for the knob doc=<name>.
  bool WriteDocument(const std::string& name, const std::string& text) const {
    return WriteData(name + ".json", text);
  }
  // Writes DIR/files/<name>, served at files/<name>.
  bool WriteServedFile(const std::string& name, const std::string& bytes) const {
    return WriteData("files/" + name, bytes);
  }

 private:
  bool WriteData(const std::string& relative, const std::string& bytes) const {
    std::string folder = EnvironmentValue("KORVESSA_TEST_DATA_DIR");
    if (folder.empty()) return false;
#ifdef _WIN32
    folder = "Z:" + folder;  // the host's files as a Windows program sees them
#endif
    FILE* file = fopen((folder + "/" + relative).c_str(), "wb");
    if (!file) return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
  }
};
