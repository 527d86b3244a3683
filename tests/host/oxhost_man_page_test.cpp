// The man page as man shows it: made from the oxhost manual at build time, it
// renders without a warning (man as lintian runs it, and groff -ww), has
// every section of the manual, and names every option oxhost's help lists.
#include <gtest/gtest.h>

#include <cctype>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace {

using oxtest::ToolRun;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The text without man's overstrike ("x\bx" bold, "_\bx" underlined).
std::string WithoutOverstrike(const std::string& page) {
  std::string text;
  for (char c : page) {
    if (c == '\b') {
      if (!text.empty()) text.pop_back();
      continue;
    }
    text += c;
  }
  return text;
}

// Every "--name" a help text mentions.
std::vector<std::string> LongOptions(const std::string& help) {
  std::vector<std::string> options;
  for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
    std::size_t end = at + 2;
    while (end < help.size() && help[end] >= 'a' && help[end] <= 'z') ++end;
    if (end > at + 2) options.push_back(help.substr(at, end - at));
  }
  return options;
}

class ManPageTest : public ::testing::Test {
 protected:
  ToolRun Run(const std::vector<std::string>& command, const std::vector<std::string>& environment = {}) {
    return oxtest::RunTool(command, scratch_, environment);
  }
  oxtest::ScratchFolder scratch_;
};

TEST_F(ManPageTest, RendersWithoutAWarning) {
  ToolRun man = Run({"man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", OX_MAN_PAGE},
                    {"LC_ALL=C.UTF-8", "MANWIDTH=80"});
  EXPECT_EQ(man.code, 0) << man.err;
  EXPECT_EQ(man.err, "");
  ToolRun groff = Run({"groff", "-man", "-ww", "-z", OX_MAN_PAGE});
  EXPECT_EQ(groff.code, 0) << groff.err;
  EXPECT_EQ(groff.err, "");
}

TEST_F(ManPageTest, HoldsEverySectionOfTheManualAndEveryOption) {
  ToolRun page = Run({"man", "-l", OX_MAN_PAGE}, {"LC_ALL=C.UTF-8", "MANWIDTH=200", "MAN_KEEP_FORMATTING=0"});
  ASSERT_EQ(page.code, 0) << page.err;
  const std::string text = WithoutOverstrike(page.out);
  EXPECT_NE(text.find("oxhost - run Orvex module libraries on the command line"), std::string::npos) << text;
  std::istringstream manual(oxtest::ReadText(OX_DOCS_DIR "/oxhost.md"));
  int sections = 0;
  for (std::string line; std::getline(manual, line);) {
    if (line.rfind("## ", 0) != 0) continue;
    ++sections;
    EXPECT_NE(text.find("\n" + Upper(line.substr(3)) + "\n"), std::string::npos) << line;
  }
  EXPECT_GE(sections, 8);
  std::set<std::string> options;
  for (const char* command : {"info", "render", "generate"}) {
    for (const std::string& option : LongOptions(Run({OX_HOST_TOOL, command, "--help"}).out)) options.insert(option);
  }
  EXPECT_GE(options.size(), 14u);
  for (const std::string& option : options) EXPECT_NE(text.find(option), std::string::npos) << option;
}

}  // namespace
