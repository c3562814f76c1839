// Stock and sector codes as the files users have write them, and the one
// form in which the reference host matches them.
//
// Market-data sources mark a code's exchange in several ways: after the
// code ("600000.SH", "000001.XSHE", index codes such as "801050.SI" or
// "000300.CSI") or before it ("SH600000", "sh.600000", "sz000001"). Stocks
// are matched by their six-digit code with that marker dropped, letters in
// any case, so that a quote file named 600000.SH.csv serves the member
// 600000 of HisBoard.dat. Sector codes lose the same markers before their
// last four characters give the sector number, in sectors.csv and in the
// HisBoard.dat tool alike.
#ifndef QUILLMARK_REFHOST_DATA_CODES_H_
#define QUILLMARK_REFHOST_DATA_CODES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::refhost {

// `code` without its exchange or index marker: a trailing "." and one to
// four letters ("600000.SH", "801050.SI", "000001.XSHE"), or two leading
// letters, optionally followed by ".", before an all-digit code
// ("SH600000", "sh.600000"). Other codes are returned unchanged.
std::string StripExchange(std::string_view code);

// The form in which stocks are matched: the six digits of `code` once its
// marker is dropped; `code` as it stands when that leaves anything but six
// ASCII digits.
std::string StockKey(std::string_view code);

// A sector code of sectors.csv or of a query, as the host serves it: its
// marker dropped by StripExchange.
std::string SectorCode(std::string_view code);

// The sector number that the plug-in reads from the served sector code
// (its last four characters by the rules of atoi); 0 when they hold no
// number.
std::uint32_t SectorNumberOf(std::string_view code);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_CODES_H_
