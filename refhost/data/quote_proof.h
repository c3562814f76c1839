// The units proof: the second stage of the intake road (data_root.h), run
// on every piece (quote_csv.h) alike, whatever its file's layout.
//
// The host holds one set of units, and a file's header says in which units
// its source writes (quote_csv.h). Whether the numbers agree is told by two
// relations that hold on every traded bar whatever the source: amount is
// about volume x close, and turnover (percent) is about volume / float
// shares x 100. The proof takes the median of each ratio over about 256
// traded bars spread through the piece: a median outside 0.2 to 5 is a
// unit mistake (a power of ten is the usual one, and the message names the
// factor that would fit); a ratio that drifts between the halves of a
// piece looks like adjusted prices, which is noted, never refused. A
// supplement (turnover or float shares without volume) is proven against
// the volume of the stock's own bars on the same days.
#ifndef QUILLMARK_REFHOST_DATA_QUOTE_PROOF_H_
#define QUILLMARK_REFHOST_DATA_QUOTE_PROOF_H_

#include <string>
#include <vector>

#include "refhost/data/day_bars.h"
#include "refhost/data/quote_csv.h"

namespace qm::refhost {

// What the proof found; both empty when the numbers agree with the units.
struct UnitVerdict {
  // What was seen and the factor that would fit; the piece is then not to
  // be trusted and is left out.
  std::string problem;
  // A drift of amount / (volume x close), as adjusted prices make it.
  std::string adjustedNote;
};

// "x1000", "x0.01": the factor 10^power.
std::string UnitFactorText(int power);

// The proof of `piece`, read from a file of `info`, by its own numbers.
// `ratios` is scratch storage.
UnitVerdict ProveUnits(const QuotePiece& piece, const QuoteFileInfo& info, std::vector<double>& ratios);

// The proof of the supplement `piece` (of a file of `info`) against `bars`,
// the stock's own bars: turnover x float shares / (volume x 100) on the
// days both hold, each value from the piece where it gives it, else from
// the bars. Nothing to prove (an empty verdict) without the three values.
UnitVerdict ProveSupplement(const QuotePiece& piece, const QuoteFileInfo& info, const DayBars& bars,
                            std::vector<double>& ratios);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_QUOTE_PROOF_H_
