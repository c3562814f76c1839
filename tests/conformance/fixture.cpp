#include "tests/conformance/fixture.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

namespace conformance {

const std::vector<int> kFixtureDates = {20240102, 20240103, 20240104, 20240105, 20240108};

namespace {

// One trading day of a fixture stock, field by field.
struct FixtureDay {
  int date;
  float price, change, volume, amount, floatShares, turnover, bullVolume, bearVolume, bullAmount, bearAmount;
};

struct FixtureStock {
  const char* code;
  std::vector<FixtureDay> days;
};

// 600519 starts trading after the sector's first bar, 000002 is suspended on
// 20240104, 601988 belongs to another sector only.
const FixtureStock kFixtureStocks[] = {
    {"600000",
     {{20240102, 10.0f, 1.1f, 1200, 12000, 50000, 2.4f, 700, 500, 7000, 5000},
      {20240103, 10.5f, 5.0f, 1500, 15750, 50000, 3.0f, 600, 900, 6300, 9450},
      {20240104, 11.0f, 4.76f, 900, 9900, 50000, 1.8f, 450, 450, 4950, 4950},
      {20240105, 10.75f, -2.27f, 1100, 11825, 50000, 2.25f, 800, 300, 8600, 3225},
      {20240108, 12.0f, 11.63f, 2000, 24000, 50000, 4.0f, 1000, 1000, 12000, 12000}}},
    {"000001",
     {{20240102, 8.0f, 0.3f, 4000, 32000, 200000, 2.0f, 2500, 1500, 20000, 12000},
      {20240103, 8.25f, 3.13f, 3000, 24750, 200000, 1.5f, 1000, 2000, 8250, 16500},
      {20240104, 8.5f, 3.03f, 2000, 17000, 200000, 1.0f, 1200, 800, 10200, 6800},
      {20240105, 9.0f, 5.88f, 6000, 54000, 200000, 3.0f, 3600, 2400, 32400, 21600},
      {20240108, 9.5f, 5.56f, 5000, 47500, 200000, 2.5f, 2500, 2500, 23750, 23750}}},
    {"600519",
     {{20240103, 30.0f, 0.0f, 800, 24000, 40000, 2.0f, 500, 300, 15000, 9000},
      {20240104, 31.5f, 5.0f, 1000, 31500, 40000, 2.5f, 400, 600, 12600, 18900},
      {20240105, 29.0f, -7.94f, 600, 17400, 40000, 1.25f, 100, 500, 2900, 14500},
      {20240108, 28.0f, -3.45f, 700, 19600, 40000, 1.75f, 350, 350, 9800, 9800}}},
    {"000002",
     {{20240102, 5.0f, -1.0f, 10000, 50000, 1000000, 1.0f, 6000, 4000, 30000, 20000},
      {20240103, 5.5f, 10.0f, 12000, 66000, 1000000, 1.2f, 5000, 7000, 27500, 38500},
      {20240105, 6.0f, 9.09f, 8000, 48000, 1000000, 0.75f, 4400, 3600, 26400, 21600},
      {20240108, 6.5f, 8.33f, 9000, 58500, 1000000, 0.9f, 4500, 4500, 29250, 29250}}},
    {"601988",
     {{20240102, 100.0f, 1.0f, 90000, 9000000, 9000000, 1.0f, 50000, 40000, 5000000, 4000000},
      {20240105, 101.0f, 1.0f, 90000, 9090000, 9000000, 1.0f, 50000, 40000, 5050000, 4040000}}},
};

struct Membership {
  std::uint32_t sector;
  const char* code;
  std::uint32_t first, last;  // both days included
};

// The membership records in file order. In sector 471, 000001 leaves after
// 20240103 and comes back on 20240105, 000002 joins on 20240103, 600000 is
// listed twice on 20240104, and nobody is left on 20240108. Records of
// sector 0 reach no sector.
const Membership kFixtureMembers[] = {
    {471, "600519", 20240101, 20240105}, {12, "601988", 20240101, 20241231}, {471, "600000", 20240102, 20240105},
    {471, "000002", 20240103, 20240105}, {0, "000001", 20240101, 20241231},  {471, "300999", 20240102, 20240104},
    {471, "000001", 20240105, 20240105}, {12, "600000", 20240101, 20241231}, {471, "600000", 20240104, 20240104},
    {471, "000001", 20240102, 20240103},
};
constexpr std::uint32_t kFixtureSectorRecords = 2;

// Little-endian bytes of a file, put together one field at a time.
class Bytes {
 public:
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  // `text` without its terminator, then `fill` up to `width` bytes.
  void Text(const char* text, std::size_t width, char fill) {
    std::size_t n = std::strlen(text);
    data_.append(text, n);
    data_.append(width - n, fill);
  }
  void Repeat(char byte, std::size_t n) { data_.append(n, byte); }
  const std::string& data() const { return data_; }

 private:
  std::string data_;
};

// The sector history file of the fixture, byte by byte: the header ("6230",
// the two counts, 16 reserved bytes), the sector records of 68 bytes, the
// membership records of 24 bytes (sector, code in 12 bytes, first, last) and
// a few bytes after the last record, which readers ignore.
std::string FixtureHistoryFile() {
  Bytes b;
  b.Text("6230", 4, '\0');
  b.U32(kFixtureSectorRecords);
  b.U32(static_cast<std::uint32_t>(std::size(kFixtureMembers)));
  b.Repeat('\xEE', 16);
  b.Text("880471", 68, '\x5A');
  b.Text("880012", 68, '\x5A');
  for (const Membership& m : kFixtureMembers) {
    b.U32(m.sector);
    b.Text(m.code, 12, '\0');
    b.U32(m.first);
    b.U32(m.last);
  }
  b.Text("tail", 4, '\0');
  return b.data();
}

// Writes `bytes` as the file `relative` (folders separated by '\') under
// the data root of `host`, making the folders on the way.
bool WriteDataFile(const Host& host, const std::string& relative, const std::string& bytes) {
  std::string path = host.dataRoot();
  for (std::size_t start = 0, end; (end = relative.find('\\', start)) != std::string::npos; start = end + 1) {
    CreateDirectoryA((path + relative.substr(0, end)).c_str(), nullptr);
  }
  path += relative;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

bool SetUpFixture(Host& host) {
  for (const FixtureStock& stock : kFixtureStocks) {
    std::vector<Bar> bars;
    for (const FixtureDay& d : stock.days) {
      bars.push_back({d.date,
                      {{kPrice, d.price},
                       {kChange, d.change},
                       {kVolume, d.volume},
                       {kAmount, d.amount},
                       {kFloatShares, d.floatShares},
                       {kTurnover, d.turnover},
                       {kBullVolume, d.bullVolume},
                       {kBearVolume, d.bearVolume},
                       {kBullAmount, d.bullAmount},
                       {kBearAmount, d.bearAmount}}});
    }
    host.AddStock(stock.code, std::move(bars));
  }
  host.formulaOutputs = {{u8"多方资金量(1)", kBullVolume},
                         {u8"空方资金量(1)", kBearVolume},
                         {u8"多方资金额(1)", kBullAmount},
                         {u8"空方资金额(1)", kBearAmount}};
  return WriteDataFile(host, "ANALYSE\\Data\\HisBoard\\HisBoard.dat", FixtureHistoryFile());
}

std::vector<std::string> MembersOn(int date) {
  std::vector<std::string> codes;
  const auto day = static_cast<std::uint32_t>(date);
  for (const Membership& m : kFixtureMembers) {
    if (m.sector == kFixtureSector && m.first <= day && day <= m.last) codes.push_back(m.code);
  }
  std::sort(codes.begin(), codes.end(), [](const std::string& a, const std::string& b) {
    return lstrcmpiA(a.c_str(), b.c_str()) < 0;
  });
  return codes;
}

const StockData* StockOf(const Host& host, const std::string& code) {
  for (const StockData& s : host.stocks()) {
    if (s.code == code) return &s;
  }
  return nullptr;
}

float FieldOf(const StockData& s, int bar, int field) {
  if (bar < 0 || static_cast<std::size_t>(bar) >= s.bars.size()) return 0.0f;
  auto it = s.bars[static_cast<std::size_t>(bar)].fields.find(field);
  return it == s.bars[static_cast<std::size_t>(bar)].fields.end() ? 0.0f : it->second;
}

}  // namespace conformance
