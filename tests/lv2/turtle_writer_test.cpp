// The Turtle literals the bundle's description is written with.
#include "lv2/turtle_writer.h"

#include <gtest/gtest.h>

namespace {

// A byte that does not start a valid UTF-8 sequence is read as Latin-1 and written as its two-byte
// UTF-8 form, while valid sequences pass unchanged. The last case puts a high byte at the very
// end, where no continuation bytes can follow it.
TEST(TurtleWriterTest, StringsAreEscapedAndLatin1BecomesUtf8) {
  EXPECT_EQ(oxlv2::StringLiteral("plain"), "\"plain\"");
  EXPECT_EQ(oxlv2::StringLiteral("a \"b\"\\c\nd\te"), "\"a \\\"b\\\"\\\\c\\nd\\te\"");
  EXPECT_EQ(oxlv2::StringLiteral("\xC2\xA9 2006"), "\"\xC2\xA9 2006\"") << "UTF-8 kept";
  EXPECT_EQ(oxlv2::StringLiteral("\xA9 2006"), "\"\xC2\xA9 2006\"") << "Latin-1 converted";
  EXPECT_EQ(oxlv2::StringLiteral("caf\xE9"), "\"caf\xC3\xA9\"") << "a lead byte at the end";
}

// Each literal is the shortest text that reads back as the same double: 0.1 prints as 0.1, and
// 1e-7 takes the two-digit exponent form.
TEST(TurtleWriterTest, NumbersAreTheShortestLiteralThatReadsBack) {
  const std::pair<double, const char*> cases[] = {{10.0, "10"}, {0.68, "0.68"},  {-2.5, "-2.5"},
                                                  {0.1, "0.1"}, {1e-7, "1e-07"}, {0.0, "0"}};
  for (const auto& [number, text] : cases) EXPECT_EQ(oxlv2::NumberLiteral(number), text);
}

// The search text includes the newlines and indentation, so any change to the manifest's layout
// fails here.
TEST(TurtleWriterTest, TheManifestNamesTheBinaryForEveryPlugin) {
  const std::string manifest =
      oxlv2::ManifestTurtle({{"urn:orvex:a", "a.ttl"}, {"urn:orvex:b", "b.ttl"}}, "x.so");
  EXPECT_NE(manifest.find("<urn:orvex:a>\n  a lv2:Plugin ;\n  lv2:binary <x.so> ;\n  rdfs:seeAlso <a.ttl> ."),
            std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("<urn:orvex:b>"), std::string::npos);
}

}  // namespace
