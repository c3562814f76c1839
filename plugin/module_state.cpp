#include "plugin/module_state.h"

#include "plugin/module_globals.h"

namespace qm {
namespace {
thread_local const ModuleState* current_state = nullptr;

// Made on the first call of an operation, after process attach has stored
// the instance handle.
const ModuleState& LibraryState() {
  static const ModuleState state{Module().instance};
  return state;
}
}  // namespace

const ModuleState* CurrentModuleState() { return current_state; }

ModuleScope::ModuleScope() : previous_(current_state) { current_state = &LibraryState(); }

ModuleScope::~ModuleScope() { current_state = previous_; }

}  // namespace qm
