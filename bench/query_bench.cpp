// How long a progress query takes while the engine thread is busy downloading: the caller's
// side of XL_QueryTaskInfoEx, which must never wait for the network. Prints, asserts nothing.
//   query_bench URL FOLDER
#include <chrono>
#include <cstdio>
#include <string>

#include "download_engine.h"
#include "utf8.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: query_bench URL FOLDER\n");
    return 2;
  }
  DownloadEngine engine;
  const uint64_t task =
      engine.CreateTask(TaskTarget{Utf16FromUtf8(argv[1]), Utf16FromUtf8(argv[2]), u"query.bin"});
  if (task == 0) return 1;
  engine.StartTask(task);
  constexpr int kQueries = 10000000;
  TaskProgress progress;
  int64_t checksum = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kQueries; ++i) {
    engine.Query(task, &progress);
    checksum += progress.received;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  engine.Query(task, &progress);
  printf("%d queries during a download: %.1f ns each (state %d at the end, checksum %lld)\n",
         kQueries, seconds * 1e9 / kQueries, progress.state, static_cast<long long>(checksum));
  engine.DeleteTask(task);
  return 0;
}
