// The two interfaces of the plug-in object that the host calls.
//
// PluginMain is what DllGetPluginObject hands out: the host reads two static
// records, initialises the plug-in with its HostApp and notifies it of its
// start-up stages. MessageFilter lets the host pass window messages and
// idle time to the library's application object. Slot order is the
// declaration order (see interface/abi.h for the rules that keep it exact).
//
// Threads: the host calls Initialize, OnStage and Release (and the
// destructor slot) one at a time, never two at once, on a thread of its
// choosing. It may still be computing on other threads meanwhile (a filed
// group's Compute, see indicator_interfaces.h), so none of them may rely on
// no computation being in progress. Query, GetPluginInfo and GetStageList
// answer fixed things and may be called on any thread. The MessageFilter
// operations are part of the host's message loop and run on its
// user-interface thread.
//
// Ownership: the plug-in object is the host's from DllGetPluginObject on,
// and ends with Release. Host objects it is given (the HostApp and what
// that hands out) stay the host's; the plug-in never releases them.
#ifndef QUILLMARK_INTERFACE_PLUGIN_INTERFACES_H_
#define QUILLMARK_INTERFACE_PLUGIN_INTERFACES_H_

#include <cstdint>

#include "interface/abi.h"

namespace qm {

class HostApp;

// Interface numbers that Query answers.
constexpr int kPluginMainId = 1;
constexpr int kMessageFilterId = 91;

class PluginMain {
 public:
  // 0: this object's PluginMain for 0 and 1, its MessageFilter for 91, null
  // otherwise; the same object, no new one to end. Any thread.
  virtual void* QM_CALL Query(int id) = 0;
  // 1: the plug-in information record (four zero bytes); the plug-in's,
  // static, never freed. Any thread.
  virtual const void* QM_CALL GetPluginInfo() = 0;
  // 2: the stage list {50000, 70000, 0}; the plug-in's, static, never freed.
  // Any thread.
  virtual const std::int32_t* QM_CALL GetStageList() = 0;
  // 3: binds to the host's services and loads the data files; 1, or 0 when a
  // required service is missing. `app` stays the host's; the plug-in keeps it
  // and never releases it. One at a time with OnStage and Release.
  virtual int QM_CALL Initialize(HostApp* app) = 0;
  // 4: files the indicator groups (50000) or the chart indicator (70000);
  // each is the host's from its filing call on. One at a time with
  // Initialize and Release.
  virtual void QM_CALL OnStage(int stage) = 0;
  // 5: destroys the object; the interface pointers are invalid afterwards.
  // What it filed stays the host's and keeps working. One at a time with
  // Initialize and OnStage; computations may still run on other threads.
  virtual void QM_CALL Release() = 0;
  // 6: the destructor slot: destroys the object, frees it when bit 0 of
  // `flags` is set; returns the object's address. Called as Release is.
  virtual void* QM_CALL Destroy(std::uint32_t flags) = 0;

 protected:
  ~PluginMain() = default;
};

class MessageFilter {
 public:
  // 0: the same answers as PluginMain::Query, for the same object. Any
  // thread.
  virtual void* QM_CALL Query(int id) = 0;
  // 1: nonzero when the application object translated and dispatched `msg`
  // (a Windows MSG, the caller's, read during the call). User-interface
  // thread.
  virtual int QM_CALL PreTranslateMessage(void* msg) = 0;
  // 2: nonzero when the application object wants more idle time after idle
  // pass `count`. User-interface thread.
  virtual int QM_CALL OnIdle(std::int32_t count) = 0;

 protected:
  ~MessageFilter() = default;
};

}  // namespace qm

#endif  // QUILLMARK_INTERFACE_PLUGIN_INTERFACES_H_
