// The engine's parsers of outside input: response heads, Content-Range, the resume record and
// the names of targets and servers.
#include "response_head.h"

#include <gtest/gtest.h>

#include "resume_record.h"
#include "target_names.h"
#include "utf8.h"

namespace {

// A range is inclusive at both ends, so the last byte must lie below the total: 7-7/8 is one byte
// and passes, 5-20/20 is refused. The unit matches in either case, spaces around the numbers are
// tolerated, signs are not. A total of * comes back as -1. The numbers must fit int64_t:
// 9223372036854775807 is the largest, and one more is refused instead of wrapping.
TEST(ContentRange, AcceptsOnlyAWellFormedRange) {
  const struct {
    const char* text;
    bool ok;
    int64_t first, last, total;
  } cases[] = {
      {"bytes 0-499/1234", true, 0, 499, 1234},
      {"bytes 500-1233/1234", true, 500, 1233, 1234},
      {"BYTES 7-7/8", true, 7, 7, 8},
      {"bytes  3 - 4 / 10 ", true, 3, 4, 10},
      {"bytes 0-9/*", true, 0, 9, -1},
      {"bytes 9223372036854775806-9223372036854775806/9223372036854775807", true,
       9223372036854775806, 9223372036854775806, 9223372036854775807},
      {"bytes 0-9223372036854775808/*", false, 0, 0, 0},
      {"bytes -5-10/20", false, 0, 0, 0},
      {"bytes +5-10/20", false, 0, 0, 0},
      {"bytes 5-4/20", false, 0, 0, 0},
      {"bytes 5-20/20", false, 0, 0, 0},
      {"bytes */20", false, 0, 0, 0},
      {"bytes 5-/20", false, 0, 0, 0},
      {"bytes 5-10", false, 0, 0, 0},
      {"bytes 5-10/", false, 0, 0, 0},
      {"bytes 5-10/20x", false, 0, 0, 0},
      {"bytes5-10/20", false, 0, 0, 0},
      {"items 5-10/20", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Starting at -2, which no accepted row expects, shows that the parser itself wrote each
    // value, above all the -1 of an unknown total.
    int64_t first = -2, last = -2, total = -2;
    EXPECT_EQ(ParseContentRange(c.text, &first, &last, &total), c.ok) << c.text;
    // For a refused text just the return value is checked; the zeros in those rows are filler.
    if (c.ok) {
      EXPECT_EQ(first, c.first) << c.text;
      EXPECT_EQ(last, c.last) << c.text;
      EXPECT_EQ(total, c.total) << c.text;
    }
  }
}

// A 416 to a request past the end names the size of the file the server holds.
TEST(ContentRange, UnsatisfiedRangeNamesOnlyASize) {
  const struct {
    const char* text;
    bool ok;
    int64_t total;
  } cases[] = {
      {"bytes */1234", true, 1234},
      {"BYTES */0", true, 0},
      {" bytes  * / 7 ", true, 7},
      {"bytes */9223372036854775807", true, 9223372036854775807},
      {"bytes */9223372036854775808", false, 0},
      {"bytes */*", false, 0},
      {"bytes */", false, 0},
      {"bytes */-5", false, 0},
      {"bytes */+5", false, 0},
      {"bytes */12x", false, 0},
      {"bytes */12 13", false, 0},
      {"bytes 0-9/20", false, 0},
      {"bytes*/20", false, 0},
      {"*/20", false, 0},
      {"items */20", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    int64_t total = -2;
    EXPECT_EQ(ParseUnsatisfiedRange(c.text, &total), c.ok) << c.text;
    // Stricter than the test above: a refused text must leave the caller's total as it was, still
    // -2.
    EXPECT_EQ(total, c.ok ? c.total : -2) << c.text;
  }
}

// One head takes the lines of two responses in a row, as a followed redirect delivers them. The
// second status line has to clear what the first response left, while the blank line at the end
// must keep the fields.
TEST(ResponseHead, ReadsTheHeadersItNeedsAndForgetsThemAtTheNextResponse) {
  ResponseHead head;
  for (const char* line :
       {"HTTP/1.1 302 Found\r\n", "Location: http://mirror/file\r\n", "ETag: \"old\"\r\n",
        "HTTP/2 206\r\n", "content-range:  bytes 0-9/20 \r\n", "Content-Length: 10\r\n",
        "ETAG: \"abc\"\r\n", "Last-Modified: Tue, 15 Dec 2026 10:00:00 GMT\r\n",
        "Accept-Ranges: bytes\r\n", "X-Other: 1\r\n", "\r\n"}) {
    ReadHeadLine(line, &head);
  }
  EXPECT_EQ(head.status, 206);
  // The spaces around a value and the line ending are cut off, and header names match in any case.
  EXPECT_EQ(head.contentRange, "bytes 0-9/20");
  EXPECT_EQ(head.contentLength, 10);
  // The quotes stay, as they are part of the validator.
  EXPECT_EQ(head.etag, "\"abc\"");
  EXPECT_EQ(head.modified, "Tue, 15 Dec 2026 10:00:00 GMT");
  EXPECT_TRUE(head.acceptsRanges);
  // The second response sends no Location, so this is the field that proves the clearing; the old
  // ETag would have been overwritten anyway.
  EXPECT_EQ(head.location, "") << "the redirect's headers belong to the redirect";
}

// A length that is negative, not all digits or too large for int64_t reads as -1, the same as no
// length at all. Accept-Ranges counts just when its whole value is bytes, so a list that contains
// it does not.
TEST(ResponseHead, OddValues) {
  const struct {
    const char* line;
    int64_t contentLength;
    bool acceptsRanges;
  } cases[] = {
      {"Content-Length: -1", -1, false},
      {"Content-Length: 12abc", -1, false},
      {"Content-Length: ", -1, false},
      {"Content-Length: 99999999999999999999", -1, false},
      {"Content-Length:7", 7, false},
      {"Accept-Ranges: none", -1, false},
      {"Accept-Ranges: bytes, other", -1, false},
  };
  for (const auto& c : cases) {
    // A fresh head for each row, so that no value carries over from the row before.
    ResponseHead head;
    ReadHeadLine(c.line, &head);
    EXPECT_EQ(head.contentLength, c.contentLength) << c.line;
    EXPECT_EQ(head.acceptsRanges, c.acceptsRanges) << c.line;
  }
  ResponseHead head;
  // A status that overflows or has no digits must end as 0, not as a truncated number that could
  // pass for a real status.
  ReadHeadLine("HTTP/1.1 99999999999 Huge", &head);
  EXPECT_EQ(head.status, 0);
  ReadHeadLine("HTTP/1.1 abc", &head);
  EXPECT_EQ(head.status, 0);
}

// Only the file's own bytes may be saved: any coding but identity is refused by its header.
TEST(ResponseHead, ACodedBodyIsKnownByItsHeader) {
  // The whole value is compared, ignoring case and outer spaces: identityx is a coding of its own,
  // and a list with gzip in it is coded even though it starts with identity. Without the header
  // the body counts as uncoded.
  const struct {
    const char* line;
    bool coded;
  } cases[] = {
      {"X-Other: gzip", false},
      {"Content-Encoding: identity", false},
      {"content-encoding:  IDENTITY ", false},
      {"Content-Encoding: gzip", true},
      {"Content-Encoding: br", true},
      {"Content-Encoding: identity, gzip", true},
      {"Content-Encoding: identityx", true},
  };
  for (const auto& c : cases) {
    ResponseHead head;
    ReadHeadLine(c.line, &head);
    EXPECT_EQ(IsCodedBody(head), c.coded) << c.line;
  }
}

// Windows opens a device for a reserved stem with any extension, and drops the spaces and dots
// that end the stem before it looks.
TEST(TargetNames, PlainFileNames) {
  // The stem ends at the first dot, so nul..txt is the device nul, while CONSOLE and com10 merely
  // begin like one. The superscript in com¹ counts as a digit. A dot or space at the end is
  // refused for any name, as are separators and the colon, which would lead to another folder or a
  // stream.
  const struct {
    const char16_t* name;
    bool plain;
  } cases[] = {
      {u"a.bin", true},
      {u"经典地图包.rar", true},
      {u"CONSOLE.exe", true},
      {u"icon.exe", true},
      {u"con_x.txt", true},
      {u"com10.zip", true},
      {u"comx", true},
      {u"..a", true},
      {u"CON", false},
      {u"con.txt", false},
      {u"CON .exe", false},
      {u"nul..txt", false},
      {u"COM1 .zip", false},
      {u"AUX. .rar", false},
      {u"prn  ...x", false},
      {u"Lpt9 . .txt", false},
      {u"conin$ .txt", false},
      {u"com\u00b9 .zip", false},
      {u"a.bin.", false},
      {u"a.bin ", false},
      {u"", false},
      {u".", false},
      {u"..", false},
      {u"sub/a.bin", false},
      {u"sub\\a.bin", false},
      {u"a.bin:stream", false},
      {u"a?b", false},
      {u"..\\victim.exe", false},
      {u"../victim2.exe", false},
      // Names that show as something else: bidirectional and other invisible controls.
      {u"\u8bf4\u660e\u202etxt.exe", false},
      {u"a\u2066b.exe", false},
      {u"a\u200fb.exe", false},
      {u"a\u200db.exe", false},
      {u"\ufeffsetup.exe", false},
      {u"a\U000E0041.exe", false},  // a tag character
      {u"a\xd800.exe", false},      // half a surrogate pair
      {u"\U0001F3AE.exe", true},    // a whole pair
      {u"a\u00b7b.exe", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlainFileName(c.name), c.plain) << Utf8FromUtf16(c.name);
  }
}

// What the engine remembers of a server's connection limit is keyed by the server alone.
TEST(ServerKey, NamesTheServerWithoutPathOrUser) {
  // The server part ends at the first slash, question mark or hash, and a user part ends at its
  // last @, so p@ss does not pass for a host. Case is folded, a given port is kept, and the colons
  // inside an IPv6 address's brackets are not taken for a port. Text that is no address gives an
  // empty key.
  const struct {
    const char16_t* url;
    const char16_t* key;
  } cases[] = {
      {u"https://Mirror.Example:8443/files/a.zip", u"https://mirror.example:8443"},
      {u"HTTP://mirror.example/a?b=/c", u"http://mirror.example"},
      {u"https://user:p@ss@mirror.example/a", u"https://mirror.example"},
      {u"https://mirror.example?x", u"https://mirror.example"},
      {u"https://mirror.example#frag", u"https://mirror.example"},
      {u"https://mirror.example", u"https://mirror.example"},
      {u"https://[::1]:8080/a", u"https://[::1]:8080"},
      {u"not an address", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ServerKey(c.url), c.key) << Utf8FromUtf16(c.url);
  }
  // The scheme belongs to the key, so what is learned over http is not applied to https on the
  // same host.
  EXPECT_NE(ServerKey(u"http://mirror.example/a"), ServerKey(u"https://mirror.example/a"));
}

TEST(ResumeRecord, RoundTripAndRefusals) {
  ResumeRecord record;
  // Text beyond ASCII here, and quotes, spaces and commas in the fields below, must survive the
  // line-based format unchanged.
  record.url = "https://127.0.0.1:8443/files/地图.rar";
  record.total = 1048576;
  record.etag = "\"abc\"";
  record.modified = "Tue, 15 Dec 2026 10:00:00 GMT";
  // Each part is a start and the offset just past its end; bytes 262144 to 524287 are a gap still
  // to fetch.
  record.parts = {{0, 262144}, {524288, 600000}};
  ResumeRecord read;
  ASSERT_TRUE(ParseResumeRecord(FormatResumeRecord(record), &read));
  EXPECT_EQ(read.url, record.url);
  EXPECT_EQ(read.total, record.total);
  EXPECT_EQ(read.etag, record.etag);
  EXPECT_EQ(read.modified, record.modified);
  EXPECT_EQ(read.parts, record.parts);
  // The second part adds 600000 - 524288 = 75712 bytes, 337856 in all.
  EXPECT_EQ(read.Complete(), 262144 + 75712);

  // Refused in turn: an empty text, another format number, a part that ends before it starts, one
  // that ends past the total of 10, parts out of order that also share byte 4, and a negative
  // start.
  for (const char* text : {"", "kvresume 1\nurl x\n", "kvresume 2\nurl x\ntotal 10\npart 5 4\n",
                           "kvresume 2\nurl x\ntotal 10\npart 0 11\n",
                           "kvresume 2\nurl x\ntotal 10\npart 4 8\npart 0 5\n",
                           "kvresume 2\nurl x\ntotal 10\npart -1 5\n"}) {
    EXPECT_FALSE(ParseResumeRecord(text, &read)) << text;
  }
}

}  // namespace
