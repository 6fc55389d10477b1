// The typed reads of the server's JSON replies: every member has a defined value whatever the
// server sent, so one bad member never drops an entry.
#pragma once

#include <json/json.h>

#include <string>

// An integer within int32, a real within int32 (truncated toward zero) or a boolean (0 or 1);
// a missing member or anything else gives 0.
int ReadInt(const Json::Value& object, const char* member);

// A string member in the thread's ANSI code page as UTF-16; anything else gives "".
std::wstring ReadText(const Json::Value& object, const char* member);

// A string member's bytes as they are; a number or boolean as its JSON text; anything else "".
std::string ReadLooseText(const Json::Value& object, const char* member);

// The member if it is an array, else an empty array.
const Json::Value& ReadArray(const Json::Value& object, const char* member);

// Parses exactly length bytes with the default reader settings. True only when the reader
// succeeds and reports no error text.
bool ParseJsonReply(const char* text, int length, Json::Value* root);
