// The server calls and the engine behind a real proxy (tinyproxy, started by the harness), set
// the way Internet Options sets it: the proxy's own log shows which transfers went through it.
// Each test writes the user's proxy settings into the prefix's registry and puts back what was
// there, so the rest of the suite runs without a proxy; the program's tests run alone (SERIAL).
#include <winsock2.h>
#include <ws2tcpip.h>
//
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "call_server.h"
#include "download_engine.h"
#include "stdout_redirect.h"
#include "utf8.h"
#include "vendor_server_fixture.h"

namespace {

constexpr char kCataloguePath[] = "common/gameInfoData?versionId=1011&softId=150";
constexpr char kSmallFile[] = "patch_tool.exe";
constexpr long long kSmallSize = 12 * 1024 + 9;

constexpr wchar_t kInternetSettings[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr wchar_t kConnections[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// The flags of DefaultConnectionSettings, as Internet Options writes them.
constexpr uint32_t kDirect = 1;
constexpr uint32_t kManualProxy = 2;
constexpr uint32_t kScript = 4;
constexpr uint32_t kAutoDetect = 8;

std::u16string U16(const std::string& text) {
  return Utf16FromUtf8(text);
}

// A registry value as it was before a test, put back afterwards.
struct SavedValue {
  const wchar_t* key = nullptr;
  const wchar_t* name = nullptr;
  bool present = false;
  DWORD type = 0;
  std::vector<BYTE> data;
};

SavedValue Save(const wchar_t* key, const wchar_t* name) {
  SavedValue saved;
  saved.key = key;
  saved.name = name;
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, &saved.type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return saved;
  }
  saved.data.resize(size);
  saved.present = RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, &saved.type,
                               saved.data.data(), &size) == ERROR_SUCCESS;
  saved.data.resize(size);
  return saved;
}

bool SetValue(const wchar_t* key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  HKEY opened = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const bool set =
      RegSetValueExW(opened, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  RegCloseKey(opened);
  return set;
}

void Restore(const SavedValue& saved) {
  if (saved.present) {
    SetValue(saved.key, saved.name, saved.type, saved.data.data(),
             static_cast<DWORD>(saved.data.size()));
  } else {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, saved.key, saved.name);
  }
}

bool SetText(const wchar_t* name, const std::string& text) {
  const std::wstring wide = WideFromUtf8(text);
  return SetValue(kInternetSettings, name, REG_SZ, wide.c_str(),
                  static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

void AppendDword(std::vector<BYTE>* blob, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) blob->push_back(static_cast<BYTE>(value >> shift));
}

void AppendText(std::vector<BYTE>* blob, const std::string& text) {
  AppendDword(blob, static_cast<uint32_t>(text.size()));
  blob->insert(blob->end(), text.begin(), text.end());
}

// Internet Options' DefaultConnectionSettings: version, change counter, flags, then the proxy
// list, the bypass list and the script address, each as a length and its bytes, and the
// detection state (zeros) after them. Also the older separate values, which other readers take.
bool WriteProxySettings(uint32_t flags, const std::string& proxy, const std::string& bypass,
                        const std::string& script) {
  static uint32_t changes = 100;
  std::vector<BYTE> blob;
  AppendDword(&blob, 0x46);
  AppendDword(&blob, ++changes);
  AppendDword(&blob, flags);
  AppendText(&blob, proxy);
  AppendText(&blob, bypass);
  AppendText(&blob, script);
  blob.resize(blob.size() + 32, 0);
  const DWORD enable = (flags & kManualProxy) ? 1 : 0;
  return SetValue(kConnections, L"DefaultConnectionSettings", REG_BINARY, blob.data(),
                  static_cast<DWORD>(blob.size())) &&
         SetValue(kInternetSettings, L"ProxyEnable", REG_DWORD, &enable, sizeof enable) &&
         SetText(L"ProxyServer", proxy) && SetText(L"ProxyOverride", bypass) &&
         SetText(L"AutoConfigURL", script);
}

// A loopback port nothing listens on: a proxy that is gone.
int ClosedPort() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  closesocket(s);
  return ntohs(address.sin_port);
}

// A socket listening on a free loopback port, and that port (0 when it failed).
SOCKET ListenOnLoopback(int* port) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  *port = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  listen(listener, 16) == 0 &&
                  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0
              ? ntohs(address.sin_port)
              : 0;
  return listener;
}

// A server that takes connections and never answers: the system queues them on a listening
// socket nobody accepts from.
class SilentServer {
 public:
  SilentServer() : listener_(ListenOnLoopback(&port_)) {}
  ~SilentServer() { closesocket(listener_); }
  int Port() const { return port_; }

 private:
  int port_ = 0;
  SOCKET listener_;
};

// A proxy that answers every request, a CONNECT or a plain one, with 407 and closes.
class CredentialsProxy {
 public:
  CredentialsProxy() : listener_(ListenOnLoopback(&port_)) {
    if (port_ != 0) thread_ = std::thread([this] { Serve(); });
  }
  ~CredentialsProxy() {
    closesocket(listener_);  // ends accept
    if (thread_.joinable()) thread_.join();
  }
  int Port() const { return port_; }
  int Requests() const { return requests_; }

 private:
  void Serve() {
    for (;;) {
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
      }
      if (!request.empty()) ++requests_;
      const std::string answer =
          "HTTP/1.1 407 Proxy Authentication Required\r\n"
          "Proxy-Authenticate: Basic realm=\"corp\"\r\nContent-Length: 0\r\n"
          "Connection: close\r\n\r\n";
      send(client, answer.data(), static_cast<int>(answer.size()), 0);
      shutdown(client, SD_SEND);
      closesocket(client);
    }
  }

  int port_ = 0;
  SOCKET listener_;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

class SystemProxy : public VendorServerTest {
 protected:
  void SetUp() override {
    VendorServerTest::SetUp();
    proxy_ = EnvironmentValue("KORVESSA_TEST_PROXY");
    proxyLog_ = EnvironmentValue("KORVESSA_TEST_PROXY_LOG");
    ASSERT_FALSE(proxy_.empty() || proxyLog_.empty())
        << "run under tests/harness/run_all.sh, which starts the proxy";
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    for (const wchar_t* name :
         {L"ProxyEnable", L"ProxyServer", L"ProxyOverride", L"AutoConfigURL"}) {
      saved_.push_back(Save(kInternetSettings, name));
    }
    saved_.push_back(Save(kConnections, L"DefaultConnectionSettings"));
    folder_ = (std::filesystem::temp_directory_path() / ("proxy-test-" + tag_)).string();
    ASSERT_TRUE(std::filesystem::create_directories(folder_));
    UseBase();
  }
  void TearDown() override {
    engine_.reset();
    for (const SavedValue& saved : saved_) Restore(saved);
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
    WSACleanup();
  }

  int ServerPort(const std::string& server) const {
    return atoi(server.substr(server.rfind(':') + 1).c_str());
  }

  // The proxy log's lines from here on.
  void MarkProxyLog() { logMark_ = ProxyLogText().size(); }
  std::string ProxyLogText() const {
    std::ifstream in("Z:" + proxyLog_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // How many tunnels to port the proxy opened since the mark. The proxy logs a request as it
  // takes it, before it answers: once a transfer has ended, its line is there.
  int TunnelsSinceMark(int port) const {
    const std::string line = "CONNECT 127.0.0.1:" + std::to_string(port) + " ";
    const std::string text = ProxyLogText();
    int count = 0;
    for (size_t at = text.find(line, logMark_); at != std::string::npos;
         at = text.find(line, at + 1)) {
      ++count;
    }
    return count;
  }

  bool CatalogueCall() {
    char* reply = nullptr;
    int length = 0;
    FILE* printed = tmpfile();  // CallServer prints the raw body
    bool called = false;
    {
      const StdoutRedirect redirect(printed);
      called = CallServer(7, kCataloguePath, &reply, &length) != 0;
    }
    fclose(printed);
    if (!called) return false;
    const bool catalogue = std::string(reply, length).find("\"gameInfos\"") != std::string::npos;
    free(reply);
    return catalogue;
  }

  std::string FileUrl(const std::string& server = "") const {
    return (server.empty() ? server_ : server) + "k/tag=" + tag_ + "/files/" + kSmallFile;
  }

  // On an engine of its own: libcurl would otherwise carry on through a tunnel an earlier case
  // opened, and the proxy would log no new one.
  uint64_t StartDownload(const std::string& url, const std::string& name,
                         const std::string& callersProxy = "") {
    engine_ = std::make_unique<DownloadEngine>();
    engine_->SetRetryPolicy(2, 50, 5);
    engine_->SetProxy(callersProxy);
    const uint64_t task = engine_->CreateTask(TaskTarget{U16(url), U16(folder_), U16(name), true});
    EXPECT_NE(task, 0u);
    EXPECT_TRUE(engine_->StartTask(task));
    return task;
  }

  TaskProgress WaitForEnd(uint64_t task, int seconds = 30) {
    TaskProgress progress;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (engine_->Query(task, &progress) && std::chrono::steady_clock::now() < until) {
      if (progress.state == TASK_FINISHED || progress.state == TASK_FAILED) return progress;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the task is still in state " << progress.state;
    return progress;
  }

  // Downloads the small demo file as name; true when it arrived whole.
  bool Download(const std::string& name, const std::string& callersProxy = "") {
    const TaskProgress done = WaitForEnd(StartDownload(FileUrl(), name, callersProxy));
    EXPECT_EQ(done.state, TASK_FINISHED) << name << ": error " << done.error;
    return done.state == TASK_FINISHED &&
           std::filesystem::file_size(folder_ + "/" + name) == static_cast<uintmax_t>(kSmallSize);
  }

  std::string proxy_, proxyLog_, folder_;
  size_t logMark_ = 0;
  std::vector<SavedValue> saved_;
  std::unique_ptr<DownloadEngine> engine_;
};

// The catalogue call and a download both tunnel through the proxy, whichever way the proxy list
// names it; a host on the bypass list is reached directly.
TEST_F(SystemProxy, ManualProxyAndItsBypassList) {
  const int port = ServerPort(server_);
  const std::string dead = "127.0.0.1:" + std::to_string(ClosedPort());
  const struct {
    const char* what;
    std::string proxyList;
    std::string bypass;
    bool throughProxy;
  } cases[] = {
      {"one proxy", proxy_, "", true},
      {"per scheme", "http=" + dead + ";https=" + proxy_, "<local>;*.corp.example", true},
      {"bypassed by address", dead, "intranet;127.0.0.1", false},
      {"bypassed by wildcard", dead, "<local>;127.0.*", false},
      {"bypassed by port", dead, "127.0.0.1:" + std::to_string(port), false},
      {"no https entry", "http=" + dead, "", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteProxySettings(kDirect | kManualProxy, c.proxyList, c.bypass, ""));
    MarkProxyLog();
    EXPECT_TRUE(CatalogueCall());
    EXPECT_EQ(TunnelsSinceMark(port), c.throughProxy ? 1 : 0) << "the catalogue call";
    MarkProxyLog();
    EXPECT_TRUE(Download("file" + std::to_string(++n) + ".exe"));
    EXPECT_EQ(TunnelsSinceMark(port), c.throughProxy ? 1 : 0) << "the download";
  }
}

// The script decides, not the manual proxy beside it (a dead one here): through the proxy it
// names, or directly.
TEST_F(SystemProxy, AutomaticConfigurationScript) {
  const int port = ServerPort(server_);
  const std::string dead = "127.0.0.1:" + std::to_string(ClosedPort());
  const struct {
    const char* what;
    std::string answer;
    bool throughProxy;
  } cases[] = {
      {"proxy", "PROXY " + proxy_ + "; DIRECT", true},
      {"direct", "DIRECT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("proxy-") + c.what + "-" + tag_ + ".pac";
    ASSERT_TRUE(WriteVendorData("files/" + name,
                                "function FindProxyForURL(url, host) {\n  if (shExpMatch(host, "
                                "\"127.0.0.1\")) return \"" +
                                    c.answer + "\";\n  return \"DIRECT\";\n}\n"));
    // By name: Wine's WinHTTP checks the certificate's DNS names only, not its IP address.
    const std::string script = "https://localhost:" + std::to_string(port) + "/files/" + name;
    ASSERT_TRUE(WriteProxySettings(kDirect | kManualProxy | kScript, dead, "", script));
    MarkProxyLog();
    EXPECT_TRUE(CatalogueCall());
    EXPECT_EQ(TunnelsSinceMark(port), c.throughProxy ? 1 : 0) << "the catalogue call";
    MarkProxyLog();
    EXPECT_TRUE(Download(std::string(c.what) + ".exe"));
    EXPECT_EQ(TunnelsSinceMark(port), c.throughProxy ? 1 : 0) << "the download";
  }
}

// A proxy that wants credentials, or refuses the tunnel (tinyproxy allows CONNECT to the vendor
// servers' ports only), ends the download at once with the proxy's reason, and the server call
// fails; nothing is retried.
TEST_F(SystemProxy, AProxyThatRefusesEndsTheTransferAtOnce) {
  CredentialsProxy credentials;
  ASSERT_NE(credentials.Port(), 0);
  const struct {
    const char* what;
    std::string proxyList;
    std::string server;
  } cases[] = {
      {"asks for credentials", "127.0.0.1:" + std::to_string(credentials.Port()), server_},
      {"refuses the tunnel", proxy_, "https://127.0.0.1:" + std::to_string(ClosedPort()) + "/"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteProxySettings(kDirect | kManualProxy, c.proxyList, "", ""));
    UseDevelopmentServer((c.server + "k/tag=" + tag_ + "/").c_str());
    const int before = credentials.Requests();
    EXPECT_FALSE(CatalogueCall());
    const auto started = std::chrono::steady_clock::now();
    const TaskProgress done =
        WaitForEnd(StartDownload(FileUrl(c.server), "refused" + std::to_string(++n)));
    EXPECT_EQ(done.state, TASK_FAILED);
    EXPECT_EQ(done.error, TASK_ERROR_PROXY);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    if (c.server == server_) {
      EXPECT_EQ(credentials.Requests() - before, 2) << "one each, no retry";
    }
  }
  EXPECT_EQ(Logged().size(), 0u) << "the server saw none of it";
}

// The tunnel carries TLS from end to end: through the proxy, a server whose certificate the
// system does not trust is still refused, by the server call and the download alike.
TEST_F(SystemProxy, CertificatesAreStillCheckedThroughTheTunnel) {
  const int port = ServerPort(untrusted_);
  ASSERT_TRUE(WriteProxySettings(kDirect | kManualProxy, proxy_, "", ""));
  UseDevelopmentServer((untrusted_ + "k/tag=" + tag_ + "/").c_str());
  MarkProxyLog();
  EXPECT_FALSE(CatalogueCall());
  EXPECT_EQ(TunnelsSinceMark(port), 1) << "the catalogue call";
  MarkProxyLog();
  const TaskProgress done = WaitForEnd(StartDownload(FileUrl(untrusted_), "untrusted.exe"));
  EXPECT_EQ(done.state, TASK_FAILED);
  EXPECT_EQ(done.error, TASK_ERROR_NETWORK);
  EXPECT_GE(TunnelsSinceMark(port), 1) << "the download";
}

// A proxy that cannot be reached is the network being down for the engine: the download waits
// for it, keeps its state and fails nothing. A server call just fails.
TEST_F(SystemProxy, AProxyThatIsGoneIsWaitedOutAsTheNetwork) {
  ASSERT_TRUE(WriteProxySettings(kDirect | kManualProxy,
                                 "127.0.0.1:" + std::to_string(ClosedPort()), "", ""));
  EXPECT_FALSE(CatalogueCall());
  const uint64_t task = StartDownload(FileUrl(), "waiting.exe");
  TaskProgress progress;
  bool waited = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until && engine_->Query(task, &progress)) {
    ASSERT_TRUE(progress.state == TASK_QUEUED || progress.state == TASK_CONNECTING)
        << progress.state << ", error " << progress.error;
    waited |= progress.waitingForNetwork;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(waited);
  EXPECT_TRUE(progress.waitingForNetwork);
}

// A configuration script whose server takes the connection and never answers holds only the
// task that asked for it: a download already running goes on meanwhile, and a pause ends the
// wait at once.
TEST_F(SystemProxy, AScriptThatNeverComesHoldsNoOtherTask) {
  SilentServer script;
  ASSERT_NE(script.Port(), 0);
  ASSERT_TRUE(WriteProxySettings(kDirect, "", "", ""));
  engine_ = std::make_unique<DownloadEngine>();
  const std::string large = server_ + "k/tag=" + tag_ + ",rate=1000000/files/classic_maps.rar";
  const uint64_t running =
      engine_->CreateTask(TaskTarget{U16(large), U16(folder_), U16("running.rar"), true, 1});
  ASSERT_TRUE(engine_->StartTask(running));
  TaskProgress progress;
  while (engine_->Query(running, &progress) && progress.received == 0 &&
         progress.state != TASK_FAILED) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(progress.state, TASK_DOWNLOADING);

  ASSERT_TRUE(WriteProxySettings(kDirect | kScript, "", "",
                                 "http://127.0.0.1:" + std::to_string(script.Port()) + "/x.pac"));
  const uint64_t held =
      engine_->CreateTask(TaskTarget{U16(FileUrl()), U16(folder_), U16("held.exe"), true});
  ASSERT_TRUE(engine_->StartTask(held));
  int64_t before = progress.received;
  for (int second = 0; second < 3; ++second) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    TaskProgress waiting;
    ASSERT_TRUE(engine_->Query(held, &waiting));
    EXPECT_EQ(waiting.state, TASK_CONNECTING) << "the script never came";
    ASSERT_TRUE(engine_->Query(running, &progress));
    EXPECT_GT(progress.received, before) << "second " << second;
    before = progress.received;
  }
  ASSERT_TRUE(engine_->PauseTask(held));
  const auto paused = std::chrono::steady_clock::now();
  TaskProgress waiting;
  while (engine_->Query(held, &waiting) && waiting.state != TASK_PAUSED &&
         std::chrono::steady_clock::now() - paused < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(waiting.state, TASK_PAUSED);
  EXPECT_LT(std::chrono::steady_clock::now() - paused, std::chrono::seconds(2));
}

// A proxy the caller set wins over the system's settings (a proxy asking for credentials here).
TEST_F(SystemProxy, TheCallersProxyWins) {
  CredentialsProxy credentials;
  ASSERT_NE(credentials.Port(), 0);
  ASSERT_TRUE(WriteProxySettings(kDirect | kManualProxy,
                                 "127.0.0.1:" + std::to_string(credentials.Port()), "", ""));
  MarkProxyLog();
  EXPECT_TRUE(Download("callers.exe", "http://" + proxy_));
  EXPECT_EQ(TunnelsSinceMark(ServerPort(server_)), 1);
  EXPECT_EQ(credentials.Requests(), 0);
}

}  // namespace
