#include "json_reads.h"

#include <cmath>
#include <limits>
#include <memory>

#include "platform.h"

namespace {

const Json::Value& Member(const Json::Value& object, const char* member) {
  static const Json::Value kNull;
  return object.isObject() ? object[member] : kNull;
}

}  // namespace

int ReadInt(const Json::Value& object, const char* member) {
  const Json::Value& value = Member(object, member);
  if (value.isBool()) return value.asBool() ? 1 : 0;
  if (value.isInt()) return value.asInt();
  if (value.isDouble()) {
    const double truncated = std::trunc(value.asDouble());
    if (truncated >= std::numeric_limits<int>::min() &&
        truncated <= std::numeric_limits<int>::max()) {
      return static_cast<int>(truncated);
    }
  }
  return 0;
}

std::wstring ReadText(const Json::Value& object, const char* member) {
  const Json::Value& value = Member(object, member);
  return value.isString() ? WideFromThreadAnsi(value.asString()) : std::wstring();
}

std::string ReadLooseText(const Json::Value& object, const char* member) {
  const Json::Value& value = Member(object, member);
  if (value.isString()) return value.asString();
  if (value.isNumeric() || value.isBool()) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
  }
  return std::string();
}

const Json::Value& ReadArray(const Json::Value& object, const char* member) {
  static const Json::Value kEmpty(Json::arrayValue);
  const Json::Value& value = Member(object, member);
  return value.isArray() ? value : kEmpty;
}

bool ParseJsonReply(const char* text, int length, Json::Value* root) {
  if (!text || length < 0) return false;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    return reader->parse(text, text + length, root, &errors) && errors.empty();
  } catch (const std::exception&) {
    return false;
  }
}
