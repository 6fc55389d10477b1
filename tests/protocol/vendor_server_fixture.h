// Talking to the vendor servers that tests/harness/run_all.sh starts: their addresses come in
// KORVESSA_TEST_SERVER and KORVESSA_TEST_UNTRUSTED_SERVER.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "http_transport.h"
#include "protocol_fixture.h"

inline std::string EnvironmentValue(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

// Writes bytes to DIR/relative in the server's data folder (KORVESSA_TEST_DATA_DIR), where the
// doc and plain knobs find documents; false when it cannot.
inline bool WriteVendorData(const std::string& relative, const std::string& bytes) {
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

class VendorServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = EnvironmentValue("KORVESSA_TEST_SERVER");
    untrusted_ = EnvironmentValue("KORVESSA_TEST_UNTRUSTED_SERVER");
    ASSERT_FALSE(server_.empty() || untrusted_.empty())
        << "run under tests/harness/run_all.sh, which starts the vendor servers";
#ifndef _WIN32
    // Windows programs trust the test CA through the prefix's certificate store.
    SetHttpCaFile(EnvironmentValue("KORVESSA_TEST_CA_FILE").c_str());
#endif
    // Unique across the processes and tiers that share one server's log.
    tag_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           std::to_string(std::random_device()());
  }

  // The base URL of the trusted server with these knobs, e.g. "status=500" (a tag is added).
  std::string Base(const std::string& knobs = "") const {
    return server_ + "k/tag=" + tag_ + (knobs.empty() ? "" : "," + knobs) + "/";
  }

  void UseBase(const std::string& knobs = "") {
    UseDevelopmentServer(Base(knobs).c_str());
    ASSERT_EQ(SetServerBaseUrl(Base(knobs).c_str()), 0);
  }

  // What the server logged for this test's tag, oldest first.
  Json::Value Logged() const {
    char* body = nullptr;
    int length = 0;
    Json::Value entries(Json::arrayValue);
    if (!HttpGet((server_ + "_log?tag=" + tag_).c_str(), &body, &length)) {
      ADD_FAILURE() << "the request log could not be read";
      return entries;
    }
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(body, body + length, &entries, &errors);
    free(body);
    return entries;
  }

  std::string server_;
  std::string untrusted_;
  std::string tag_;
};
