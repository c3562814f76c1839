// The module-wide variables: one set per loaded library, zero at load.
//
// Initialize stores the plug-in object and the host's objects here; every
// other part of the plug-in reaches them through Module(). They are written
// only during Initialize (and the instance handle at process attach) and
// read without a lock afterwards. The host's objects are never cleared; the
// plug-in pointer is cleared when that object ends, so that a computation
// of a group that outlives it finds no plug-in, as before Initialize.
#ifndef QUILLMARK_PLUGIN_MODULE_GLOBALS_H_
#define QUILLMARK_PLUGIN_MODULE_GLOBALS_H_

#include <string>

#include "host/host_app.h"
#include "host/host_types.h"

namespace qm {

class CSectorPlugin;
class QuoteSource;

struct ModuleGlobals {
  CSectorPlugin* plugin = nullptr;    // the object initialised last, null once it ends
  HostApp* app = nullptr;             // Initialize's argument
  HostDataService* data = nullptr;    // service 100, obtained once
  HostUiService* ui = nullptr;        // service 45, obtained once
  void* appSlot29 = nullptr;          // HostApp slot 29's object, kept only
  void* service94 = nullptr;          // service 94, kept only
  QuoteSource* quotes = nullptr;      // HostDataService object (7, 150), every Initialize
  ModuleHandle instance = nullptr;    // this library's instance, for its resources
};

// The library's one set of module-wide variables.
ModuleGlobals& Module();

// The host's data root followed directly by `relative` (host form, e.g.
// "ANALYSE\\Data\\HisBoard\\HisBoard.dat"), built anew on each call; the
// root comes from GetDataRoot with a 256-byte buffer and the limit 255.
// Empty when no HostApp was given.
std::string HostDataPath(const char* relative);

}  // namespace qm

#endif  // QUILLMARK_PLUGIN_MODULE_GLOBALS_H_
