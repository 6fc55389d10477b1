// envelope: the client's envelopes on the command line, for support staff who decode captured
// traffic and for checking the client against other implementations.
//
//   envelope request --flags F --nonce N --key PUB.pem [--base-url URL] [--capacity C] PATH
//       prints the request URL that BuildRequestUrl makes (relative to the base URL)
//   envelope response --nonce N --key PUB.pem
//       reads a reply body on standard input and writes the reply bytes exactly
//   envelope call --base-url URL --key PUB.pem --flags F [--no-reply] [--cacert FILE] PATH
//       performs CallServer and writes the reply; its diagnostic goes to standard error
//
// Exit code: 0 success, 1 the operation failed as the protocol defines failure, 2 bad usage.
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "call_server.h"
#include "http_transport.h"
#include "request_envelope.h"
#include "response_envelope.h"
#include "server_context.h"
#include "stdout_redirect.h"
#include "tool_version.h"

namespace {

constexpr int kSuccess = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage(const char* problem) {
  fprintf(stderr,
          "envelope: %s\n"
          "usage: envelope request --flags F --nonce N --key PUB.pem [--base-url URL]\n"
          "                        [--capacity C] PATH_AND_QUERY\n"
          "       envelope response --nonce N --key PUB.pem < body\n"
          "       envelope call --base-url URL --key PUB.pem --flags F [--no-reply]\n"
          "                     [--cacert FILE] PATH_AND_QUERY\n",
          problem);
  return kUsage;
}

bool ReadStream(FILE* stream, std::string* text) {
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, stream)) > 0;) text->append(buffer, n);
  return !ferror(stream);
}

bool ReadFileText(const std::string& path, std::string* text) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  const bool ok = ReadStream(file, text);
  fclose(file);
  return ok;
}

bool ParseNumber(const std::string& text, long long low, long long high, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = strtoll(text.c_str(), &end, 0);
  return *end == '\0' && *value >= low && *value <= high;
}

struct Arguments {
  std::string command;
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;
  bool Has(const char* name) const { return options.count(name) > 0; }
  std::string Get(const char* name) const { return Has(name) ? options.at(name) : ""; }
};

bool Parse(int argc, char** argv, Arguments* out) {
  if (argc < 2) return false;
  out->command = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--no-reply") {
      out->options[word.substr(2)] = "1";
    } else if (word.rfind("--", 0) == 0) {
      if (i + 1 >= argc) return false;
      out->options[word.substr(2)] = argv[++i];
    } else {
      out->positional.push_back(word);
    }
  }
  return true;
}

// Reads the key into the protocol's server context; false when it cannot be read or is too
// long for the field.
bool LoadKey(const std::string& path) {
  std::string key;
  ServerContext& server = ProtocolServerContext();
  if (!ReadFileText(path, &key) || key.size() >= sizeof server.ServerKeyText) return false;
  memset(server.ServerKeyText, 0, sizeof server.ServerKeyText);
  memcpy(server.ServerKeyText, key.data(), key.size());
  return true;
}

int Request(const Arguments& args) {
  long long flags = 0;
  long long capacity = kRequestUrlSize;
  if (!args.Has("nonce") || !args.Has("key") || args.positional.size() != 1 ||
      !ParseNumber(args.Get("flags"), 0, 0xFFFFFFFFLL, &flags) ||
      (args.Has("capacity") && !ParseNumber(args.Get("capacity"), 0, 1 << 20, &capacity))) {
    return Usage("request needs --flags, --nonce, --key and one path");
  }
  const std::string baseUrl = args.Get("base-url");
  ServerContext& server = ProtocolServerContext();
  if (baseUrl.size() >= sizeof server.BaseUrl) return Usage("--base-url is too long");
  if (!LoadKey(args.Get("key"))) return Usage("the key file cannot be read");
  strcpy(server.BaseUrl, baseUrl.c_str());
  std::vector<char> url(static_cast<size_t>(capacity) + 1, '\0');
  if (!BuildRequestUrl(static_cast<unsigned>(flags), args.Get("nonce").c_str(),
                       args.positional[0].c_str(), url.data(), static_cast<int>(capacity))) {
    return kFailed;
  }
  printf("%s\n", url.data());
  return kSuccess;
}

int Response(const Arguments& args) {
  if (!args.Has("nonce") || !args.Has("key") || !args.positional.empty()) {
    return Usage("response needs --nonce and --key, and the body on standard input");
  }
  if (!LoadKey(args.Get("key"))) return Usage("the key file cannot be read");
  std::string body;
  if (!ReadStream(stdin, &body)) return Usage("standard input cannot be read");
  char* reply = nullptr;
  int length = 0;
  if (!DecodeResponse(args.Get("nonce").c_str(), body.c_str(), &reply, &length)) return kFailed;
  fwrite(reply, 1, length, stdout);
  free(reply);
  return kSuccess;
}

int Call(const Arguments& args) {
  long long flags = 0;
  if (!args.Has("base-url") || !args.Has("key") || args.positional.size() != 1 ||
      !ParseNumber(args.Get("flags"), 0, 0xFFFFFFFFLL, &flags)) {
    return Usage("call needs --base-url, --key, --flags and one path");
  }
  if (!LoadKey(args.Get("key"))) return Usage("the key file cannot be read");
  if (args.Has("cacert")) SetHttpCaFile(args.Get("cacert").c_str());
  if (SetServerBaseUrl(args.Get("base-url").c_str()) != 0) return kFailed;

  char* reply = nullptr;
  int length = 0;
  const bool wantReply = !args.Has("no-reply");
  int result = 0;
  {
    // CallServer writes its diagnostic to standard output; keep that free for the reply.
    const StdoutRedirect redirect(stderr);
    result = CallServer(static_cast<unsigned>(flags), args.positional[0].c_str(),
                        wantReply ? &reply : nullptr, &length);
  }
  if (!result) return kFailed;
  if (wantReply) {
    fwrite(reply, 1, length, stdout);
    free(reply);
  }
  return kSuccess;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (PrintVersionIfAsked(argc, argv, "envelope")) return 0;
  Arguments args;
  if (!Parse(argc, argv, &args)) return Usage("missing command or option value");
  if (args.command == "request") return Request(args);
  if (args.command == "response") return Response(args);
  if (args.command == "call") return Call(args);
  return Usage("unknown command");
}
