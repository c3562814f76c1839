// The library's entry points on Windows: process attach, which starts the
// application object, and the one export through which the host obtains
// the plug-in object.
#include <windows.h>

#include "entry/plugin_app.h"
#include "entry/sector_plugin.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    return qm::TheApp().InitInstance(instance) ? TRUE : FALSE;
  }
  return TRUE;
}

// Exported undecorated through Quillmark.def: two 32-bit arguments, the
// caller cleans the stack; returns an interface pointer or null.
extern "C" void* DllGetPluginObject(int kind, int id) { return qm::CreatePluginObject(kind, id); }
