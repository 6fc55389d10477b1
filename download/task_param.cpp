/*
 * Zero-fills a task record, then copies in each text whole or not at all.
 */
#include "task_param.h"

#include <cstring>

namespace {

void CopyWhole(char16_t* field, int units, const char16_t* text) {
  if (!text) return;
  int length = 0;
  while (length < units && text[length]) ++length;
  // A text of exactly units is refused too: its terminator comes from the zeroed record, so one
  // unit must stay free.
  if (length >= units) return;
  memcpy(field, text, length * sizeof(char16_t));
}

}  // namespace

TaskParam MakeTaskParam(const char16_t* url, const char16_t* fileName, const char16_t* folder) {
  TaskParam param;
  memset(&param, 0, sizeof param);
  CopyWhole(param.url, kTaskUrlUnits, url);
  CopyWhole(param.fileName, kTaskNameUnits, fileName);
  CopyWhole(param.folder, kTaskNameUnits, folder);
  param.maxConnections = 5;
  param.allowResume = 1;
  return param;
}
