/*
 * Builds a made-up data root from a seed: one quote CSV per stock, a sector list, a trading
 * calendar and a binary history of sector memberships. Each stock's rows come from its own random
 * stream, so adding stocks leaves the rows of the earlier ones as they were. A plan is made for
 * each stock first, then its rows are generated, which also completes the plan, and only then is
 * its text laid out in the plan's dialect. Prices and amounts stay whole cents until they are
 * printed. The tree grows in a temporary folder beside the target and is renamed into place once
 * complete.
 */
#include "refhost/data/sample_data.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "history/history_records.h"
#include "platform/gbk.h"
#include "refhost/console/console.h"
#include "refhost/data/hisboard_tool.h"
#include "refhost/data/host_files.h"

namespace qm::refhost {
namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  // Uniform in [0, n); n > 0.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  // Takes one draw whatever p is. Adding, dropping or reordering calls shifts all later draws of
  // the same stream and so changes the generated data.
  bool Chance(double p) { return Uniform() < p; }
  // About standard normal: the sum of twelve uniforms less 6 (no library
  // functions, so every build draws the same numbers).
  double Normal() {
    // Each uniform has mean 1/2 and variance 1/12, so twelve of them give mean 6 and variance 1.
    // The result cannot leave the range -6 to 6.
    double sum = 0;
    for (int i = 0; i < 12; ++i) sum += Uniform();
    return sum - 6.0;
  }

 private:
  std::uint64_t state_;
};

// An independent stream of `seed` for one purpose or one stock.
Random Stream(std::uint64_t seed, std::uint64_t stream) {
  // The added constant keeps stream 0 from using the bare seed, and the extra pass through Next()
  // separates the starting states of neighbouring streams.
  Random mix(seed ^ (stream * 0xD1B54A32D192ED03ull + 0x632BE59BD9B4E019ull));
  return Random(mix.Next());
}

// Lies above the largest int, so it cannot equal a stock index, which is the stream number the
// stocks use.
constexpr std::uint64_t kSectorStream = 0xFFFF0001;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m runs from 1 to 12; anything else would index outside the table.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
}

// `count` trading days from Monday 2015-01-05: weekdays without the New
// Year, spring festival, labour day and national day holidays (the
// festival at a fixed week).
std::vector<std::int32_t> TradingDays(int count) {
  std::vector<std::int32_t> days;
  // weekday 0 is Monday and has to agree with the start date, since weekends are found by counting
  // on from it.
  int y = 2015, m = 1, d = 5, weekday = 0;
  while (static_cast<int>(days.size()) < count) {
    const bool holiday = (m == 1 && d <= 3) || (m == 2 && d >= 8 && d <= 14) ||
                         (m == 5 && d <= 3) || (m == 10 && d <= 7);
    // Dates are packed as yyyymmdd: 2015, 1, 5 becomes 20150105. Packed dates sort in calendar
    // order.
    if (weekday < 5 && !holiday) days.push_back(y * 10000 + m * 100 + d);
    // The weekday moves on for skipped days too; otherwise the first holiday would shift every
    // later weekend.
    weekday = (weekday + 1) % 7;
    if (++d > DaysInMonth(y, m)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
  return days;
}

// `value` in units of 10^-decimals as decimal text.
void AppendFixed(std::string& out, long long value, int decimals) {
  // The sign is written apart because the whole part may be zero: -5 with two decimals must give
  // -0.05, and -5 / 100 alone would lose the minus.
  if (value < 0) {
    out += '-';
    value = -value;
  }
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  out += std::to_string(value / scale);
  if (decimals > 0) {
    const std::string fraction = std::to_string(value % scale);
    out += '.';
    // Restores the leading zeros of the fraction: 1205 with two decimals splits into 12 and 5, and
    // one zero of padding makes it 12.05.
    out.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
    out += fraction;
  }
}

// Expects an eight-digit yyyymmdd date, as the dashed form cuts it at fixed positions.
void AppendDate(std::string& out, std::int32_t date, bool dashes) {
  const std::string digits = std::to_string(date);
  if (!dashes) {
    out += digits;
    return;
  }
  out += digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
}

long long RoundToLong(double v) { return std::llround(v); }

// The dialects of the quote files, each in its source's own units:
// canonical (the host's), akshare-style (日期; 成交量 in lots of 100
// shares), tushare-style (ts_code, trade_date; vol in lots, amount in
// thousands of CNY, float_share in units of 10,000 shares) and
// baostock-style (tradestatus; shares and CNY, and a row marked not traded
// for each suspended day). The akshare- and baostock-style files carry the
// host's float_shares column too, which those sources leave out.
enum class Dialect { kCanonical, kChinese, kExport, kBaostock };

struct StockPlan {
  std::string code;
  std::string exchange;  // SH or SZ
  int limitPercent;      // 10, or 20 for ChiNext and STAR
  Dialect dialect;
  // Whether the file has the four money-flow columns; false until GenerateRows decides it.
  bool flowColumns;
};

struct Row {
  std::int32_t date;
  long long open, high, low, close, prev;  // cents
  long long volume;                        // shares
  long long amount;                        // cents
  long long floatShares;
  // Zero unless the plan has flowColumns; otherwise each bull and bear pair adds up exactly to
  // volume or amount.
  long long bullVolume, bearVolume, bullAmount, bearAmount;
  bool traded;  // false: a suspended day, which only baostock-style files list
};

// Of every ten stocks four are 600xxx, three 00xxxx, two 300xxx and one 688xxx. The counters carry
// on between calls, which keeps codes unique: index 0 gets 600000, index 4 gets 000001 and index
// 10 gets 600004.
StockPlan PlanStock(int index, int (&counters)[4]) {
  StockPlan plan;
  const int board = index % 10;
  int number = 0;
  if (board <= 3) {
    number = 600000 + counters[0]++;
    plan.exchange = "SH";
    plan.limitPercent = 10;
  } else if (board <= 6) {
    number = 1 + counters[1]++;
    plan.exchange = "SZ";
    plan.limitPercent = 10;
  } else if (board <= 8) {
    number = 300001 + counters[2]++;
    plan.exchange = "SZ";
    plan.limitPercent = 20;
  } else {
    number = 688001 + counters[3]++;
    plan.exchange = "SH";
    plan.limitPercent = 20;
  }
  std::string digits = std::to_string(number);
  plan.code = std::string(6 - std::min<std::size_t>(6, digits.size()), '0') + digits;
  // Seven of every ten stocks are canonical and the other dialects get one each. Every 688xxx
  // stock is therefore baostock-style and every 300xxx stock canonical.
  plan.dialect = index % 10 == 3   ? Dialect::kChinese
                 : index % 10 == 6 ? Dialect::kExport
                 : index % 10 == 9 ? Dialect::kBaostock
                                   : Dialect::kCanonical;
  plan.flowColumns = false;
  return plan;
}

// The daily rows of one stock over `days`: listing, delisting, suspensions
// and a limited random walk.
std::vector<Row> GenerateRows(Random& random, StockPlan& plan,
                              const std::vector<std::int32_t>& days) {
  const int n = static_cast<int>(days.size());
  // Must run before QuoteFile, which reads this flag for both header and cells. The two dialects
  // without flow columns skip the draw.
  plan.flowColumns =
      (plan.dialect == Dialect::kCanonical || plan.dialect == Dialect::kBaostock) &&
      random.Chance(0.4);
  // Four in five stocks trade from the first day. The rest list within the first 70 percent of the
  // days, so with 1000 days at index 700 at the latest.
  const int listDay = random.Chance(0.8) ? 0 : random.Below(n * 7 / 10 + 1);
  int endDay = n;  // one past the last trading day
  // A delisted stock keeps at least 100 days and misses at least the last one. The length test
  // keeps the argument of Below positive.
  if (random.Chance(0.05) && n - listDay > 120)
    endDay = listDay + 100 + random.Below(n - listDay - 100);
  std::vector<bool> suspended(static_cast<std::size_t>(n), false);
  if (random.Chance(0.3)) {
    // One to three spells of 1 to 60 days each. They may overlap, which merges them, and they are
    // cut off at the delisting day.
    for (int spells = 1 + random.Below(3); spells > 0; --spells) {
      const int start = listDay + random.Below(std::max(1, endDay - listDay));
      const int length = 1 + random.Below(60);
      for (int d = start; d < std::min(endDay, start + length); ++d)
        suspended[static_cast<std::size_t>(d)] = true;
    }
  }
  // Daily volatility between 1.2 and 3.7 percent.
  const double vol = 0.012 + 0.025 * random.Uniform();
  // Between -0.00018 and 0.00022 a day, so the average stock drifts up very slightly.
  const double drift = 0.0004 * (random.Uniform() - 0.45);
  // In cents: the starting price lies between 3.00 and 72.99.
  long long close = 300 + random.Below(7000);
  long long floatShares = 50000000LL + static_cast<long long>(random.Below(4950)) * 1000000LL;
  const double baseTurnover = 0.3 + 3.0 * random.Uniform();  // percent per day
  const double limit = plan.limitPercent / 100.0;

  std::vector<Row> rows;
  rows.reserve(static_cast<std::size_t>(endDay - listDay));
  for (int d = listDay; d < endDay; ++d) {
    // After every 250 days since listing there is a 30 percent chance that the float grows by 10
    // to 50 percent. This comes before the suspension test, so a suspended day can carry the
    // change.
    if (d > listDay && (d - listDay) % 250 == 0 && random.Chance(0.3))
      floatShares = RoundToLong(static_cast<double>(floatShares) * (1.1 + 0.4 * random.Uniform()));
    if (suspended[static_cast<std::size_t>(d)]) {
      Row pause{};
      pause.date = days[static_cast<std::size_t>(d)];
      // All prices repeat the last close, so the day shows no change, prev stays usable as a
      // divisor, and trading later resumes from the same close. Volume, amount and flows stay
      // zero.
      pause.open = pause.high = pause.low = pause.close = pause.prev = close;
      pause.floatShares = floatShares;
      pause.traded = false;
      rows.push_back(pause);
      continue;
    }
    Row row{};
    row.traded = true;
    row.date = days[static_cast<std::size_t>(d)];
    row.prev = close;
    const double prev = static_cast<double>(close);
    // The limits are rounded to whole cents: from 1234 at 10 percent, up is 1357 and down is 1111.
    const long long up = RoundToLong(prev * (1 + limit));
    // The floor of one cent keeps the close above zero, as it becomes the next day's prev and is
    // divided by.
    const long long down = std::max(1LL, RoundToLong(prev * (1 - limit)));
    // Below 2.00 an extra 0.2 percent a day pushes the price back up, away from the one-cent
    // floor.
    const double ret = drift + (close < 200 ? 0.002 : 0.0) + vol * random.Normal();
    // At a 10 percent limit a drawn move beyond 11 percent locks the day. One between 10 and 11
    // percent only closes at the limit and can still have a range.
    if (std::fabs(ret) > limit * 1.1) {
      // Locked at the limit all day.
      row.open = row.high = row.low = row.close = ret > 0 ? up : down;
    } else {
      row.close = std::clamp(RoundToLong(prev * (1 + ret)), down, up);
      row.open = std::clamp(RoundToLong(prev * (1 + 0.3 * vol * random.Normal())), down, up);
      // The range is widened outward from open and close and then cut at the limits, so low <=
      // open, close <= high holds on every row.
      row.high = std::min(
          up, std::max(row.open, row.close) + RoundToLong(prev * vol * 0.6 * random.Uniform()));
      row.low = std::max(
          down, std::min(row.open, row.close) - RoundToLong(prev * vol * 0.6 * random.Uniform()));
    }
    close = row.close;
    const double change = std::fabs(static_cast<double>(row.close - row.prev)) / prev;
    // Moves between 0.4 and 1.6 times the base, and more on days with big moves: a 10 percent
    // change multiplies it by 1.8.
    const double turnover = baseTurnover * (0.4 + 1.2 * random.Uniform()) * (1 + 8 * change);
    // Turnover is a percentage, so dividing by 10000 gives lots of 100 shares: 100,000,000 shares
    // at 1.5 percent make 15,000 lots, or 1,500,000 shares. A traded day has at least one lot.
    row.volume =
        std::max(100LL, RoundToLong(static_cast<double>(floatShares) * turnover / 10000.0) * 100);
    // The rounded mean of the four prices lies between low and high, so amount divided by volume
    // is always a price within the day's range.
    const long long vwap = (row.open + row.high + row.low + row.close + 2) / 4;
    row.amount = row.volume * vwap;
    row.floatShares = floatShares;
    if (plan.flowColumns) {
      // The bull share is where the close sits between low and high, moved by up to 0.1 either
      // way. A day without a range starts from one half, which avoids dividing by zero.
      double share = row.high > row.low ? static_cast<double>(row.close - row.low) /
                                              static_cast<double>(row.high - row.low)
                                        : 0.5;
      share = std::clamp(share + 0.2 * (random.Uniform() - 0.5), 0.0, 1.0);
      row.bullVolume = RoundToLong(static_cast<double>(row.volume) * share);
      // Taken as the remainder instead of being rounded separately, so the two sides cannot miss
      // the total by one.
      row.bearVolume = row.volume - row.bullVolume;
      row.bullAmount = RoundToLong(static_cast<double>(row.amount) * share);
      row.bearAmount = row.amount - row.bullAmount;
    }
    rows.push_back(row);
  }
  return rows;
}

// The units a dialect writes volume and amount in.
enum class Units {
  kHost,              // shares, CNY
  kLots,              // lots of 100 shares, CNY
  kLotsAndThousands,  // lots of 100 shares, thousands of CNY
};

// The four money-flow cells of `r`, each after a comma: the volumes in
// shares, the amounts in CNY with two decimals.
void AppendFlowValues(std::string& out, const Row& r) {
  out += ',' + std::to_string(r.bullVolume) + ',' + std::to_string(r.bearVolume) + ',';
  AppendFixed(out, r.bullAmount, 2);
  out += ',';
  AppendFixed(out, r.bearAmount, 2);
}

// Writes open through amount without a trailing comma; the caller adds the separator. With
// withPrev the previous close follows the close, as the tushare-style header has it.
void AppendRowValues(std::string& out, const Row& r, bool withPrev, Units units = Units::kHost) {
  const auto cents = [&out](long long v) {
    AppendFixed(out, v, 2);
    out += ',';
  };
  cents(r.open);
  cents(r.high);
  cents(r.low);
  cents(r.close);
  if (withPrev) cents(r.prev);
  // The change is in hundredths of a percent: from 1000 to 1035 gives 350, printed as 3.50.
  AppendFixed(
      out,
      RoundToLong(static_cast<double>(r.close - r.prev) * 10000.0 / static_cast<double>(r.prev)),
      2);
  out += ',';
  // Volumes are whole lots, so a lot count is exact.
  out += std::to_string(units == Units::kHost ? r.volume : r.volume / 100);
  out += ',';
  // The amount is in cents, so five decimals express thousands of CNY: 123456700 becomes
  // 1234.56700.
  AppendFixed(out, r.amount, units == Units::kLotsAndThousands ? 5 : 2);
}

// Turnover in percent, scaled by 10,000 for printing with four decimals: 1,500,000 of 100,000,000
// shares gives 15000, printed as 1.5000.
long long TurnoverTenThousandths(const Row& r) {
  return RoundToLong(static_cast<double>(r.volume) * 1e6 / static_cast<double>(r.floatShares));
}

// Needs the plan as GenerateRows left it. Header and cells are written separately in each case, so
// a column change has to be made in both.
std::string QuoteFile(const StockPlan& plan, const std::vector<Row>& all) {
  std::vector<Row> rows;  // the traded days
  rows.reserve(all.size());
  for (const Row& r : all)
    if (r.traded) rows.push_back(r);
  std::string out;
  out.reserve(rows.size() * 110 + 200);
  switch (plan.dialect) {
    case Dialect::kCanonical:
      out += "date,open,high,low,close,pct_chg,volume,amount,float_shares,turnover";
      if (plan.flowColumns) out += ",bull_volume,bear_volume,bull_amount,bear_amount";
      out += '\n';
      for (const Row& r : rows) {
        AppendDate(out, r.date, false);
        out += ',';
        AppendRowValues(out, r, false);
        out += ',' + std::to_string(r.floatShares) + ',';
        AppendFixed(out, TurnoverTenThousandths(r), 4);
        if (plan.flowColumns) AppendFlowValues(out, r);
        out += '\n';
      }
      break;
    case Dialect::kChinese:
      // Newest first, as such exports list them.
      out += gbk::ToUtf8("日期,开盘,最高,最低,收盘,涨跌幅,成交量,成交额,换手率,float_shares\n");
      for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        AppendDate(out, it->date, true);
        out += ',';
        AppendRowValues(out, *it, false, Units::kLots);
        out += ',';
        AppendFixed(out, TurnoverTenThousandths(*it), 4);
        out += ',' + std::to_string(it->floatShares) + '\n';
      }
      break;
    case Dialect::kExport: {
      out +=
          ",ts_code,trade_date,open,high,low,close,pre_close,pct_chg,vol,amount,float_share,"
          "turnover_rate\n";
      // Fills the leading column, which has no name in the header, and counts from the newest row.
      std::size_t index = 0;
      for (auto it = rows.rbegin(); it != rows.rend(); ++it, ++index) {
        out += std::to_string(index) + ',' + plan.code + '.' + plan.exchange + ',';
        AppendDate(out, it->date, false);
        out += ',';
        AppendRowValues(out, *it, true, Units::kLotsAndThousands);
        out += ',';
        // Four decimals on a share count divide it by 10,000: 50000000 is printed as 5000.0000.
        AppendFixed(out, it->floatShares, 4);  // units of 10,000 shares
        out += ',';
        AppendFixed(out, TurnoverTenThousandths(*it), 4);
        out += '\n';
      }
      break;
    }
    case Dialect::kBaostock: {
      out += "date,code,open,high,low,close,preclose,volume,amount,turn,tradestatus,pctChg,"
             "float_shares";
      if (plan.flowColumns) out += ",bull_volume,bear_volume,bull_amount,bear_amount";
      out += '\n';
      const std::string code =
          (plan.exchange == "SH" ? "sh." : "sz.") + plan.code;
      // Goes through `all`, not `rows`, so that suspended days are listed. The cells are written
      // one by one because pctChg comes after tradestatus here, which AppendRowValues cannot do.
      for (const Row& r : all) {
        AppendDate(out, r.date, true);
        out += ',' + code + ',';
        AppendFixed(out, r.open, 2);
        out += ',';
        AppendFixed(out, r.high, 2);
        out += ',';
        AppendFixed(out, r.low, 2);
        out += ',';
        AppendFixed(out, r.close, 2);
        out += ',';
        AppendFixed(out, r.prev, 2);
        out += ',' + std::to_string(r.volume) + ',';
        AppendFixed(out, r.amount, 2);
        out += ',';
        // From volume to pctChg a suspended day reads 0,0.00,,0,0.00: the turnover cell is empty
        // but keeps its place.
        if (r.traded) AppendFixed(out, TurnoverTenThousandths(r), 4);  // empty when suspended
        out += r.traded ? ",1," : ",0,";
        AppendFixed(out,
                    RoundToLong(static_cast<double>(r.close - r.prev) * 10000.0 /
                                static_cast<double>(r.prev)),
                    2);
        out += ',' + std::to_string(r.floatShares);
        if (plan.flowColumns) AppendFlowValues(out, r);
        out += '\n';
      }
      break;
    }
  }
  return out;
}

constexpr const char* kSectorNames[] = {
    "有色金属", "银行",     "证券",     "保险",     "房地产",   "钢铁",     "煤炭",
    "电力",     "汽车",     "医药",     "食品饮料", "家用电器", "电子元件", "计算机",
    "通信设备", "国防军工", "基础化工", "建筑材料", "交通运输", "农林牧渔", "文化传媒",
    "纺织服装", "机械设备", "商业零售", "旅游酒店", "环保工程", "半导体",   "新能源",
};
constexpr int kNameCount = static_cast<int>(sizeof kSectorNames / sizeof kSectorNames[0]);

// A code in a sector that has no quote file.
constexpr char kCodeWithoutQuotes[] = "900901";

MembershipRecord Member(std::uint32_t sector, const std::string& code, std::int32_t first,
                        std::uint32_t last) {
  MembershipRecord r;
  // Clears unused bytes as well as fields; the tail of stockCode then stays zero, and copying at
  // most its size less one leaves a terminator.
  std::memset(&r, 0, sizeof r);
  r.sectorNumber = sector;
  std::memcpy(r.stockCode, code.data(), std::min(code.size(), sizeof r.stockCode - 1));
  r.firstDate = static_cast<std::uint32_t>(first);
  r.lastDate = last;
  return r;
}

// The sectors' memberships: very different sizes, members joining and
// leaving, some rejoining, two overlapping intervals, a member without
// quotes.
std::vector<MembershipRecord> Memberships(const SampleOptions& options,
                                          const std::vector<StockPlan>& plans,
                                          const std::vector<std::int32_t>& days) {
  Random random = Stream(options.seed, kSectorStream);
  const int n = static_cast<int>(days.size());
  std::vector<MembershipRecord> records;
  // Never reset between sectors. Swapping only reorders it, so it stays a permutation of all stock
  // indexes and each sector can start its shuffle from whatever order is there.
  std::vector<int> pool(plans.size());
  for (std::size_t i = 0; i < pool.size(); ++i) pool[i] = static_cast<int>(i);
  double shrink = 0.5;  // each sector 0.72 times the size of the one before
  for (int k = 0; k < options.sectors; ++k, shrink *= 0.72) {
    const std::uint32_t sector = static_cast<std::uint32_t>(301 + k);
    const double wanted = static_cast<double>(plans.size()) * shrink;
    // With 100 stocks the first sector gets 50 members and the third 25. Three is the least, so
    // there must be at least three stocks.
    const int size = std::clamp(static_cast<int>(wanted), 3, static_cast<int>(plans.size()));
    for (int i = 0; i < size; ++i) {  // a partial shuffle picks distinct members
      // Position i is swapped with one at or after it, so members already taken for this sector
      // cannot be drawn again.
      std::swap(
          pool[static_cast<std::size_t>(i)],
          pool[static_cast<std::size_t>(i + random.Below(static_cast<int>(pool.size()) - i))]);
      const std::string& code =
          plans[static_cast<std::size_t>(pool[static_cast<std::size_t>(i)])].code;
      const int join = random.Chance(0.55) ? 0 : random.Below(n * 8 / 10 + 1);
      const auto day = [&days](int index) { return days[static_cast<std::size_t>(index)]; };
      int end = n - 1;  // the last day of the first interval (open: the last day)
      // The first interval ends at least 20 days after joining and at the latest on the last day.
      // The length test keeps the argument of Below positive.
      if (random.Chance(0.3) && n - join > 40) {
        end = join + 20 + random.Below(n - join - 20);
        records.push_back(Member(sector, code, day(join), static_cast<std::uint32_t>(day(end))));
        if (random.Chance(0.3) && n - end > 10) {
          // At least five days after leaving, so the two intervals of a rejoining member never
          // touch.
          const int rejoin = end + 5 + random.Below(n - end - 5);
          records.push_back(Member(sector, code, day(rejoin), kOpenEndDate));
        }
      } else {
        records.push_back(Member(sector, code, day(join), kOpenEndDate));
      }
      // Only the first two members of the first sector get one. It covers the second quarter of
      // the first interval: with a span of 100 days, days 25 to 50 after joining.
      if (k == 0 && i < 2) {  // a second interval inside the first
        const int span = end - join;
        records.push_back(Member(sector, code, day(join + span / 4),
                                 static_cast<std::uint32_t>(day(join + span / 2))));
      }
    }
  }
  records.push_back(Member(301, kCodeWithoutQuotes, days.front(), kOpenEndDate));
  return records;
}

std::string TempName(const std::string& folder) {
  const auto ticks =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // Clock and address make the name differ between runs. It does not come from the options' seed,
  // and the final rename removes it from the result.
  Random random(ticks ^ reinterpret_cast<std::uintptr_t>(&folder));
  // Without the trimming, "root/" would put the temporary folder inside the target instead of
  // beside it.
  std::string trimmed = folder;
  while (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
  return trimmed + ".partial-" + std::to_string(random.Next() % 1000000000);
}

// Stops at the first failure with error set and leaves what it has written; the caller removes the
// folder. A null console means no progress display.
bool Generate(const std::string& folder, const SampleOptions& options, Console* console,
              std::string& error) {
  const std::string quotes = JoinPath(folder, "quotes");
  const std::string hisboard = JoinPath(JoinPath(JoinPath(folder, "ANALYSE"), "Data"), "HisBoard");
  std::string reason;
  for (const std::string* made : {&quotes, &hisboard}) {
    if (!MakeDirectories(*made, &reason)) {
      error = "cannot make its folders: " + WriteFailureReason(*made, reason, console, true);
      return false;
    }
  }
  const std::vector<std::int32_t> days = TradingDays(options.days);
  std::vector<StockPlan> plans;
  int counters[4] = {0, 0, 0, 0};
  // All plans are made before any file, in index order, since the codes depend on the counters and
  // Memberships needs the whole list.
  for (int i = 0; i < options.stocks; ++i) plans.push_back(PlanStock(i, counters));

  std::unique_ptr<Progress> progress;
  if (console != nullptr)
    progress = std::make_unique<Progress>(*console, "writing quotes",
                                          static_cast<std::uint64_t>(options.stocks), 200);
  for (int i = 0; i < options.stocks; ++i) {
    Random random = Stream(options.seed, static_cast<std::uint64_t>(i));
    StockPlan& plan = plans[static_cast<std::size_t>(i)];
    // Also sets plan.flowColumns, so it cannot be moved after the QuoteFile call.
    const std::vector<Row> rows = GenerateRows(random, plan, days);
    const std::string path = JoinPath(quotes, plan.code + ".csv");
    if (!WriteWholeFile(path, QuoteFile(plan, rows), &reason)) {
      error = "cannot write quotes/" + plan.code + ".csv: " + reason;
      return false;
    }
    if (progress) progress->Update(static_cast<std::uint64_t>(i) + 1);
  }
  progress.reset();

  std::string sectors = "code,name\n";
  for (int k = 0; k < options.sectors; ++k) {
    std::string name = kSectorNames[k % kNameCount];
    // Names repeat with a number once the table is used up: the 29th sector has the first name
    // followed by 2.
    if (k >= kNameCount) name += std::to_string(k / kNameCount + 1);
    // The 301 + k matches the sector number in the membership records, which is what ties the two
    // files together: sector 301 is listed as 880301.
    sectors += "880" + std::to_string(301 + k) + "," + gbk::ToUtf8(name) + "\n";
  }
  std::string calendar = "date\n";
  for (const std::int32_t day : days) calendar += std::to_string(day) + "\n";
  const std::string history = EncodeHistoryFile(Memberships(options, plans, days));
  const std::pair<const char*, const std::string*> files[] = {
      {"sectors.csv", &sectors},
      {"calendar.csv", &calendar},
      {"ANALYSE/Data/HisBoard/HisBoard.dat", &history},
  };
  for (const auto& [name, bytes] : files) {
    std::string path = name;
    // The table keeps forward slashes, which also appear in error messages; only the path used for
    // writing gets the platform's separator.
    std::replace(path.begin(), path.end(), '/', kPathSeparator);
    if (!WriteWholeFile(JoinPath(folder, path), *bytes, &reason)) {
      error = std::string("cannot write ") + name + ": " + reason;
      return false;
    }
  }
  return true;
}

}  // namespace

// Returns false with error set if anything fails, after removing the temporary folder where one
// was begun; an existing target is refused before anything is written.
bool WriteSampleRoot(const std::string& folder, const SampleOptions& options, Console* console,
                     std::string& error) {
  if (IsDirectory(folder) || IsFile(folder)) {
    error = "already exists: give a new folder";
    return false;
  }
  const std::string temp = TempName(folder);
  if (!Generate(temp, options, console, error)) {
    RemoveTree(temp);
    return false;
  }
  // The rename comes last, so a failed or interrupted run never leaves a half-filled folder under
  // the final name.
  if (!RenamePath(temp, folder)) {
    RemoveTree(temp);
    // The target was absent at the start, so a directory found there now was made by someone else
    // during the run, and only the temporary folder is removed.
    error = IsDirectory(folder) ? "appeared meanwhile; it was left as it is"
                                : "cannot move the finished root into place";
    return false;
  }
  return true;
}

}  // namespace qm::refhost
