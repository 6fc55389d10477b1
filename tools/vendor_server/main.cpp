// vendor_server: the local vendor server for development, tests and the demo.
//
//   vendor_server --make-demo DIR [--large]
//   vendor_server --data DIR --cert PEM --key PEM --vendor-key PEM [--port N] [--port-file F]
//                 [--log FILE] [--charset NAME]
//
// --port 0 (the default) takes a free port and writes it to --port-file. The server stops on
// SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "demo_data.h"
#include "file_text.h"
#include "tool_version.h"
#include "vendor_server.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: vendor_server --make-demo DIR [--large]\n"
          "       vendor_server --data DIR --cert PEM --key PEM --vendor-key PEM [--port N]\n"
          "                     [--port-file F] [--log FILE] [--charset NAME]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintVersionIfAsked(argc, argv, "vendor_server")) return 0;
  std::map<std::string, std::string> options;
  bool large = false;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--large") {
      large = true;
    } else if (name.rfind("--", 0) == 0 && i + 1 < argc) {
      options[name.substr(2)] = argv[++i];
    } else {
      return Usage();
    }
  }

  if (options.count("make-demo")) {
    std::string error;
    if (!WriteDemoData(options["make-demo"], large, &error)) {
      fprintf(stderr, "vendor_server: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  for (const char* required : {"data", "cert", "key", "vendor-key"}) {
    if (!options.count(required)) return Usage();
  }

  VendorServerOptions settings;
  settings.certificate = options["cert"];
  settings.privateKey = options["key"];
  settings.dataDir = options["data"];
  settings.logPath = options["log"];
  settings.charset = options.count("charset") ? options["charset"] : "GBK";
  if (!ReadFileText(options["vendor-key"], &settings.vendorKey)) {
    fprintf(stderr, "vendor_server: cannot read %s\n", options["vendor-key"].c_str());
    return 1;
  }

  // Signals are taken by one thread that stops the server; the others never see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  VendorServer server(settings);
  const int port = server.Bind(options.count("port") ? atoi(options["port"].c_str()) : 0);
  if (port <= 0) {
    fprintf(stderr, "vendor_server: cannot listen (certificate, key or port)\n");
    return 1;
  }
  if (options.count("port-file")) {
    const std::string file = options["port-file"];
    std::ofstream(file + ".tmp") << port << '\n';
    rename((file + ".tmp").c_str(), file.c_str());
  }
  printf("vendor_server: https://127.0.0.1:%d/ serving %s\n", port, settings.dataDir.c_str());
  fflush(stdout);

  std::thread stopper([&server, &stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
  });
  server.Run();
  // Run can also end on its own (a listen failure); wake the stopper so it can be joined.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return 0;
}
