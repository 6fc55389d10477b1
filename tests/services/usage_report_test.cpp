#include "usage_report.h"

#include <gtest/gtest.h>

#include "services_fixture.h"
#include "temp_folder.h"

namespace {

class UsageReport : public ServicesTest {
 protected:
  TempFolder folder;
  ClientContext context{folder.File(L"client.exe").c_str()};

  void SetUp() override {
    ServicesTest::SetUp();
    strcpy(context.Uuid, "e3cBAAIAAPFTZWtB");
    context.SoftId = 150;
    context.Version = 1011;
  }

  void SetChannel(const wchar_t* channel) {
    WritePrivateProfileStringW(L"soft", L"channel", channel, context.ConfigPath);
  }

  // The query of the report the server logged for this test, waiting for it to arrive.
  std::string ReportedQuery() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const Json::Value logged = Logged();
      if (!logged.empty()) return logged[0]["query"].asString();
      Sleep(100);
    }
    return "<no report>";
  }
};

TEST_F(UsageReport, ChannelTravelsWithTheStartReportOnly) {
  const struct {
    const wchar_t* channel;
    int type;
    int detail;
    const char* channelId;
  } cases[] = {
      {L"37", 6, 0, "37"}, {L"abc", 6, 0, "0"},  {L"37", 3, 0, "0"},
      {L"37", 6, 1, "0"},  {nullptr, 6, 0, "0"}, {L"-5", 6, 0, "0"},
  };
  for (const auto& c : cases) {
    SetUp();  // a fresh tag for each report
    SetChannel(c.channel);
    UseBase();
    ReportUsage(c.type, c.detail, true, &context);
    const std::string expected =
        "&openid=&uuid=e3cBAAIAAPFTZWtB&softid=150&version=1011&type=" + std::to_string(c.type) +
        "&channelId=" + c.channelId + "&detail=" + std::to_string(c.detail) + "&nonce=";
    const std::string query = ReportedQuery();
    EXPECT_EQ(query.rfind(expected, 0), 0u) << query;
  }
}

TEST_F(UsageReport, ReportIsScrambledOnlyAndGoesToTheDoubleSlashPath) {
  UseBase();
  ReportUsage(6, 0, false, &context);
  ASSERT_NE(ReportedQuery(), "<no report>");
  const Json::Value logged = Logged();
  EXPECT_EQ(logged[0]["flags"].asUInt(), 1u);
  EXPECT_EQ(logged[0]["path"].asString(), "/k/tag=" + tag_ + "//client/reportlog");
}

TEST_F(UsageReport, WaitingEndsAfterHalfASecondWhateverTheServer) {
  // A server that answers after 3 s, and one that cannot be reached at all (a loopback port
  // nobody listens on). The bound is generous: the wait is 500 ms, the slow answer 3000 ms.
  for (const std::string& base : {Base("delay=3000"), std::string("https://127.0.0.1:1/")}) {
    ASSERT_EQ(SetServerBaseUrl(base.c_str()), 0);
    const DWORD start = GetTickCount();
    ReportUsage(6, 0, true, &context);
    EXPECT_LT(GetTickCount() - start, 2500u) << base;
  }
}

}  // namespace
