/*
 * A function-local static, built on the first call, serves every caller.
 */
#include "plugin/module_globals.h"

namespace qm {

ModuleGlobals& Module() {
  static ModuleGlobals globals;
  return globals;
}

}  // namespace qm
