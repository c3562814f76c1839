/*
 * Keeps the instance handle in the module globals, so the object, built on the first TheApp()
 * call, holds no state itself.
 */
#include "entry/plugin_app.h"

#include "plugin/module_globals.h"

namespace qm {

bool CSectorPluginApp::InitInstance(ModuleHandle instance) {
  Module().instance = instance;
  return true;
}

bool CSectorPluginApp::PreTranslateMessage(const void*) { return false; }

bool CSectorPluginApp::OnIdle(std::int32_t count) { return count < 1; }

CSectorPluginApp& TheApp() {
  static CSectorPluginApp app;
  return app;
}

}  // namespace qm
