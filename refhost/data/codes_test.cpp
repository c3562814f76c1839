/*
 * Runs tables of written codes through StockKey, SectorCode and SectorNumberOf and compares the
 * results with the expected forms.
 */
#include "refhost/data/codes.h"

#include <gtest/gtest.h>

namespace qm::refhost {
namespace {

// A kept code keeps its marker too: "HK00700" strips to the five digits "00700", so the key is the
// whole input. "600000.SHXYZ" has five letters after the dot, one more than a marker may have.
TEST(Codes, StocksMatchByTheirSixDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"600000", "600000"},      {"600000.SH", "600000"},   {"000001.SZ", "000001"},
      {"430047.BJ", "430047"},   {"600000.XSHG", "600000"}, {"000001.XSHE", "000001"},
      {"SH600000", "600000"},    {"sh.600000", "600000"},   {"sz000001", "000001"},
      {"600000.sh", "600000"},   {"Sz.000001", "000001"},
      // Not six digits once the marker is dropped: kept as written.
      {"900901A", "900901A"},    {"HK00700", "HK00700"},    {"00700.HK", "00700.HK"},
      {"sh.60000", "sh.60000"},  {"600000.SHXYZ", "600000.SHXYZ"}, {"ABCD", "ABCD"},
      {"", ""},
  };
  for (const auto& [code, key] : cases) EXPECT_EQ(StockKey(code), key) << code;
}

TEST(Codes, SectorCodesLoseTheirMarkerAsHisboardBuildDoes) {
  struct Case {
    const char* code;
    const char* served;
    std::uint32_t number;
  };
  const Case cases[] = {
      {"880471", "880471", 471}, {"801050.SI", "801050", 1050}, {"000300.CSI", "000300", 300},
      {"881001.WI", "881001", 1001}, {"SH000016", "000016", 16}, {"ABCD", "ABCD", 0},
      {"88ABCD", "88ABCD", 0},   {"471", "471", 471},
  };
  // The number is taken from the stripped code, as its last four characters count: "801050" gives
  // 1050, and "000300" gives 300.
  for (const Case& c : cases) {
    EXPECT_EQ(SectorCode(c.code), c.served) << c.code;
    EXPECT_EQ(SectorNumberOf(SectorCode(c.code)), c.number) << c.code;
  }
}

}  // namespace
}  // namespace qm::refhost
