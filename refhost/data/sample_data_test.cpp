/*
 * Generates small sample roots in temporary folders and checks them from two sides. One test
 * compares the raw bytes of several roots, to show that the options alone decide the output and
 * that a finished run leaves no other entries beside the root. The other loads a root through the
 * host's own readers, then checks the bars against price rules and the sector history for the
 * irregular cases the data should contain.
 */
#include "refhost/data/sample_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "history/sector_history.h"
#include "platform/file.h"
#include "refhost/data/data_root.h"
#include "refhost/data/hisboard_tool.h"
#include "refhost/data/host_files.h"
#include "testing/temp_dir.h"

namespace qm::refhost {
namespace {

using qm::testing::TempDir;

// 40 stocks, 160 days, 6 sectors, seed 7; the counts expected below (40, 160, 6) follow from
// these.
constexpr SampleOptions kSmall = {40, 160, 6, 7};

// Every file of the root with its bytes, by relative path.
std::map<std::string, std::string> RootFiles(const TempDir& dir, const std::string& root) {
  std::map<std::string, std::string> files;
  for (const char* folder : {"", "quotes", "ANALYSE/Data/HisBoard"}) {
    std::vector<std::string> names;
    EXPECT_TRUE(ListFiles(dir.Path(root + "/" + folder), names)) << folder;
    for (const std::string& name : names) {
      // The empty folder stands for the root itself and adds no second slash. The key then drops
      // the root's name, so that roots "a" and "b" can compare equal.
      const std::string relative = root + "/" + folder + (*folder ? "/" : "") + name;
      files[relative.substr(root.size() + 1)] = dir.ReadFile(relative);
    }
  }
  return files;
}

TEST(SampleData, SameOptionsSameBytes) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteSampleRoot(dir.Path("a"), kSmall, nullptr, error)) << error;
  ASSERT_TRUE(WriteSampleRoot(dir.Path("b"), kSmall, nullptr, error)) << error;
  SampleOptions otherSeed = kSmall;
  // Only the seed differs, so a difference between "c" and "a" comes from it alone.
  otherSeed.seed = 8;
  ASSERT_TRUE(WriteSampleRoot(dir.Path("c"), otherSeed, nullptr, error)) << error;
  const auto a = RootFiles(dir, "a");
  EXPECT_EQ(a.size(), 40u + 3u);  // quotes, sectors.csv, calendar.csv, HisBoard.dat
  EXPECT_EQ(RootFiles(dir, "b"), a);
  EXPECT_NE(RootFiles(dir, "c"), a);
  // Nothing but the finished roots is left in the parent.
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(NativePath(dir.root())))
    entries.insert(entry.path().filename().string());
  EXPECT_EQ(entries, (std::set<std::string>{"a", "b", "c"}));
  // Root "a" exists by now, so a second run into it must be refused, not overwrite it.
  EXPECT_FALSE(WriteSampleRoot(dir.Path("a"), kSmall, nullptr, error));
  EXPECT_EQ(error, "already exists: give a new folder");
}

TEST(SampleData, IsARealisticRootTheHostLoads) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteSampleRoot(dir.Path("root"), kSmall, nullptr, error)) << error;
  DataRoot data;
  InputError problem;
  ASSERT_TRUE(data.Load(dir.Path("root"), DataRootOptions(), problem))
      << problem.Format(problem.path);
  EXPECT_EQ(data.stockCount(), 40u);
  EXPECT_EQ(data.sectors().size(), 6u);
  ASSERT_EQ(data.calendar().size(), 160u);
  EXPECT_TRUE(data.calendarFromFile());

  // The four dialects are all there, each read as such.
  std::set<std::string> headers;
  for (const std::string& code : data.Codes()) {
    const std::string text = dir.ReadFile("root/quotes/" + code + ".csv");
    // Keeps the header up to its second comma, searching from index 1 so that a leading comma is
    // not counted. "date,open,..." gives "date,open"; ",ts_code,trade_date,..." has commas at 0, 8
    // and 19 and gives ",ts_code,trade_date".
    headers.insert(text.substr(0, text.find(',', text.find(',', 1) + 1)));
  }
  EXPECT_EQ(headers,
            (std::set<std::string>{"date,open", "date,code", ",ts_code,trade_date", u8"日期,开盘"}));
  for (const std::size_t files : data.quoteReport().files) EXPECT_GT(files, 0u);
  EXPECT_EQ(data.quoteReport().conversions.size(), 2u);

  int suspendedOrLate = 0;
  for (const std::string& code : data.Codes()) {
    const DayBars& bars = *data.FindStock(code);
    // A day without a row makes no bar, so fewer than 160 bars means the stock missed part of the
    // calendar.
    if (bars.barCount() < 160) ++suspendedOrLate;
    const double limit = code[0] == '3' || code.substr(0, 3) == "688" ? 0.2 : 0.1;
    for (int bar = 0; bar < bars.barCount(); ++bar) {
      const double open = bars.Value(bar, kOpen), high = bars.Value(bar, kHigh),
                   low = bars.Value(bar, kLow), close = bars.Value(bar, kClose);
      EXPECT_GE(high, std::max(open, close)) << code << " " << bar;
      EXPECT_LE(low, std::min(open, close)) << code << " " << bar;
      EXPECT_GT(bars.Value(bar, kVolume), 0) << code << " " << bar;
      if (bar > 0) {
        const double prev = bars.Value(bar - 1, kClose);
        // The previous bar may lie before a suspension; the limit holds across the gap too. One
        // cent is allowed for rounding: from 3.33 a 10% rise is 3.663, and a close of 3.67 is a
        // change of 0.1021, within 0.1 + 0.0030.
        EXPECT_LE(std::fabs(close / prev - 1), limit + 0.01 / prev + 1e-6) << code << " " << bar;
      }
    }
  }
  EXPECT_GT(suspendedOrLate, 0);

  // The sectors: very different sizes, shared members, an overlap, a
  // member without quotes.
  CSectorHistory history;
  ASSERT_TRUE(history.LoadHistory(dir.Path("root/ANALYSE/Data/HisBoard/HisBoard.dat")));
  // Fatal on failure, which also guarantees that the set of sizes dereferenced below is not empty.
  ASSERT_EQ(history.SectorNumbers().size(), 6u);
  std::map<std::string, std::set<std::uint32_t>> sectorsOf;
  std::set<std::size_t> sizes;
  bool overlap = false, withoutQuotes = false;
  for (const std::uint32_t number : history.SectorNumbers()) {
    const auto& members = history.FindSector(number)->members();
    // A set, because a stock that leaves and rejoins has several records but counts once towards
    // the size.
    std::set<std::string> codes;
    for (std::size_t i = 0; i < members.size(); ++i) {
      const std::string code(RecordCode(members[i]));
      codes.insert(code);
      sectorsOf[code].insert(number);
      withoutQuotes = withoutQuotes || data.FindStock(code) == nullptr;
      // Compares each pair of records once. Both end dates count as inside, so days 1 to 10 and 10
      // to 20 of the same code overlap.
      for (std::size_t j = i + 1; j < members.size(); ++j)
        overlap = overlap ||
                  (RecordCode(members[j]) == code && members[j].firstDate <= members[i].lastDate &&
                   members[i].firstDate <= members[j].lastDate);
    }
    sizes.insert(codes.size());
  }
  EXPECT_GE(sizes.size(), 4u);
  // The set is ordered: the last size is the largest. With a smallest sector of 5 stocks, the
  // largest needs at least 20.
  EXPECT_GE(*sizes.rbegin(), 4 * *sizes.begin());
  EXPECT_TRUE(overlap);
  EXPECT_TRUE(withoutQuotes);
  EXPECT_TRUE(std::any_of(sectorsOf.begin(), sectorsOf.end(),
                          [](const auto& entry) { return entry.second.size() >= 2; }));
}

}  // namespace
}  // namespace qm::refhost
