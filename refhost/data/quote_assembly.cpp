#include "refhost/data/quote_assembly.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <set>
#include <utility>

#include "refhost/data/codes.h"
#include "refhost/data/csv.h"
#include "refhost/data/quote_proof.h"

namespace qm::refhost {
namespace {

InputError ErrorAt(const QuoteFile& file, int line, std::string message) {
  InputError e;
  e.path = file.path;
  e.line = line;
  e.message = std::move(message);
  return e;
}

// `value` in the fewest significant digits that read back as the same
// float ("11.89", not "11.8900003").
std::string FloatText(float value) {
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  return text;
}

// Where a bar came from: its file (an index of the load's files) and line.
struct Origin {
  std::size_t file = 0;
  int line = 0;
};

// A piece on its way, with the file it came from.
struct Ref {
  std::size_t file;
  QuotePiece* piece;
};

// Where each bar of a stock came from: the lines of its one piece, or,
// for a stock put together from several, each bar's own origin.
struct StockOrigins {
  std::size_t file = 0;
  const QuotePiece* piece = nullptr;
  std::vector<Origin> merged;
  Origin of(std::size_t bar) const { return merged.empty() ? Origin{file, piece->LineOf(bar)} : merged[bar]; }
};

// "x.csv line 7": a place in the quotes folder, by the file's name.
std::string PlaceByName(const std::vector<QuoteFile>& files, const Origin& origin) {
  return files[origin.file].name() + " line " + std::to_string(origin.line);
}

// "quotes/x.csv line 7".
std::string Place(const std::vector<QuoteFile>& files, const Origin& origin) {
  return "quotes/" + PlaceByName(files, origin);
}

// The file's counts, once it is known to give bars (not every piece of it
// left out).
void CountFile(const QuoteFileInfo& info, QuoteLoadReport& report) {
  if (info.supplement) ++report.supplements;
  if (info.longTable && !info.supplement) ++report.longTables;
  ++report.files[static_cast<std::size_t>(info.dialect)];
  if (!info.conversion.empty())
    ++report.conversions[std::string(QuoteDialectName(info.dialect)) + ": " + info.conversion];
  if (info.notTraded > 0) {
    report.notTradedRows += info.notTraded;
    ++report.notTradedFiles;
  }
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    report.emptyCells[f] += info.emptyCells[f];
    if (info.emptyCells[f] > 0) ++report.emptyCellFiles[f];
  }
  if (info.emptyRows > 0) {
    report.emptyRows += info.emptyRows;
    ++report.emptyRowFiles;
  }
}

// Step 1's verdicts applied: gathers the pieces of `files` that their
// proof kept, quote pieces into `quotes` and supplements into
// `supplements`, every piece of a file of its stock's own (kept or not)
// into `owners`, and reports those left out; counts each file that keeps a
// piece (or has none).
void ProveAndSort(std::vector<QuoteFile>& files, const std::function<bool(const std::string&)>& wanted,
                  std::vector<Ref>& quotes, std::vector<Ref>& owners, std::vector<Ref>& supplements,
                  QuoteLoadReport& report) {
  // One vector each, sized once: the loader's heap is shared by its
  // threads (and under Windows locked), so nothing here allocates per stock.
  std::size_t pieces = 0;
  for (const QuoteFile& file : files) pieces += file.pieces.size();
  quotes.reserve(pieces);
  for (std::size_t i = 0; i < files.size(); ++i) {
    QuoteFile& file = files[i];
    const QuoteFileInfo& info = file.info;
    const bool own = !info.longTable;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < file.pieces.size(); ++k) {
      QuotePiece& piece = file.pieces[k];
      if (info.supplement) {
        supplements.push_back({i, &piece});
        ++kept;
        continue;
      }
      if (own) {
        owners.push_back({i, &piece});
      } else if (!wanted(piece.key)) {
        continue;
      }
      const auto where = [&] { return own ? file.shown() : file.shown() + " (" + piece.written + ")"; };
      if (!piece.unitProblem.empty()) {
        report.unitProblems.push_back(where() + ": " + piece.unitProblem +
                                      (own ? "; the file is not loaded, so its stock has no bars"
                                           : "; that stock's rows in the file are not loaded"));
        continue;
      }
      if (!piece.adjustedNote.empty()) report.adjusted.push_back(where() + ": " + piece.adjustedNote);
      quotes.push_back({i, &piece});
      ++kept;
    }
    if (kept > 0 || file.pieces.empty()) CountFile(info, report);
    if (info.supplement && !info.unusedColumns.empty()) {
      std::string unused;
      for (std::size_t k = 0; k < info.unusedColumns.size() && k < 16; ++k)
        unused += (k == 0 ? "" : ", ") + info.unusedColumns[k];
      if (info.unusedColumns.size() > 16) unused += ", ... (" + std::to_string(info.unusedColumns.size()) + " in all)";
      report.supplementUnused.push_back(file.shown() + ": columns not read: " + unused);
    }
  }
}

// Step 2 for one stock: its pieces `parts` (more than one) in date order
// into `merged`, each bar's origin into `origins`. A day two pieces give is
// refused naming both places; a column some pieces lack reads 0 on their
// bars, counted as empty cells, and each (file, field) of such a piece goes
// into `lacking`.
bool MergePieces(const std::vector<QuoteFile>& files, const std::vector<Ref>& parts, DayBars& merged,
                 std::vector<Origin>& origins, std::set<std::pair<std::size_t, int>>& lacking,
                 QuoteLoadReport& report, InputError& error) {
  struct Bar {
    std::int32_t date;
    std::size_t part, index;
  };
  std::vector<Bar> all;
  std::uint32_t present = 0;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const DayBars& bars = parts[p].piece->bars;
    for (std::size_t b = 0; b < bars.dates.size(); ++b) all.push_back({bars.dates[b], p, b});
    for (int f = 0; f < kFieldCount; ++f)
      if (!bars.columns[static_cast<std::size_t>(f)].empty()) present |= std::uint32_t{1} << f;
  }
  std::stable_sort(all.begin(), all.end(), [](const Bar& a, const Bar& b) { return a.date < b.date; });
  const auto originOf = [&](const Bar& bar) {
    return Origin{parts[bar.part].file, parts[bar.part].piece->LineOf(bar.index)};
  };
  for (std::size_t i = 1; i < all.size(); ++i) {
    if (all[i - 1].date != all[i].date) continue;
    const QuotePiece& again = *parts[all[i].part].piece;
    error = ErrorAt(files[parts[all[i].part].file], originOf(all[i]).line,
                    again.written + " on " + std::to_string(all[i].date) + " again (first in " +
                        PlaceByName(files, originOf(all[i - 1])) + ")");
    return false;
  }
  merged = DayBars();
  for (const Ref& part : parts)
    for (std::size_t f = 0; f < kFieldCount; ++f) merged.emptyCells[f] += part.piece->bars.emptyCells[f];
  merged.dates.reserve(all.size());
  origins.clear();
  origins.reserve(all.size());
  for (const Bar& bar : all) {
    merged.dates.push_back(bar.date);
    origins.push_back(originOf(bar));
  }
  for (int f = 0; f < kFieldCount; ++f) {
    if ((present & (std::uint32_t{1} << f)) == 0) continue;
    const auto at = static_cast<std::size_t>(f);
    std::vector<float>& out = merged.columns[at];
    out.reserve(all.size());
    for (const Bar& bar : all) {
      const std::vector<float>& in = parts[bar.part].piece->bars.columns[at];
      if (in.empty()) {
        // The file of this day has no such column: the cell is empty.
        out.push_back(0.0f);
        ++merged.emptyCells[at];
        ++report.emptyCells[at];
        lacking.emplace(parts[bar.part].file, f);
      } else {
        out.push_back(in[bar.index]);
      }
    }
  }
  return true;
}

// Step 3: joins the supplements onto `stocks`, whose bars' origins are
// `origins`.
bool JoinSupplements(const std::vector<QuoteFile>& files, const std::vector<Ref>& supplements,
                     std::map<std::string, DayBars>& stocks,
                     const std::vector<std::pair<const std::string*, StockOrigins>>& origins,
                     QuoteLoadReport& report,
                     InputError& error) {
  // Which supplement gave each bar of a (stock, field) its value; a column
  // that the stock's own pieces give is never a supplement's.
  std::map<std::pair<std::string, int>, std::vector<Origin>> givers;
  std::map<std::pair<std::string, int>, std::vector<bool>> given;
  std::vector<double> ratios;
  for (const Ref& ref : supplements) {
    const QuotePiece& s = *ref.piece;
    const QuoteFile& file = files[ref.file];
    const auto it = stocks.find(s.key);
    if (it == stocks.end()) {
      report.supplementRowsWithoutBars += s.bars.dates.size();
      continue;
    }
    DayBars& bars = it->second;
    std::vector<int> barOf(s.bars.dates.size());
    for (std::size_t b = 0; b < barOf.size(); ++b) {
      barOf[b] = bars.FindDate(s.bars.dates[b]);
      if (barOf[b] < 0) ++report.supplementRowsWithoutBars;
    }
    if (file.info.unitsChecked) {
      const UnitVerdict verdict = ProveSupplement(s, file.info, bars, ratios);
      if (!verdict.problem.empty()) {
        report.unitProblems.push_back(file.shown() + " (" + s.written + "): " + verdict.problem +
                                      "; its values are not joined onto the stock's bars");
        continue;
      }
    }
    // The stock's origins, found by its key (`origins` is in key order).
    const auto at = std::lower_bound(origins.begin(), origins.end(), s.key,
                                     [](const auto& entry, const std::string& key) { return *entry.first < key; });
    const StockOrigins& origin = at->second;
    // A close the supplement carries must be the stock's own on that day.
    const std::vector<float>& close = s.bars.columns[kClose];
    if (!close.empty() && !bars.columns[kClose].empty()) {
      for (std::size_t b = 0; b < barOf.size(); ++b) {
        if (barOf[b] < 0 || std::isnan(close[b])) continue;
        const float own = bars.columns[kClose][static_cast<std::size_t>(barOf[b])];
        if (close[b] == own) continue;
        error = ErrorAt(file, s.LineOf(b),
                        "the close of " + s.written + " on " + std::to_string(s.bars.dates[b]) + " is " +
                            FloatText(close[b]) + ", but " +
                            Place(files, origin.of(static_cast<std::size_t>(barOf[b]))) + " gives " +
                            FloatText(own) + ": a supplement must describe the same bars");
        return false;
      }
    }
    for (const int field : {kTurnover, kFloatShares}) {
      const std::vector<float>& values = s.bars.columns[static_cast<std::size_t>(field)];
      if (values.empty()) continue;
      std::vector<float>& column = bars.columns[static_cast<std::size_t>(field)];
      const std::pair<std::string, int> slot{s.key, field};
      auto found = givers.find(slot);
      if (!column.empty() && found == givers.end()) {
        error = ErrorAt(file, s.LineOf(0),
                        "gives the " + std::string(QuoteFieldName(field)) + " of " + s.written +
                            ", which its quote file gives already: keep one of the two");
        return false;
      }
      if (found == givers.end()) {
        column.assign(bars.dates.size(), 0.0f);
        found = givers.emplace(slot, std::vector<Origin>(bars.dates.size())).first;
        given.emplace(slot, std::vector<bool>(bars.dates.size(), false));
      }
      std::vector<bool>& has = given[slot];
      for (std::size_t b = 0; b < barOf.size(); ++b) {
        // No bar that day, or an empty cell: nothing given.
        if (barOf[b] < 0 || std::isnan(values[b])) continue;
        const auto bar = static_cast<std::size_t>(barOf[b]);
        if (has[bar]) {
          error = ErrorAt(file, s.LineOf(b),
                          "gives the " + std::string(QuoteFieldName(field)) + " of " + s.written + " on " +
                              std::to_string(s.bars.dates[b]) + " again (first in " +
                              PlaceByName(files, found->second[bar]) +
                              "): keep one supplement per day");
          return false;
        }
        has[bar] = true;
        found->second[bar] = Origin{ref.file, s.LineOf(b)};
        column[bar] = values[b];
      }
    }
  }
  // A stock's bars that no supplement gave a value read 0 there.
  for (const auto& entry : given) {
    DayBars& bars = stocks.find(entry.first.first)->second;
    const auto field = static_cast<std::size_t>(entry.first.second);
    const auto empty = static_cast<std::uint32_t>(std::count(entry.second.begin(), entry.second.end(), false));
    bars.emptyCells[field] += empty;
  }
  return true;
}

}  // namespace

std::string QuoteFile::name() const {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void ProvePieces(QuoteFile& file, std::vector<double>& ratios) {
  if (!file.info.unitsChecked || file.info.supplement) return;
  for (QuotePiece& piece : file.pieces) {
    UnitVerdict verdict = ProveUnits(piece, file.info, ratios);
    piece.unitProblem = std::move(verdict.problem);
    piece.adjustedNote = std::move(verdict.adjustedNote);
  }
}

bool AssembleStocks(std::vector<QuoteFile>& files, const std::function<bool(const std::string&)>& wanted,
                    std::map<std::string, DayBars>& stocks, QuoteLoadReport& report, InputError& error) {
  std::vector<Ref> quotes, owners, supplements;
  ProveAndSort(files, wanted, quotes, owners, supplements, report);
  // By stock, each stock's pieces in file order.
  const auto byKey = [](const Ref& a, const Ref& b) { return a.piece->key < b.piece->key; };
  std::stable_sort(quotes.begin(), quotes.end(), byKey);
  std::stable_sort(owners.begin(), owners.end(), byKey);
  // Two files of one stock's own: the pair whose second file comes first.
  const Ref* twice = nullptr;
  const Ref* first = nullptr;
  for (std::size_t k = 1; k < owners.size(); ++k) {
    if (owners[k].piece->key != owners[k - 1].piece->key) continue;
    if (twice == nullptr || owners[k].file < twice->file) {
      twice = &owners[k];
      first = &owners[k - 1];
    }
  }
  if (twice != nullptr) {
    error = ErrorAt(files[twice->file], 0,
                    "names the same stock " + twice->piece->key + " as " + files[first->file].name() +
                        ": keep one quote file per stock");
    return false;
  }
  const auto ownFileOf = [&owners](const std::string& key) -> const Ref* {
    const auto at = std::lower_bound(owners.begin(), owners.end(), key,
                                     [](const Ref& r, const std::string& k) { return r.piece->key < k; });
    return at != owners.end() && at->piece->key == key ? &*at : nullptr;
  };

  std::vector<std::pair<const std::string*, StockOrigins>> origins;  // in key order
  origins.reserve(quotes.size());
  std::set<std::pair<std::size_t, int>> lacking;  // files that lack a column others give
  std::vector<Ref> parts;
  for (std::size_t begin = 0; begin < quotes.size();) {
    std::size_t end = begin + 1;
    while (end < quotes.size() && quotes[end].piece->key == quotes[begin].piece->key) ++end;
    parts.assign(quotes.begin() + static_cast<std::ptrdiff_t>(begin), quotes.begin() + static_cast<std::ptrdiff_t>(end));
    begin = end;
    const std::string& key = parts.front().piece->key;
    const Ref* own = ownFileOf(key);
    if (own != nullptr && (parts.size() > 1 || parts.front().file != own->file)) {
      const Ref& other = parts.front().file != own->file ? parts.front() : parts.back();
      error = ErrorAt(files[other.file], other.piece->LineOf(0),
                      "holds stock " + key + ", which has a quote file of its own, " +
                          files[own->file].name() + ": keep each stock's bars in one place");
      return false;
    }
    origins.emplace_back(&key, StockOrigins());
    StockOrigins& origin = origins.back().second;
    if (parts.size() == 1) {
      const Ref& only = parts.front();
      origin.file = only.file;
      origin.piece = only.piece;
      stocks.emplace_hint(stocks.end(), key, std::move(only.piece->bars));
      continue;
    }
    DayBars merged;
    if (!MergePieces(files, parts, merged, origin.merged, lacking, report, error)) return false;
    stocks.emplace_hint(stocks.end(), key, std::move(merged));
  }
  for (const auto& fileField : lacking) ++report.emptyCellFiles[static_cast<std::size_t>(fileField.second)];
  if (!JoinSupplements(files, supplements, stocks, origins, report, error)) return false;
  // The columns each stock lacks, once its supplements are joined.
  report.missing.fill(0);
  for (const auto& entry : stocks)
    for (std::size_t f = 0; f < kFieldCount; ++f)
      if (entry.second.columns[f].empty()) ++report.missing[f];
  return true;
}

}  // namespace qm::refhost
