#include "thread_name.h"

#include <pthread.h>

#include <cstring>

void NameThisThread(const char* name) {
  // Linux refuses a name of 16 bytes or more outright rather than cutting it.
  char shortName[16] = {};
  std::strncpy(shortName, name, sizeof shortName - 1);
  pthread_setname_np(pthread_self(), shortName);
}
