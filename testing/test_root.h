// A small data root for the reference host's tests: two sectors, three
// stocks in the three quote dialects (one with its own money-flow columns,
// one suspended for a day), a member without a quote file. The values are
// exact in binary, so the sums the tests expect are exact too. 300750 is
// akshare-style, its 成交量 in lots of 100 shares: written 0.1 to 0.4, it
// gives the host's 10 to 40 shares.
//
//   sector 301 (880301): 600000, 000001, 300750, 900901 (no quotes), from 20100104
//   sector 302 (880302): 600000 from 20100105 to 20100106
//
//   volume       600000  000001  300750      net flow  600000  000001  300750
//   20100104       1000     100      10                  5000     400     400
//   20100105       2000     200      20                 10000    1000    1000
//   20100106       3000       -      30                 30000       -       0
//   20100107       4000     300      40                     0   -1000   -1000
#ifndef QUILLMARK_TESTING_TEST_ROOT_H_
#define QUILLMARK_TESTING_TEST_ROOT_H_

#include <cstring>
#include <string>
#include <vector>

#include "refhost/data/hisboard_tool.h"
#include "testing/temp_dir.h"

namespace qm::refhost::testing_root {

inline MembershipRecord Member(std::uint32_t sector, const char* code, std::uint32_t first,
                               std::uint32_t last) {
  MembershipRecord r;
  std::memset(&r, 0, sizeof r);
  r.sectorNumber = sector;
  std::memcpy(r.stockCode, code, std::strlen(code));
  r.firstDate = first;
  r.lastDate = last;
  return r;
}

// Writes the root into `dir` (its root()); with `calendar`, also a
// calendar.csv that adds 20100108, a day without bars.
inline void WriteTinyRoot(const qm::testing::TempDir& dir, bool calendar = false) {
  dir.WriteFile("sectors.csv", u8"code,name\n880301,有色金属\n880302,银行\n");
  dir.WriteFile("quotes/600000.csv",
                "date,open,high,low,close,pct_chg,volume,amount,float_shares,turnover\n"
                "20100104,10,11,9,10.5,1,1000,10000,100000,1\n"
                "20100105,10.5,11,10,10.75,2,2000,20000,100000,2\n"
                "20100106,10.75,11,10.5,11,3,3000,30000,100000,3\n"
                "20100107,11,12,10,11,0,4000,40000,100000,4\n");
  dir.WriteFile("quotes/000001.csv",
                "date,open,high,low,close,pct_chg,volume,amount,float_shares,turnover,"
                "bull_volume,bear_volume,bull_amount,bear_amount\n"
                "20100104,5,6,4,5,0,100,1000,5000,2,60,40,700,300\n"
                "20100105,5,6,4,5,0,200,2000,5000,4,150,50,1500,500\n"
                "20100107,5,6,4,5,0,300,3000,5000,6,100,200,1000,2000\n");
  dir.WriteFile("quotes/300750.csv",
                u8"日期,开盘,最高,最低,收盘,涨跌幅,成交量,成交额,换手率\n"
                u8"2010-01-07,22,24,20,21,-4.55,0.4,2000,0.4\n"
                u8"2010-01-06,22,22,22,22,0,0.3,600,0.3\n"
                u8"2010-01-05,21.5,22,21,22,2.33,0.2,1000,0.2\n"
                u8"2010-01-04,20,22,20,21.5,7.5,0.1,800,0.1\n");
  dir.WriteFile("ANALYSE/Data/HisBoard/HisBoard.dat",
                EncodeHistoryFile({Member(301, "600000", 20100104, kOpenEndDate),
                                   Member(301, "000001", 20100104, kOpenEndDate),
                                   Member(301, "300750", 20100104, kOpenEndDate),
                                   Member(301, "900901", 20100104, kOpenEndDate),
                                   Member(302, "600000", 20100105, 20100106)}));
  if (calendar)
    dir.WriteFile("calendar.csv", "date\n20100108\n20100104\n20100105\n20100106\n20100107\n");
}

// The notes (UTF-8 lines) that the commands write about the tiny root:
// 300750's file has no float_shares column (info counts the root's files,
// the commands that compute sector 301 its members), and sector 301 lists
// 900901, which has no quotes, and what the results computed do with it.
inline std::string TinyRootColumnNote() {
  return u8"quotes: no float_shares column for 1 stock of 3: it reads 0 there, and so do "
         u8"流通盘中位数 and 算术平均流通盘; 增减仓 divides by it\n";
}
inline std::string TinyRoot301ColumnNote() {
  return u8"quotes: 1 of the 3 members with quotes has no float_shares column (300750): it "
         u8"reads 0 there, and so do 流通盘中位数 and 算术平均流通盘; 增减仓 divides by it\n";
}
constexpr const char kBothGroupsWithoutBars[] =
    u8"板块基本指标 leaves them out and 日期成分股股价 counts each as price 0 in its price "
    u8"median and mean";
constexpr const char kIndexWithoutBars[] = u8"平均股价 leaves them out of its prices and changes";
inline std::string TinyRoot301Coverage(const std::string& withoutBars = kBothGroupsWithoutBars,
                                       int days = 4) {
  return "880301 (sector 301): HisBoard.dat lists 4 member codes over the " +
         std::to_string(days) + " computed days; 1 of them the quote source does not know " +
         "(900901), so they have no bars: " + withoutBars + "\n";
}

// compute's warnings about sector 301: 300750 has no float shares, so its
// position change divides by 0 (0 / 0 on 20100106, when its flows cancel),
// which leaves the median without a finite value on the day when 000001 has
// no bar and the mean on every day.
inline std::string TinyRoot301NonFinite() {
  return u8"880301: 增减仓中位数 is not finite (inf or nan) on 1 of 4 bars, the first "
         u8"20100106 (nan)\n"
         u8"880301: 算术平均增减仓 is not finite (inf or nan) on 4 of 4 bars, the first "
         u8"20100104 (inf)\n";
}

}  // namespace qm::refhost::testing_root

#endif  // QUILLMARK_TESTING_TEST_ROOT_H_
