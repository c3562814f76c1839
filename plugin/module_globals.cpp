#include "plugin/module_globals.h"

namespace qm {

ModuleGlobals& Module() {
  static ModuleGlobals globals;
  return globals;
}

std::string HostDataPath(const char* relative) {
  HostApp* app = Module().app;
  if (app == nullptr) return {};
  char root[256] = {};
  app->GetDataRoot(root, 255);
  root[255] = '\0';  // the text ends at the first NUL, never past the buffer
  return std::string(root) + relative;
}

}  // namespace qm
