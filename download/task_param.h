// The client's side of the task record: a TaskParam made from the three texts a row holds.
#pragma once

#include "xldl_records.h"

// A zero-filled TaskParam with the three texts and the constant fields set. A text that does
// not fit its field (2083 units for the URL, 259 for name and folder) leaves the field empty
// rather than cut: a cut URL or name would fetch or write something else, and the engine
// refuses a task without URL or name.
TaskParam MakeTaskParam(const char16_t* url, const char16_t* fileName, const char16_t* folder);
