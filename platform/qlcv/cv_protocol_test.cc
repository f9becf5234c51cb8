/*
 * Tests the protocol both ways. A request with binary and empty payloads survives encoding and
 * decoding, unsafe or malformed input is refused, and reply lines built by the writers parse back
 * to their kind and values.
 */
#include "platform/qlcv/cv_protocol.h"

#include <gtest/gtest.h>

namespace qlcv {
namespace {

TEST(CVProtocol, RequestInputRoundTripsWithBinaryPayloads) {
  CVFields fields{{"bay", "3"}, {"io-password", "p=w, d;x"}, {"options", ""}};
  // The first payload holds a line feed, a zero byte and CR LF, which only its size header lets
  // through; the second payload is empty.
  std::vector<std::string> payloads{std::string("QLCV\n\0\r\nx", 9), ""};
  std::optional<std::string> input = encodeRequestInput(fields, payloads);
  ASSERT_TRUE(input);
  CVFields readFields;
  std::vector<std::string> readPayloads;
  ASSERT_TRUE(decodeRequestInput(*input, readFields, readPayloads));
  EXPECT_EQ(readFields.at("io-password"), "p=w, d;x");
  EXPECT_EQ(readFields.at("options"), "");
  EXPECT_EQ(readPayloads, payloads);
}

TEST(CVProtocol, RefusesWhatCannotTravel) {
  // A line end in a value could smuggle in a second field, here "bay=7".
  EXPECT_FALSE(encodeRequestInput({{"io-password", "a\nbay=7"}}, {}));
  EXPECT_FALSE(encodeRequestInput({{"key=x", "v"}}, {}));
  CVFields fields;
  std::vector<std::string> payloads;
  // "=x" has an empty key, and "-1" is not a count that parseSize accepts.
  for (const std::string& input : {std::string("bay=1\n"),                         // no end of the lines
                                   std::string("payloads=1\npayload1-size=9\n\nshort"),  // payload cut off
                                   std::string("payloads=0\n\nextra"),                 // bytes left over
                                   std::string("=x\npayloads=0\n\n"),
                                   std::string("payloads=-1\n\n")}) {
    EXPECT_FALSE(decodeRequestInput(input, fields, payloads)) << input;
  }
}

TEST(CVProtocol, ReplyLines) {
  CVReplyLine log = parseReplyLine(logLine(3, "text with  blanks"));
  EXPECT_EQ(log.kind, CVReplyLine::Kind::kLog);
  EXPECT_EQ(log.level, 3);
  EXPECT_EQ(log.text, "text with  blanks");
  // "module 4\t\t" splits into three fields, two of them empty, as for an empty bay.
  CVReplyLine module = parseReplyLine(moduleLine(4, "", ""));
  ASSERT_EQ(module.kind, CVReplyLine::Kind::kModule);
  EXPECT_EQ(module.fields, (std::vector<std::string>{"4", "", ""}));
  EXPECT_EQ(parseReplyLine(printLine("")).kind, CVReplyLine::Kind::kPrint);
  // Each input fails a different rule: a non-numeric level, one field for mm, two for module, an
  // unknown word, and no word at all.
  for (const char* bad : {"log x text", "mm 1", "module 1\t2", "hello", ""}) {
    EXPECT_EQ(parseReplyLine(bad).kind, CVReplyLine::Kind::kUnknown) << bad;
  }
}

}  // namespace
}  // namespace qlcv
