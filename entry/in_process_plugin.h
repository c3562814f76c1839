// A plug-in object made in this process together with the core it computes
// with, for the tools that run the plug-in's own calculators beside the
// host's slots (the reference host's average-price command and the Python
// package): no interface hands the average-price index or a sector's
// members out, so those tools reach the core here instead of casting the
// object they drive through its slots. The DLL never calls it, so the
// library's one export stays the only way into the shipped plug-in.
#ifndef QUILLMARK_ENTRY_IN_PROCESS_PLUGIN_H_
#define QUILLMARK_ENTRY_IN_PROCESS_PLUGIN_H_

#include "interface/plugin_interfaces.h"
#include "plugin/plugin_core.h"

namespace qm {

struct InProcessPlugin {
  PluginMain* object = nullptr;  // the new object as the host sees it; its Release ends it
  CoreRef core;                  // the object's core, valid as long as this is held
};

// A new plug-in object, as DllGetPluginObject(1, 1) makes it, and its core.
InProcessPlugin CreateInProcessPlugin();

}  // namespace qm

#endif  // QUILLMARK_ENTRY_IN_PROCESS_PLUGIN_H_
