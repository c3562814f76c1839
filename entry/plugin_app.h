// CSectorPluginApp: the library's application object.
//
// One static instance per loaded library. At process attach it records the
// library's instance handle, under which the library's own resources (the
// help icon, the help texts) are found. The host forwards window messages
// and idle time to it through MessageFilter; the library has no main
// window, accelerators or dialogs of its own, so it translates no message
// and has idle work only on the first idle pass.
#ifndef QUILLMARK_ENTRY_PLUGIN_APP_H_
#define QUILLMARK_ENTRY_PLUGIN_APP_H_

#include <cstdint>

#include "interface/host_types.h"

namespace qm {

class CSectorPluginApp {
 public:
  CSectorPluginApp() = default;
  CSectorPluginApp(const CSectorPluginApp&) = delete;
  CSectorPluginApp& operator=(const CSectorPluginApp&) = delete;

  // Stores `instance` as the module instance handle; true, loading goes on.
  bool InitInstance(ModuleHandle instance);
  // False: nothing of this library's is translated before dispatch.
  bool PreTranslateMessage(const void* msg);
  // True when more idle time is wanted after idle pass `count`: only for
  // the first pass (count below 1).
  bool OnIdle(std::int32_t count);
};

// The library's one application object.
CSectorPluginApp& TheApp();

}  // namespace qm

#endif  // QUILLMARK_ENTRY_PLUGIN_APP_H_
