// The library's one module-wide variable: its instance handle.
//
// Process attach stores the handle (plugin_app.h) before the host can call
// the export; it never changes afterwards, and the library's own resources
// (the help icon, the help texts) are looked up under it. Everything else a
// part of the plug-in uses comes from the core it was made with
// (plugin_core.h), never from module-wide state.
#ifndef QUILLMARK_PLUGIN_MODULE_GLOBALS_H_
#define QUILLMARK_PLUGIN_MODULE_GLOBALS_H_

#include "interface/host_types.h"

namespace qm {

struct ModuleGlobals {
  ModuleHandle instance = nullptr;  // this library's instance, for its resources
};

// The library's module-wide variables.
ModuleGlobals& Module();

}  // namespace qm

#endif  // QUILLMARK_PLUGIN_MODULE_GLOBALS_H_
