/*
 * Builds a plug-in object and hands out its core.
 */
#include "entry/in_process_plugin.h"

#include "entry/sector_plugin.h"

namespace qm {

InProcessPlugin CreateInProcessPlugin() {
  auto* plugin = new CSectorPlugin();
  // Copies the counted reference, so the core outlives Release.
  return {plugin, plugin->core()};
}

}  // namespace qm
