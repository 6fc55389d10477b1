#include "vendor_server.h"

#include <httplib.h>
#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "byte_range.h"
#include "client_gone.h"
#include "file_text.h"
#include "knobs.h"
#include "request_log.h"
#include "served_file.h"
#include "server_envelope.h"
#include "text_replace.h"

namespace {

constexpr size_t kChunk = 64 * 1024;

// The reply documents are written in UTF-8; the client reads them in its ANSI code page.
bool Transcode(const std::string& text, const std::string& charset, std::string* out) {
  if (charset.empty() || charset == "UTF-8") {
    *out = text;
    return true;
  }
  iconv_t converter = iconv_open(charset.c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::string input = text;
  std::string output(text.size() * 2 + 16, '\0');
  char* in = input.data();
  size_t inLeft = input.size();
  char* outAt = output.data();
  size_t outLeft = output.size();
  const size_t result = iconv(converter, &in, &inLeft, &outAt, &outLeft);
  iconv_close(converter);
  if (result == static_cast<size_t>(-1)) return false;
  output.resize(output.size() - outLeft);
  *out = output;
  return true;
}

bool IsPlainName(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return isalnum(c) || c == '.' || c == '_' || c == '-';
  });
}

const char* ServiceDocument(const std::string& path) {
  // The client appends service paths to a base URL ending in "/": the two that begin with "/"
  // arrive with a double slash, and that is what is accepted.
  if (path == "/common/gameInfoData") return "gameInfoData";
  if (path == "//client/queryversion") return "queryversion";
  if (path == "//client/reportlog") return "";
  return nullptr;
}

}  // namespace

struct VendorServer::Impl {
  VendorServerOptions options;
  httplib::SSLServer server;
  RequestLog log;
  std::string base;
  std::mutex countsLock;
  std::map<std::string, int> requestsPerTag;     // for failfirst
  std::map<std::string, int> responsesPerTag;    // file responses, numbered for the knobs
  std::map<std::string, int> connectionsPerTag;  // file responses being sent, for conns
  // When the shared line of a tag is free again, for linkrate.
  std::map<std::string, std::chrono::steady_clock::time_point> lineFreeAt;

  explicit Impl(const VendorServerOptions& opts)
      : options(opts),
        server(opts.certificate.c_str(), opts.privateKey.c_str()),
        log(opts.logPath) {
    // A thread serves one connection for as long as the client keeps it open. A mirror serves
    // many clients, some of them slow or silent on purpose, and the tests' downloads keep
    // several connections each: the library's default of eight threads would make new
    // connections wait for a free one, which is no behaviour of a real server.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  }

  void Handle(const httplib::Request& request, httplib::Response& response) {
    if (request.path == "/_log") {
      response.set_content(log.Tagged(request.get_param_value("tag")), "application/json");
      return;
    }
    // cpp-httplib would apply the Range header itself after this handler, to any body: a
    // knob's error text came out as a 416, or as a 500 carrying a Content-Range of its own,
    // while the log named the status asked for. The server answers ranges on its own, in
    // ServeFile, where the knobs can get them wrong on purpose.
    const_cast<httplib::Request&>(request).ranges.clear();
    Json::Value entry;
    entry["method"] = request.method;
    entry["path"] = request.path;
    if (request.has_header("Range")) entry["range"] = request.get_header_value("Range");
    if (request.has_header("Accept-Encoding")) {
      entry["acceptEncoding"] = request.get_header_value("Accept-Encoding");
    }

    Knobs knobs;
    std::string rest;
    std::string error;
    if (!ParseKnobPath(request.path, &knobs, &rest, &error)) {
      Finish(response, entry, 400, error);
      return;
    }
    entry["tag"] = knobs.tag;
    if (knobs.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(knobs.delayMs));
    if (knobs.failFirst > 0 && CountRequest(knobs.tag) <= knobs.failFirst) {
      response.set_content("failing on purpose", "text/plain");
      Finish(response, entry, 500, "");
      return;
    }
    if (knobs.status) {
      if (knobs.status == 301 || knobs.status == 302) response.set_header("Location", "/");
      response.set_content("status " + std::to_string(knobs.status), "text/plain");
      Finish(response, entry, knobs.status, "");
      return;
    }
    if (knobs.emptyBody && !ServiceDocument(rest)) {
      Finish(response, entry, 200, "");
      return;
    }
    if (const char* document = ServiceDocument(rest)) {
      ServeService(request, response, knobs, document, entry);
    } else if (rest.rfind("/files/", 0) == 0 && IsPlainName(rest.substr(7))) {
      ServeFile(request, response, knobs, rest.substr(7), entry);
    } else {
      Finish(response, entry, 404, "no such path");
    }
  }

  void ServeService(const httplib::Request& request, httplib::Response& response,
                    const Knobs& knobs, const std::string& document, Json::Value& entry) {
    entry["service"] = document.empty() ? "reportlog" : document;
    DecodedRequest decoded;
    std::string error;
    if (!request.has_param("v_")) {
      Finish(response, entry, 400, "no v_ parameter");
      return;
    }
    if (!DecodeRequestEnvelope(request.get_param_value("v_"), options.vendorKey, &decoded,
                               &error)) {
      Finish(response, entry, 400, error);
      return;
    }
    entry["flags"] = decoded.flags;
    entry["query"] = decoded.query;
    entry["nonce"] = decoded.nonce;
    if (document.empty() || knobs.emptyBody) {
      Finish(response, entry, 200, "");
      return;
    }
    if (knobs.plainFailure) {
      response.set_content(R"({"status":"FAILED","msg":"refused by the test server"})",
                           "application/json");
      Finish(response, entry, 200, "");
      return;
    }
    std::string text;
    if (!knobs.plainDocument.empty()) {
      if (!ReadFileText(options.dataDir + "/" + knobs.plainDocument + ".json", &text)) {
        Finish(response, entry, 500, "reply document " + knobs.plainDocument + " missing");
        return;
      }
      response.set_content(text, "text/plain");
      Finish(response, entry, 200, "");
      return;
    }
    std::string converted;
    const std::string name = knobs.document.empty() ? document : knobs.document;
    if (!ReadFileText(options.dataDir + "/" + name + ".json", &text) ||
        !Transcode(ReplaceAll(text, "{base}", base), options.charset, &converted)) {
      Finish(response, entry, 500, "reply document " + name + " missing or not convertible");
      return;
    }
    const std::string nonce = knobs.wrongNonce ? decoded.nonce + "9" : decoded.nonce;
    response.set_content(EncodeResponseEnvelope(knobs.replyFlags, nonce, converted,
                                                options.vendorKey, knobs.badChecksum),
                         "text/plain");
    Finish(response, entry, 200, "");
  }

  void ServeFile(const httplib::Request& request, httplib::Response& response, const Knobs& knobs,
                 const std::string& name, Json::Value& entry) {
    ServedFile file;
    file.path = options.dataDir + "/files/" + name;
    file.name = name;
    struct stat info {};
    if (stat(file.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      Finish(response, entry, 404, "no such file");
      return;
    }
    file.diskSize = info.st_size;
    file.modified = info.st_mtime;
    if (knobs.toHttp) {
      response.set_header("Location", "http" + base.substr(5, base.size() - 6) + request.path);
      Finish(response, entry, 302, "");
      return;
    }
    if (knobs.plain416 && !request.has_header("Range")) {
      Finish(response, entry, 416, "");
      return;
    }
    // Held from here until the body has been sent (or the connection dropped).
    std::shared_ptr<void> connection;
    if (knobs.connections > 0) {
      connection = TakeConnection(knobs.tag, knobs.connections);
      if (!connection) {
        response.set_content("too many connections", "text/plain");
        Finish(response, entry, 503, "");
        return;
      }
    }
    const int number = CountResponse(knobs.tag);
    ShapeServedFile(knobs, number, &file, entry);
    const long long size = ServedSize(file);
    const ByteRange range = knobs.ignoreRange
                                ? ByteRange{ByteRange::Whole, 0, size}
                                : ResolveByteRange(request.get_header_value("Range"), size);
    // A mirror behind a load balancer names the same bytes differently on every answer.
    if (!knobs.noValidators) SetValidators(file, knobs.changingValidators ? number : 0, response);
    if (!knobs.ignoreRange) response.set_header("Accept-Ranges", "bytes");
    if (range.kind == ByteRange::Unsatisfiable) {
      if (!knobs.no416Range) {
        response.set_header(
            "Content-Range",
            "bytes */" + std::to_string(knobs.total416 >= 0 ? knobs.total416 : size));
      }
      Finish(response, entry, 416, "");
      return;
    }
    if (range.kind == ByteRange::Part) {
      response.set_header("Content-Range", "bytes " + std::to_string(range.offset) + "-" +
                                               std::to_string(range.offset + range.length - 1) +
                                               "/" + std::to_string(size));
    }
    if (knobs.gzip) response.set_header("Content-Encoding", "gzip");
    SetBody(request, knobs, number, file, range, connection, response);
    Finish(response, entry, range.kind == ByteRange::Part ? 206 : 200, "");
  }

  // What the CDN knobs make of the file on disk for the tag's response number.
  static void ShapeServedFile(const Knobs& knobs, int number, ServedFile* file,
                              Json::Value& entry) {
    if (knobs.nodes != Knobs::Nodes::One) {
      file->node = (number - 1) % 2;
      entry["node"] = file->node;
    }
    file->grow = knobs.grow;
    // The replaced file and the other node's file are both the plain one XORed, so a replaced
    // file on a node that differs serves the plain bytes again.
    file->xored = knobs.variant != (knobs.nodes == Knobs::Nodes::Differ && file->node == 1);
  }

  static void SetValidators(const ServedFile& file, int generation, httplib::Response& response) {
    std::string etag;
    std::string lastModified;
    ServedValidators(file, generation, &etag, &lastModified);
    response.set_header("ETag", etag);
    response.set_header("Last-Modified", lastModified);
  }

  // How the bytes of one file response go out.
  struct Pace {
    long long dropAfter = -1;
    long long rate = 0;
    bool burst = false;
    long long linkRate = 0;
    std::string tag;
    // When the body began: a rate is kept over the whole response, as a server's limit is, so
    // a piece late because the machine was busy does not slow the ones after it.
    std::shared_ptr<std::chrono::steady_clock::time_point> began =
        std::make_shared<std::chrono::steady_clock::time_point>();
  };

  void SetBody(const httplib::Request& request, const Knobs& knobs, int number,
               const ServedFile& file, const ByteRange& range,
               const std::shared_ptr<void>& connection, httplib::Response& response) {
    httplib::ContentProvider provide;
    if (knobs.silentEvery > 0 && number % knobs.silentEvery == 0) {
      provide = [address = request.remote_addr, port = request.remote_port,
                 localPort = request.local_port](size_t, size_t, httplib::DataSink& sink) {
        return WaitSilently(address, port, localPort, sink);
      };
    } else {
      Pace pace;
      pace.dropAfter = knobs.dropAfter;
      pace.rate = knobs.rate;
      pace.burst = knobs.burst;
      if (knobs.trickleEvery > 0 && number % knobs.trickleEvery == 0) {
        pace.rate = pace.rate > 0 ? std::min(pace.rate, knobs.trickleRate) : knobs.trickleRate;
      }
      pace.linkRate = knobs.linkRate;
      pace.tag = knobs.tag;
      const long long start = range.offset;
      provide = [this, file, start, pace](size_t offset, size_t length, httplib::DataSink& sink) {
        return SendPiece(file, start, pace, offset, length, sink);
      };
    }
    const size_t bodyLength = static_cast<size_t>(range.length);
    auto release = [connection](bool) {};
    if (knobs.noLength) {
      response.set_chunked_content_provider(
          "application/octet-stream",
          [provide, bodyLength](size_t offset, httplib::DataSink& sink) {
            if (offset >= bodyLength) {
              sink.done();
              return true;
            }
            return provide(offset, bodyLength - offset, sink);
          },
          release);
    } else {
      response.set_content_provider(bodyLength, "application/octet-stream", provide, release);
    }
  }

  // Sends the next piece of the body, which begins at start in the served file.
  bool SendPiece(const ServedFile& file, long long start, const Pace& pace, size_t offset,
                 size_t length, httplib::DataSink& sink) {
    // Paced in pieces of a hundredth of a second (a fiftieth on a shared line), about as
    // evenly as a network delivers.
    size_t piece = std::min(length, kChunk);
    if (pace.rate > 0) {
      piece = std::min(piece, static_cast<size_t>(std::max(1LL, pace.rate / 100)));
    }
    if (pace.linkRate > 0) {
      piece = std::min(piece, static_cast<size_t>(std::max(1LL, pace.linkRate / 50)));
      std::this_thread::sleep_until(TakeLine(pace.tag, piece, pace.linkRate));
    }
    if (pace.dropAfter >= 0) {
      if (static_cast<long long>(offset) >= pace.dropAfter) return false;
      piece = std::min(piece, static_cast<size_t>(pace.dropAfter - offset));
    }
    std::vector<char> buffer(piece);
    if (!ReadServedBytes(file, start + static_cast<long long>(offset), buffer.data(), piece)) {
      return false;
    }
    if (pace.rate > 0) {
      // A burst is the first second's worth counted as already paced.
      if (offset == 0) {
        *pace.began = std::chrono::steady_clock::now() -
                      (pace.burst ? std::chrono::seconds(1) : std::chrono::seconds(0));
      }
      const long long sent = static_cast<long long>(offset + piece);
      std::this_thread::sleep_until(*pace.began +
                                    std::chrono::microseconds(sent * 1000000 / pace.rate));
    }
    return sink.write(buffer.data(), piece);
  }

  // A provider that writes nothing is called again at once, so each call waits a while; false
  // once the client has gone ends the response and frees the server's thread (the sink alone
  // never notices, see client_gone.h).
  static bool WaitSilently(const std::string& address, int port, int localPort,
                           httplib::DataSink& sink) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return sink.is_writable() && !ClientHasLeft(address, port, localPort);
  }

  // Books the tag's shared line for length bytes; the piece may go out at the time returned.
  std::chrono::steady_clock::time_point TakeLine(const std::string& tag, size_t length,
                                                 long long rate) {
    std::lock_guard<std::mutex> lock(countsLock);
    auto& freeAt = lineFreeAt[tag];
    const auto now = std::chrono::steady_clock::now();
    const auto at = std::max(freeAt, now);
    freeAt = at + std::chrono::microseconds(static_cast<long long>(length) * 1000000 / rate);
    return freeAt;
  }

  int CountResponse(const std::string& tag) {
    std::lock_guard<std::mutex> lock(countsLock);
    return ++responsesPerTag[tag];
  }

  // A token held while a file response of the tag is being sent; nullptr when limit responses
  // are already under way.
  std::shared_ptr<void> TakeConnection(const std::string& tag, int limit) {
    std::lock_guard<std::mutex> lock(countsLock);
    int& open = connectionsPerTag[tag];
    if (open >= limit) return nullptr;
    ++open;
    return std::shared_ptr<void>(new int(0), [this, tag](void* token) {
      delete static_cast<int*>(token);
      std::lock_guard<std::mutex> released(countsLock);
      --connectionsPerTag[tag];
    });
  }

  int CountRequest(const std::string& tag) {
    std::lock_guard<std::mutex> lock(countsLock);
    return ++requestsPerTag[tag];
  }

  void Finish(httplib::Response& response, Json::Value& entry, int status,
              const std::string& error) {
    response.status = status;
    entry["status"] = status;
    if (!error.empty()) entry["error"] = error;
    log.Add(entry);
  }
};

VendorServer::VendorServer(const VendorServerOptions& options)
    : impl_(std::make_unique<Impl>(options)) {
  Impl* impl = impl_.get();
  impl->server.Get(R"(.*)", [impl](const httplib::Request& request, httplib::Response& response) {
    impl->Handle(request, response);
  });
}

VendorServer::~VendorServer() = default;

int VendorServer::Bind(int port) {
  if (!impl_->server.is_valid()) return -1;
  const int bound = port == 0 ? impl_->server.bind_to_any_port("127.0.0.1")
                              : (impl_->server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound > 0) impl_->base = "https://127.0.0.1:" + std::to_string(bound) + "/";
  return bound;
}

void VendorServer::Run() {
  impl_->server.listen_after_bind();
}

void VendorServer::Stop() {
  impl_->server.stop();
}
