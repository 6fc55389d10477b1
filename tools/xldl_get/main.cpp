// xldl-get: one download through the engine's core, with a progress line.
//
//   xldl-get [--cacert FILE] [--rate BYTES_PER_SECOND] [--connections N] URL FOLDER NAME
//
// --connections is how many connections one file may use (default 5, as the client asks).
//
// Exits 0 only when FOLDER/NAME is complete; otherwise non-zero with a one-line reason. An
// interrupted run (Ctrl+C) keeps the partial data, so the same command resumes it. While the
// network is down it says so on the progress line and keeps waiting for it.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "download_engine.h"
#include "tool_version.h"
#include "utf8.h"

namespace {

std::atomic<bool> g_interrupted{false};

const char* Reason(int error) {
  switch (error) {
    case TASK_ERROR_BAD_URL:
      return "not an http or https address";
    case TASK_ERROR_BAD_NAME:
      return "not a plain file name, or the folder does not exist";
    case TASK_ERROR_HTTP_STATUS:
      return "the server refused the file";
    case TASK_ERROR_NETWORK:
      return "the connection to the server failed every time (certificate or handshake)";
    case TASK_ERROR_DISK_FULL:
      return "the file does not fit on the drive";
    case TASK_ERROR_WRITE:
      return "the folder or file cannot be written";
    case TASK_ERROR_SIZE_MISMATCH:
      return "the server sent another size than it announced";
    case TASK_ERROR_FILE_CHANGED:
      return "the file changed on the server on every attempt";
    case TASK_ERROR_INSECURE_REDIRECT:
      return "the https address redirected to plain http";
    case TASK_ERROR_TARGET_BUSY:
      return "another task is downloading the same file";
    case TASK_ERROR_TARGET_EXISTS:
      return "a file of that name is already in the folder; move it away and run again to finish";
    case TASK_ERROR_PROXY:
      return "the proxy server refused the connection or asked for credentials";
    case TASK_ERROR_CODED_BODY:
      return "the server sent the file compressed (Content-Encoding), not its own bytes";
    case TASK_ERROR_LINKED_FOLDER:
      return "the folder, or one above it, is a link that leads elsewhere; nothing was written";
    default:
      return "failed";
  }
}

int Usage() {
  fprintf(stderr,
          "usage: xldl-get [--cacert FILE] [--rate BYTES_PER_SECOND] [--connections N] URL "
          "FOLDER NAME\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintVersionIfAsked(argc, argv, "xldl-get")) return 0;
  DownloadEngine engine;
  std::string positional[3];
  int count = 0;
  int connections = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--cacert" && i + 1 < argc) {
      engine.SetCaFile(argv[++i]);
    } else if (word == "--connections" && i + 1 < argc) {
      connections = atoi(argv[++i]);
      if (connections < 1 || connections > 16) return Usage();
    } else if (word == "--rate" && i + 1 < argc) {
      engine.SetMaxBytesPerSecond(atoll(argv[++i]));
    } else if (count < 3 && word.rfind("--", 0) != 0) {
      positional[count++] = word;
    } else {
      return Usage();
    }
  }
  if (count != 3) return Usage();

  TaskTarget target{Utf16FromUtf8(positional[0]), Utf16FromUtf8(positional[1]),
                    Utf16FromUtf8(positional[2]), true, connections};
  const uint64_t task = engine.CreateTask(target);
  if (task == 0) {
    fprintf(stderr,
            "xldl-get: refused: the address must be http or https and the name a plain "
            "file name\n");
    return 1;
  }
  signal(SIGINT, [](int) { g_interrupted = true; });
  const auto started = std::chrono::steady_clock::now();
  engine.StartTask(task);
  TaskProgress progress;
  // How the connections changed, for tuning: each change of the count wanted or of the
  // most at once, with the seconds since the start.
  std::string changes;
  int lastConnections = -1;
  int lastMost = -1;
  // When the last byte arrived: what follows is the finish (the part made durable and renamed).
  std::chrono::steady_clock::time_point allReceived{};
  // Asked often so the end is noticed at once; the progress line changes five times a second.
  for (int round = 1;; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    engine.Query(task, &progress);
    if (progress.total > 0 && progress.received == progress.total &&
        allReceived == std::chrono::steady_clock::time_point{}) {
      allReceived = std::chrono::steady_clock::now();
    }
    if (progress.connections != lastConnections || progress.mostConnections != lastMost) {
      lastConnections = progress.connections;
      lastMost = progress.mostConnections;
      char step[48];
      snprintf(step, sizeof step, "%s%.2f %d/%d", changes.empty() ? "" : ", ",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
               lastConnections, lastMost);
      changes += step;
    }
    if (round % 10 == 0) {
      // Padded, so that the note's going leaves nothing of it behind on the line.
      const char* note = progress.waitingForNetwork ? "waiting for the network" : "";
      const double speed = static_cast<double>(progress.bytesPerSecond) / 1e6;
      if (progress.total > 0) {
        fprintf(
            stderr, "\r%6.1f%%  %lld of %lld bytes  %.1f MB/s  %-23s",
            100.0 * static_cast<double>(progress.received) / static_cast<double>(progress.total),
            static_cast<long long>(progress.received), static_cast<long long>(progress.total),
            speed, note);
      } else {
        fprintf(stderr, "\r%lld bytes  %.1f MB/s  %-23s", static_cast<long long>(progress.received),
                speed, note);
      }
    }
    if (progress.state == TASK_FINISHED) {
      fprintf(stderr, "\nxldl-get: complete: %lld bytes; connections: settled on %d, %d at most\n",
              static_cast<long long>(progress.received), progress.connections,
              progress.mostConnections);
      fprintf(stderr, "xldl-get: connections over time (seconds settled/most): %s\n",
              changes.c_str());
      if (allReceived != std::chrono::steady_clock::time_point{}) {
        fprintf(
            stderr, "xldl-get: finish: %.2f s after the last byte\n",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - allReceived).count());
      }
      return 0;
    }
    if (progress.state == TASK_FAILED) {
      fprintf(stderr, "\nxldl-get: %s\n", Reason(progress.error));
      return 1;
    }
    if (g_interrupted) {
      engine.PauseTask(task);
      engine.UnInit();  // the pause's save is done once it returns
      engine.Query(task, &progress);
      fprintf(stderr, progress.progressUnkept
                          ? "\nxldl-get: interrupted; nothing was kept (no key to seal a resume "
                            "record), so a new run starts over\n"
                          : "\nxldl-get: interrupted; run again to resume\n");
      return 130;
    }
  }
}
