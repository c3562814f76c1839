#include "refhost/console/console.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace qm::refhost {
namespace {

// What a progress display over 20 units writes while they finish one by one.
std::string ProgressOutput(ProgressMode mode) {
  std::ostringstream out, err;
  Console console(out, err, mode);
  {
    Progress progress(console, "computing sectors", 20, 2, std::chrono::seconds(0));
    for (std::uint64_t done = 1; done <= 20; ++done) progress.Update(done);
  }
  EXPECT_EQ(out.str(), "");
  return err.str();
}

// Whatever bytes a message carries from its input, it stays one line of
// text: controls and bytes that are not GBK text show as \xHH.
TEST(Console, MessagesShowBytesThatAreNotTextAsHex) {
  std::ostringstream out, err;
  Console console(out, err, ProgressMode::kOff);
  console.Error("sector \x1B[31m0301\x1B[0m: no member");
  console.Note("880301 (sector 301): 1 of them (\x1B]0;owned\x07, 60\n00, \xFF) 有色");
  EXPECT_EQ(err.str(),
            "qmhost: sector \\x1B[31m0301\\x1B[0m: no member\n"
            "880301 (sector 301): 1 of them (\\x1B]0;owned\\x07, 60\\x0A00, \\xFF) "
            "\xE6\x9C\x89\xE8\x89\xB2\n");
  EXPECT_EQ(out.str(), "");
}

TEST(Progress, ShowsAsTheErrorStreamAllows) {
  EXPECT_EQ(ProgressOutput(ProgressMode::kOff), "");

  // Plain lines: one per 10 % step reached, no cursor movements.
  std::string lines;
  for (int step = 1; step <= 10; ++step)
    lines += "computing sectors: " + std::to_string(step * 10) + "% (" + std::to_string(step * 2) +
             " of 20)\n";
  const std::string plain = ProgressOutput(ProgressMode::kLines);
  EXPECT_EQ(plain.rfind("computing sectors: 5% (1 of 20)\n", 0), 0u) << plain;
  EXPECT_EQ(plain.substr(plain.find('\n') + 1), lines);
  EXPECT_EQ(plain.find('\r'), std::string::npos);

  // A terminal: one line rewritten per percentage, erased at the end.
  const std::string terminal = ProgressOutput(ProgressMode::kTerminal);
  EXPECT_EQ(terminal.rfind("\rcomputing sectors 5%\rcomputing sectors 10%", 0), 0u) << terminal;
  EXPECT_NE(terminal.find("\rcomputing sectors 100%\r"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find('\n'), std::string::npos);
}

TEST(Progress, PlainLinesWaitForLongWork) {
  std::ostringstream out, err;
  Console console(out, err, ProgressMode::kLines);
  {
    Progress progress(console, "loading quotes", 20, 2, std::chrono::hours(1));
    for (std::uint64_t done = 1; done <= 20; ++done) progress.Update(done);
  }
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace qm::refhost
