// The fixture sector of the conformance tests: a small data root with a
// sector history file written byte by byte, members joining and leaving,
// and a quote source of five stocks.
#ifndef QUILLMARK_TESTS_CONFORMANCE_FIXTURE_H_
#define QUILLMARK_TESTS_CONFORMANCE_FIXTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/conformance/host_tables.h"

namespace conformance {

// The host's field numbers of a stock's day series.
constexpr int kPrice = 3, kChange = 4, kVolume = 5, kAmount = 6, kFloatShares = 7, kTurnover = 9;
// Where this host keeps the values of the formula outputs that FindOutput
// finds by name: bull-side and bear-side volume and amount.
constexpr int kBullVolume = 41, kBearVolume = 42, kBullAmount = 43, kBearAmount = 44;

// The sector whose indicators the tests compute: its code ends in its number.
constexpr std::uint32_t kFixtureSector = 471;
inline const char kFixtureSectorCode[] = "880471";
// The bars' dates (fixture.cpp).
extern const std::vector<int> kFixtureDates;
// A member that the quote source does not know, and on how many of the bars.
inline const char kUnknownStock[] = "300999";
constexpr int kUnknownMemberBars = 3;

// Gives `host` the fixture: the sector history file under its data root, the
// stocks in its quote source and the four formula outputs. False when the
// file could not be written.
bool SetUpFixture(Host& host);

// The codes of the fixture sector's members on `date`, once for each of a
// stock's intervals that holds the date, in ascending order of code.
std::vector<std::string> MembersOn(int date);

// The stock `code` of `host`'s quote source; null when it has none.
const StockData* StockOf(const Host& host, const std::string& code);

// What the host's series answers for field `field` of `bar` (0 outside the series).
float FieldOf(const StockData& s, int bar, int field);

}  // namespace conformance

#endif  // QUILLMARK_TESTS_CONFORMANCE_FIXTURE_H_
