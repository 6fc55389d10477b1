// The Windows libraries built from Debian's sources are real, linked in, and configured as the
// client needs them.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <openssl/crypto.h>
#include <openssl/opensslv.h>
#include <pugixml.hpp>

#include <memory>
#include <sstream>
#include <string>

namespace {

TEST(WindowsLibraries, CurlSpeaksHttpsThroughOpenSslWithZlib) {
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_WIN32), CURLE_OK);
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->features & CURL_VERSION_SSL);
  EXPECT_TRUE(info->features & CURL_VERSION_LIBZ);
  EXPECT_EQ(std::string(info->ssl_version).rfind("OpenSSL/3.", 0), 0u) << info->ssl_version;
  bool http = false, https = false, file = false;
  for (const char* const* protocol = info->protocols; *protocol; ++protocol) {
    http |= std::string(*protocol) == "http";
    https |= std::string(*protocol) == "https";
    file |= std::string(*protocol) == "file";
  }
  EXPECT_TRUE(http && https);
  EXPECT_FALSE(file) << "the client never reads local files through curl";
  curl_global_cleanup();
}

TEST(WindowsLibraries, OpenSslIsVersionThree) {
  EXPECT_EQ(OPENSSL_VERSION_MAJOR, 3);
  EXPECT_EQ(std::string(OpenSSL_version(OPENSSL_VERSION)).rfind("OpenSSL 3.", 0), 0u);
}

TEST(WindowsLibraries, JsonCppParsesAndWritesUtf8) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const std::string text = R"({"gameInfos":[{"name":"\u5b89\u88c5","size":12}]})";
  Json::Value root;
  std::string errors;
  ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
  EXPECT_EQ(root["gameInfos"][0]["size"].asInt(), 12);
  Json::StreamWriterBuilder writer;
  writer["emitUTF8"] = true;
  EXPECT_NE(Json::writeString(writer, root).find("\xe5\xae\x89\xe8\xa3\x85"), std::string::npos);
}

TEST(WindowsLibraries, PugixmlReadsALayout) {
  pugi::xml_document document;
  ASSERT_TRUE(
      document.load_string(R"(<Window size="1000,800"><Button name="btn_install"/></Window>)"));
  EXPECT_STREQ(document.child("Window").child("Button").attribute("name").value(), "btn_install");
}

}  // namespace
