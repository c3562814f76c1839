/*
 * Checks that nested scopes unwind to null on this thread, and that HostCall passes on a result or
 * swaps a throw for the failure value.
 */
#include "plugin/module_state.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace qm {
namespace {

TEST(ModuleState, ScopesNestAndRestoreTheCallersState) {
  EXPECT_EQ(CurrentModuleState(), nullptr);
  {
    ModuleScope outer;
    const ModuleState* ours = CurrentModuleState();
    ASSERT_NE(ours, nullptr);
    {
      ModuleScope inner;
      EXPECT_EQ(CurrentModuleState(), ours);
    }
    // Fails if the inner destructor cleared the state instead of restoring its saved pointer.
    EXPECT_EQ(CurrentModuleState(), ours);
  }
  EXPECT_EQ(CurrentModuleState(), nullptr);
}

TEST(ModuleState, HostCallTurnsExceptionsIntoTheFailureResult) {
  EXPECT_EQ(HostCall(101, [] { return 0; }), 0);
  EXPECT_EQ(HostCall(101, []() -> int { throw std::bad_alloc(); }), 101);
  EXPECT_EQ(HostCall(static_cast<void*>(nullptr), []() -> void* { throw std::runtime_error("x"); }),
            nullptr);
  bool ran = false;
  HostCall([&] {
    ran = true;
    // Not a std::exception, so only a catch-all stops it before noexcept would terminate.
    throw 1;
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(CurrentModuleState(), nullptr);  // restored on the exceptional path too
}

}  // namespace
}  // namespace qm
