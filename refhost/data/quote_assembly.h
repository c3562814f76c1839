// The stage of the intake road between reading and the stocks' bars.
//
// Reading (quote_csv.h) turns every quote file, whatever its layout (one
// stock per file, a long table of many stocks, one file per trade date, a
// supplement of turnover and float shares), into per-stock pieces that keep
// their provenance. This stage then does the same for every piece, in this
// order:
//   1. the units proof (quote_proof.h), per piece: a piece whose numbers
//      disagree with its units is left out, named by file and stock;
//   2. the pieces of each stock are put together in date order: a day that
//      two pieces both give is refused naming both places, and so is a
//      stock with a file of its own that other files hold too; a piece that
//      lacks a column the others give leaves its bars' cells of it empty,
//      and they are counted as empty cells (read 0) like a blank cell;
//   3. the supplements are joined onto the stocks' bars by code and date:
//      proven against the stock's volume, their close (where they have
//      one) checked against the stock's, a column the stock's own pieces
//      give refused, and a bar that two supplements both give refused
//      naming both places; the bars no supplement gives a value count as
//      empty cells.
// Only then are the stocks' bars final; the counts of the report are taken
// over the stocks and pieces as they stand after each step.
#ifndef QUILLMARK_REFHOST_DATA_QUOTE_ASSEMBLY_H_
#define QUILLMARK_REFHOST_DATA_QUOTE_ASSEMBLY_H_

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "refhost/data/day_bars.h"
#include "refhost/data/input_error.h"
#include "refhost/data/quote_csv.h"
#include "refhost/data/quote_proof.h"

namespace qm::refhost {

// What the quote files of a load held, for the reports of the commands.
struct QuoteLoadReport {
  std::array<std::size_t, kQuoteDialectCount> files{};  // by QuoteDialect
  // "tushare-style: vol x100, amount x1000" and the number of such files.
  std::map<std::string, std::size_t> conversions;
  std::array<std::size_t, kFieldCount> missing{};  // stocks without each field's column
  // Cells of each field left empty (read as 0), and the files holding them.
  std::array<std::size_t, kFieldCount> emptyCells{};
  std::array<std::size_t, kFieldCount> emptyCellFiles{};
  std::size_t notTradedRows = 0;
  std::size_t notTradedFiles = 0;
  std::size_t emptyRows = 0;  // rows with every value empty: no bars
  std::size_t emptyRowFiles = 0;
  std::size_t longTables = 0;  // files read as long tables (many stocks each)
  std::size_t supplements = 0;  // files without volume or amount joined onto others' bars
  std::size_t supplementRowsWithoutBars = 0;  // their rows of no loaded bar
  // Each supplement file and the columns it has that nothing reads, as
  // "quotes/<name>: pe, pb, ...", in file order.
  std::vector<std::string> supplementUnused;
  // The pieces left out because their numbers disagree with their units,
  // each a sentence ("quotes/<name>: what the proof saw; what is not
  // loaded"), in file order.
  std::vector<std::string> unitProblems;
  // The pieces whose prices look adjusted, the same way (a note only).
  std::vector<std::string> adjusted;
};

// One quote file on its way through the road: where it lies, what reading
// found, and its pieces.
struct QuoteFile {
  std::string path;  // as the loader names files, for the errors
  QuoteFileInfo info;
  std::vector<QuotePiece> pieces;  // each proven by ProvePieces, but a supplement's

  // Its name in the quotes folder, and "quotes/<name>" for messages.
  std::string name() const;
  std::string shown() const { return "quotes/" + name(); }
};

// Step 1 for one file: the units proof of each of its pieces, into the
// piece's verdict (a supplement's is proven when it is joined). Files are independent here, so the loader runs it on its
// reading threads, right after each file is read.
void ProvePieces(QuoteFile& file, std::vector<double>& ratios);

// Builds `stocks` (by StockKey) from the pieces of `files`, each proven by
// ProvePieces, by the steps above, and counts into `report`. `wanted` says whether a long table's
// stock is to be loaded (a file of a stock's own was chosen by its name).
// False with `error` for a refusal; `stocks` is then to be dropped.
bool AssembleStocks(std::vector<QuoteFile>& files, const std::function<bool(const std::string&)>& wanted,
                    std::map<std::string, DayBars>& stocks, QuoteLoadReport& report, InputError& error);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_QUOTE_ASSEMBLY_H_
