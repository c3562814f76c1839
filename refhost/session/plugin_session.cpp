/*
 * Holds one plug-in object at a time and keeps its calls in a fixed order. Start fetches the
 * object and passes it to StartObject, which fills the info word, stages and result before any
 * OnStage call. A refusal after the object is held ends in Stop; infoWord_, stages_ and
 * initializeResult_ keep their last values afterwards.
 */
#include "refhost/session/plugin_session.h"

#include <cstring>

#include "interface/plugin_interfaces.h"
#include "refhost/session/host_objects.h"

namespace qm::refhost {

PluginSession::~PluginSession() { Stop(); }

bool PluginSession::Start(PluginEntry entry, std::string& error) {
  Stop();
  PluginMain* object = entry == nullptr ? nullptr : static_cast<PluginMain*>(entry(1, kPluginMainId));
  if (object == nullptr) {
    error = "DllGetPluginObject(1, 1) returned no plug-in object";
    return false;
  }
  return StartObject(object, error);
}

bool PluginSession::StartObject(PluginMain* object, std::string& error) {
  Stop();
  plugin_ = object;
  if (plugin_ == nullptr) {
    error = "no plug-in object";
    return false;
  }
  const void* info = plugin_->GetPluginInfo();
  infoWord_ = 0;
  if (info != nullptr) std::memcpy(&infoWord_, info, sizeof infoWord_);

  stages_.clear();
  const std::int32_t* list = plugin_->GetStageList();
  for (std::size_t i = 0; list != nullptr && list[i] != 0; ++i) {
    // A list of 64 stages followed by 0 passes, while a nonzero entry at index 64 is refused.
    if (i == kMaxStages) {
      error =
          "the stage list has no terminating 0 within " + std::to_string(kMaxStages) + " entries";
      Stop();
      return false;
    }
    stages_.push_back(list[i]);
  }

  initializeResult_ = plugin_->Initialize(host_.app());
  if (initializeResult_ == 0) {
    error = "Initialize returned 0 (a host service it needs is missing)";
    Stop();
    return false;
  }
  for (const std::int32_t stage : stages_) plugin_->OnStage(stage);
  return true;
}

void PluginSession::Stop() {
  if (plugin_ == nullptr) return;
  host_.ReleaseFiled();
  PluginMain* plugin = plugin_;
  // Cleared before Release, so a repeated Stop returns at once.
  plugin_ = nullptr;
  plugin->Release();
}

}  // namespace qm::refhost
