// The workers against the test vendor server: reply documents and files that a test writes
// into the server's data folder (KORVESSA_TEST_DATA_DIR) and asks for with the doc knob.
#pragma once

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
    return WriteVendorData(name + ".json", text);
  }
  // Writes DIR/files/<name>, served at files/<name>.
  bool WriteServedFile(const std::string& name, const std::string& bytes) const {
    return WriteVendorData("files/" + name, bytes);
  }
};
