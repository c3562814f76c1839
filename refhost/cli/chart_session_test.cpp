// The set-up that render and show share, with the plug-in's core standing
// in for the loaded library.
#include "refhost/cli/chart_session.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "interface/chart_interfaces.h"
#include "entry/sector_plugin.h"
#include "refhost/console/console.h"
#include "testing/test_root.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace qm::refhost {
namespace {

using qm::testing::TempDir;

// Ignores the path and answers the entry point linked into the test, so no library file is needed.
PluginEntry LoadCore(const std::string&, std::string&) { return &CreatePluginObject; }

// The session for `words` (the words of a show command line).
struct Opened {
  int code;
  std::string err;
};

// Runs ParseArgs, ReadChartOptions and Open in turn. The session belongs to the caller, so it
// outlives this call and can be inspected; of the two streams only the error text is returned.
Opened OpenFor(ChartSession& session, const std::vector<std::string>& words,
               const HostEnvironment& env) {
  ParsedArgs parsed;
  std::string error;
  EXPECT_TRUE(ParseArgs(words, 0, ChartOptionSpecs(false), parsed, error)) << error;
  ChartOptions options;
  EXPECT_TRUE(ReadChartOptions(parsed, false, options, error)) << error;
  std::ostringstream out, err;
  Console console(out, err, false);
  const int code = session.Open(parsed, options, env, console);
  return {code, err.str()};
}

class ChartSessionTest : public ::testing::Test {
 protected:
  // Each test gets its own small data root. The program folder points there too, but the tests
  // pass --root, so no sample root is made in it.
  void SetUp() override {
    testing_root::WriteTinyRoot(dir_);
    env_.programFolder = dir_.root();
    env_.loadPlugin = &LoadCore;
  }

  TempDir dir_;
  HostEnvironment env_;
};

// Follows one successful Open through to Close.
TEST_F(ChartSessionTest, FindsTheFiledIndicatorAndTheSectorsSeries) {
  ChartSession session;
  const Opened opened =
      OpenFor(session, {"--root", dir_.root(), "--sector", "880301", "--dpi", "144", "--to",
                        "20100106"},
              env_);
  ASSERT_EQ(opened.code, kExitOk) << opened.err;
  ASSERT_NE(session.indicator(), nullptr);
  EXPECT_STREQ(session.indicator()->GetShortName(), "PJGJ");
  EXPECT_STREQ(session.indicator()->GetName(), "平均股价");
  EXPECT_EQ(session.sector().name, "有色金属");
  ASSERT_NE(session.series(), nullptr);
  EXPECT_STREQ(session.series()->GetSecurity()->GetCode(), "880301");
  EXPECT_EQ(session.series()->GetBarCount(), 3);  // --to narrows the calendar
  // 144 came in as --dpi and reached the host through HostOptions::screenDpi.
  EXPECT_EQ(session.host().app()->GetScreenDpi(), 144);
  session.Close();
  // Close clears the pointer, since the host that owned the indicator is gone.
  EXPECT_EQ(session.indicator(), nullptr);
  session.Close();  // a second time does nothing
}

// Each row stops Open at a different step: the unknown sector after the root has loaded, the
// missing root at loading, the reversed dates before the root is touched, and the absent library
// last.
TEST_F(ChartSessionTest, RefusesWhatCannotBeShown) {
  struct Case {
    std::vector<std::string> words;
    bool loads;
    int code;
    const char* message;
  };
  const std::string root = dir_.root();
  const Case cases[] = {
      {{"--root", root, "--sector", "880399"}, true, kExitBadInput, "no sector 880399"},
      {{"--root", root + "missing", "--sector", "880301"}, true, kExitBadInput, "missing"},
      {{"--root", root, "--sector", "880301", "--from", "20100107", "--to", "20100104"}, true,
       kExitBadInput, "--from 20100107 is after --to 20100104"},
      {{"--root", root, "--sector", "880301"}, false, kExitFailure, "no library here"},
  };
  for (const Case& c : cases) {
    // A copy, so that the failing loader set for one row does not carry over to another.
    HostEnvironment env = env_;
    if (!c.loads)
      env.loadPlugin = [](const std::string&, std::string& error) -> PluginEntry {
        error = "no library here";
        return nullptr;
      };
    ChartSession session;
    const Opened opened = OpenFor(session, c.words, env);
    EXPECT_EQ(opened.code, c.code) << c.message;
    EXPECT_NE(opened.err.find(c.message), std::string::npos) << opened.err;
    // A refused Open must leave no indicator behind, whichever step refused.
    EXPECT_EQ(session.indicator(), nullptr);
  }
}

}  // namespace
}  // namespace qm::refhost
