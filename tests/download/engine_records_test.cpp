#include "task_param.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

int32_t IntAt(const TaskParam& param, size_t offset) {
  int32_t value;
  memcpy(&value, reinterpret_cast<const char*>(&param) + offset, 4);
  return value;
}

TEST(MakeTaskParam, SetsTheTextsAndConstantsAndNothingElse) {
  const TaskParam param = MakeTaskParam(u"https://h/a.zip", u"a.zip", u"");
  EXPECT_EQ(std::u16string(param.url), u"https://h/a.zip");
  EXPECT_EQ(std::u16string(param.fileName), u"a.zip");
  EXPECT_EQ(param.folder[0], u'\0') << "an empty folder stays an empty string";
  EXPECT_EQ(IntAt(param, 18096), 0);
  EXPECT_EQ(IntAt(param, 18356), 0);
  EXPECT_EQ(IntAt(param, 18360), 5);
  EXPECT_EQ(IntAt(param, 18364), 0);
  EXPECT_EQ(IntAt(param, 18368), 1);

  // Every other byte is zero: clear the known fields and look at the rest.
  TaskParam rest = param;
  memset(rest.url, 0, sizeof rest.url);
  memset(rest.fileName, 0, sizeof rest.fileName);
  rest.maxConnections = 0;
  rest.allowResume = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&rest);
  size_t nonZero = 0;
  for (size_t i = 0; i < sizeof rest; ++i) nonZero += bytes[i] != 0;
  EXPECT_EQ(nonZero, 0u);
}

TEST(MakeTaskParam, TextsThatDoNotFitLeaveTheirFieldEmpty) {
  const std::u16string longest(kTaskUrlUnits - 1, u'u');
  const std::u16string tooLong(kTaskUrlUnits, u'u');
  const std::u16string name(kTaskNameUnits, u'n');
  TaskParam param = MakeTaskParam(longest.c_str(), name.c_str(), name.substr(1).c_str());
  EXPECT_EQ(std::u16string(param.url), longest);
  EXPECT_EQ(param.fileName[0], u'\0');
  EXPECT_EQ(std::u16string(param.folder, kTaskNameUnits - 1), name.substr(1));
  param = MakeTaskParam(tooLong.c_str(), u"a", nullptr);
  EXPECT_EQ(param.url[0], u'\0');
  EXPECT_EQ(param.folder[0], u'\0');
}

}  // namespace
