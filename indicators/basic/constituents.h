// What the sector computations read from the plug-in object: the members of
// a sector on a day and each member's daily series.
//
// Both come from the plug-in object of the module-wide variables (its
// sector history model and its stock series cache). Before the plug-in was
// initialised there is no object, and every sector then has no members.
#ifndef QUILLMARK_INDICATORS_BASIC_CONSTITUENTS_H_
#define QUILLMARK_INDICATORS_BASIC_CONSTITUENTS_H_

#include <string>
#include <vector>

namespace qm {

class DaySeries;
class SecurityRef;

// Empties `codes`, then fills it with the codes of the members of `sector`
// on `date` (yyyymmdd), in the model's order, a stock once per membership
// holding the date. Any thread.
void ConstituentsOn(SecurityRef* sector, int date, std::vector<std::string>& codes);

// The daily series of stock `code`, owned by the plug-in's cache; null when
// the host has none. Any thread.
DaySeries* ConstituentSeries(const std::string& code);

}  // namespace qm

#endif  // QUILLMARK_INDICATORS_BASIC_CONSTITUENTS_H_
