/*
 * Hands each request to the plug-in object held in the module-wide variables, looked up anew on
 * every call, and answers no members or a null series while there is none.
 */
#include "indicators/basic/constituents.h"

#include <cstdint>

#include "plugin/module_globals.h"
#include "plugin/sector_plugin.h"

namespace qm {

void ConstituentsOn(SecurityRef* sector, int date, std::vector<std::string>& codes) {
  const CSectorPlugin* plugin = Module().plugin;
  if (plugin == nullptr) {
    codes.clear();
    return;
  }
  plugin->history().GetConstituents(sector, static_cast<std::uint32_t>(date), codes);
}

DaySeries* ConstituentSeries(const std::string& code) {
  CSectorPlugin* plugin = Module().plugin;
  return plugin == nullptr ? nullptr : plugin->FindSeries(code.c_str());
}

}  // namespace qm
