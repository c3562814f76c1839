// PluginSession: the plug-in's life in the reference host, driven as the
// host drives it, through the export and the slots only.
//
// Start obtains the plug-in object with DllGetPluginObject(1, 1), reads its
// information record and its stage list, calls Initialize with the host's
// HostApp and then OnStage for each listed stage, in order. Stop ends the
// session as the host shuts down: every group and indicator the plug-in
// filed is released (the host owns them), then the plug-in object.
#ifndef QUILLMARK_REFHOST_SESSION_PLUGIN_SESSION_H_
#define QUILLMARK_REFHOST_SESSION_PLUGIN_SESSION_H_

#include <cstdint>
#include <string>
#include <vector>

namespace qm {
class PluginMain;
}

namespace qm::refhost {

class ReferenceHost;

// DllGetPluginObject: two 32-bit arguments, the caller cleans the stack.
using PluginEntry = void* (*)(int kind, int id);

// A stage list longer than this has lost its terminating 0.
constexpr std::size_t kMaxStages = 64;

class PluginSession {
 public:
  // The session serves `host`, which must outlive it.
  explicit PluginSession(ReferenceHost& host) : host_(host) {}
  // Stops the session if it still runs.
  ~PluginSession();
  PluginSession(const PluginSession&) = delete;
  PluginSession& operator=(const PluginSession&) = delete;

  // Starts the plug-in through `entry`. False with a GBK `error` when no
  // object comes back, the stage list has no end or Initialize returns 0;
  // the session is then stopped.
  bool Start(PluginEntry entry, std::string& error);
  // The same for the plug-in object `object`, already made (null: none).
  bool StartObject(PluginMain* object, std::string& error);
  // Releases the filed objects, then the plug-in object; nothing when not started.
  void Stop();

  bool running() const { return plugin_ != nullptr; }
  // The plug-in object while the session runs, null otherwise.
  PluginMain* plugin() const { return plugin_; }
  // The four bytes of the plug-in information record, as a little-endian word.
  std::uint32_t infoWord() const { return infoWord_; }
  // The stage list without its terminating 0.
  const std::vector<std::int32_t>& stages() const { return stages_; }
  int initializeResult() const { return initializeResult_; }

 private:
  ReferenceHost& host_;
  PluginMain* plugin_ = nullptr;
  std::uint32_t infoWord_ = 0;
  std::vector<std::int32_t> stages_;
  int initializeResult_ = 0;
};

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_SESSION_PLUGIN_SESSION_H_
