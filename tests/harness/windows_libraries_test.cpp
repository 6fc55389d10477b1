// The Windows libraries built from Debian's sources are real, linked in, and configured as the
// client needs them: an elevated client takes nothing from the environment through them.
#include <windows.h>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/opensslv.h>
#include <openssl/x509.h>
#include <pugixml.hpp>

#include <memory>
#include <sstream>
#include <string>

#include "openssl_configuration.h"
#include "temp_folder.h"

namespace {

// Sets a variable of this process for the C runtime and for Windows alike, and clears it again.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    _putenv_s(name, value.c_str());
    SetEnvironmentVariableA(name, value.c_str());
  }
  ~ScopedVariable() {
    _putenv_s(name_, "");
    SetEnvironmentVariableA(name_, nullptr);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
};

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

// Every folder OpenSSL would look into by itself (its configuration file, the certificates, the
// modules) is a name no Windows file can have, so no user can make one of them where the client
// runs; built in, it would be a path of the build machine, which names a folder under the root
// of the current drive.
TEST(WindowsLibraries, OpenSslsOwnFoldersCannotBeMade) {
  char* configuration = CONF_get1_default_config_file();
  ASSERT_NE(configuration, nullptr);
  const std::string folders[] = {configuration,
                                 OPENSSL_info(OPENSSL_INFO_CONFIG_DIR),
                                 OPENSSL_info(OPENSSL_INFO_MODULES_DIR),
                                 OPENSSL_info(OPENSSL_INFO_ENGINES_DIR),
                                 X509_get_default_cert_file(),
                                 X509_get_default_cert_dir(),
                                 X509_get_default_cert_area()};
  OPENSSL_free(configuration);
  for (const std::string& folder : folders) {
    const std::wstring path = Widen(folder);
    EXPECT_FALSE(CreateDirectoryW(path.c_str(), nullptr)) << folder;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME)) << folder;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << folder;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
}

// Even a configuration that is read on purpose loads no library: OpenSSL is built unable to load
// shared objects.
TEST(WindowsLibraries, OpenSslLoadsNoLibraryAConfigurationNames) {
  TempFolder folder;
  const std::wstring planted = folder.File(L"provider.dll");
  ASSERT_TRUE(CopyFileW((ProgramFolder() + L"planted_dll.dll").c_str(), planted.c_str(), FALSE));
  ASSERT_TRUE(WriteFileBytes(folder.File(L"planted.cnf"), OpenSslConfigurationLoading(planted)));
  // The modules a configuration may name (providers among them), as OpenSSL's own start of a
  // configuration registers them.
  OPENSSL_load_builtin_modules();
  EXPECT_LE(CONF_modules_load_file(Narrow(folder.File(L"planted.cnf")).c_str(), nullptr, 0), 0);
  EXPECT_FALSE(FileExists(planted + L".loaded"));
  // The fixture itself does leave its mark when a library is loaded.
  const std::wstring control = folder.File(L"control.dll");
  ASSERT_TRUE(CopyFileW(planted.c_str(), control.c_str(), FALSE));
  HMODULE loaded = LoadLibraryW(control.c_str());
  ASSERT_NE(loaded, nullptr);
  FreeLibrary(loaded);
  EXPECT_TRUE(FileExists(control + L".loaded"));
}

size_t Discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

// libcurl opens no key log, whatever SSLKEYLOGFILE says: with the TLS secrets in it, a program of
// the user's could read and rewrite every reply the elevated client receives.
TEST(WindowsLibraries, CurlWritesNoKeyLog) {
  const char* server = getenv("KORVESSA_TEST_SERVER");
  ASSERT_NE(server, nullptr) << "run under tests/harness/run_all.sh";
  TempFolder folder;
  const std::wstring keys = folder.File(L"keys.log");
  ScopedVariable keyLog("SSLKEYLOGFILE", Narrow(keys));
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_WIN32), CURLE_OK);
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  curl_easy_setopt(easy, CURLOPT_URL, (std::string(server) + "files/classic_readme.txt").c_str());
  curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
  const CURLcode result = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  curl_global_cleanup();
  ASSERT_EQ(result, CURLE_OK) << curl_easy_strerror(result);
  EXPECT_EQ(status, 200);
  EXPECT_FALSE(FileExists(keys));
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
