// The conformance host's map of the binary interface: the slot numbers of
// the plug-in's interfaces and of the host's objects, the numbers the
// plug-in asks for, and the plug-in's operations called by slot. Nothing
// here comes from the project's own headers, so a slot that moves on either
// side shows up in the tests.
#ifndef QUILLMARK_TESTS_CONFORMANCE_SLOTS_H_
#define QUILLMARK_TESTS_CONFORMANCE_SLOTS_H_

#include <windows.h>

#include <cstdint>
#include <string>

namespace conformance {

// The member-function convention of the host's compiler on 32-bit Windows:
// the object in ECX, the callee pops the arguments.
#define HOST_CALL __attribute__((thiscall))

// ---------------------------------------------------------------------------
// Slot numbers of the plug-in's interfaces.

namespace plugin_main {
constexpr int kQuery = 0;
constexpr int kGetPluginInfo = 1;
constexpr int kGetStageList = 2;
constexpr int kInitialize = 3;
constexpr int kOnStage = 4;
constexpr int kRelease = 5;
constexpr int kDestructor = 6;
}  // namespace plugin_main

namespace message_filter {
constexpr int kQuery = 0;
constexpr int kPreTranslateMessage = 1;
constexpr int kOnIdle = 2;
}  // namespace message_filter

namespace indicator_group {
constexpr int kQuery = 0;
constexpr int kGetParamCount = 1;
constexpr int kGetParamInfo = 2;
constexpr int kFindIndicator = 3;
constexpr int kRelease = 4;
constexpr int kGetGroupName = 5;
constexpr int kGetIndicatorId = 6;
constexpr int kGetIndicatorSet = 7;
constexpr int kGetIndicatorNames = 8;
constexpr int kDestructor = 9;
}  // namespace indicator_group

namespace indicator_set {
constexpr int kQuery = 0;
constexpr int kSetOutputId = 1;
constexpr int kGetOutputId = 2;
constexpr int kGetOutputCount = 3;
constexpr int kCompute = 4;
constexpr int kGetOutputName = 5;
constexpr int kReserved6 = 6;
constexpr int kReserved7 = 7;
constexpr int kReserved8 = 8;
constexpr int kReserved9 = 9;
constexpr int kDestructor = 10;
}  // namespace indicator_set

namespace chart_indicator {
constexpr int kQuery = 0;
constexpr int kGetName = 1;
constexpr int kGetShortName = 2;
constexpr int kRelease = 4;
}  // namespace chart_indicator

constexpr int kPluginMainId = 1;
constexpr int kMessageFilterId = 91;
constexpr int kIndicatorSetId = 117;
constexpr int kIndicatorGroupId = 120;
constexpr int kChartIndicatorId = 122;
constexpr int kChartLayerId = 171;

// ---------------------------------------------------------------------------
// Slot numbers of the host's objects, and the numbers the plug-in asks for.

namespace host_app {
constexpr int kGetDataRoot = 7;
constexpr int kGetService = 9;
constexpr int kSlot29 = 29;
constexpr int kGetScreenDpi = 144;
}  // namespace host_app

namespace host_data {
constexpr int kGetObject = 1;
}

namespace host_ui {
constexpr int kLoadText = 8;
constexpr int kLoadIconImage = 14;
constexpr int kGetCharset = 18;
constexpr int kGetFaceName = 19;
constexpr int kGetFontSizeBase = 50;
}  // namespace host_ui

namespace registry_provider {
constexpr int kQueryByGuid = 3;
}

namespace indicator_registry {
constexpr int kGetOutputTable = 5;
constexpr int kGetGroupCatalog = 6;
constexpr int kGetIndicatorCatalog = 7;
}  // namespace indicator_registry

namespace output_table {
constexpr int kRegisterOutput = 4;
constexpr int kUnregisterOutput = 5;
constexpr int kFindOutput = 6;
}  // namespace output_table

namespace group_catalog {
constexpr int kAddGroup = 3;
constexpr int kGetCategory = 7;
}  // namespace group_catalog

namespace indicator_catalog {
constexpr int kGetCategory = 1;
constexpr int kAddIndicator = 2;
}  // namespace indicator_catalog

namespace quote_source {
constexpr int kFindStock = 4;
}

namespace stock {
constexpr int kGetDaySeries = 9;
}

namespace day_series {
constexpr int kGetDate = 3;
constexpr int kGetValue = 12;
constexpr int kRelease = 14;
constexpr int kFindDate = 16;
}  // namespace day_series

namespace calc_context {
constexpr int kGetSecurity = 1;
constexpr int kGetBarCount = 2;
constexpr int kGetBarDate = 3;
constexpr int kGetOutputBuffer = 8;
constexpr int kFindDate = 16;
}  // namespace calc_context

namespace security_ref {
constexpr int kGetCode = 2;
}

constexpr int kServiceData = 100;
constexpr int kServiceUi = 45;
constexpr int kService94 = 94;
constexpr int kKindRegistry = 23, kNumberRegistry = 193;
constexpr int kKindQuotes = 7, kNumberQuotes = 150;

// The interface identifier of IndicatorRegistry as it lies in memory.
constexpr unsigned char kRegistryGuid[16] = {0x77, 0x11, 0x30, 0x87, 0x67, 0xFF, 0xB8, 0x4E,
                                             0xB6, 0x8E, 0x9A, 0xA4, 0x3F, 0xB4, 0xD3, 0x27};

// ---------------------------------------------------------------------------
// The plug-in's side.

// Calls slot `slot` of the plug-in interface `object` as a member function.
template <class R, class... A>
R CallSlot(void* object, int slot, A... args) {
  using Operation = R(HOST_CALL*)(void*, A...);
  void* const* table = *static_cast<void* const* const*>(object);
  return reinterpret_cast<Operation>(table[slot])(object, args...);
}

// The operations of PluginMain, by slot.
struct PluginMain {
  void* p;
  void* Query(int id) const { return CallSlot<void*>(p, plugin_main::kQuery, id); }
  const unsigned char* GetPluginInfo() const {
    return CallSlot<const unsigned char*>(p, plugin_main::kGetPluginInfo);
  }
  const std::int32_t* GetStageList() const { return CallSlot<const std::int32_t*>(p, plugin_main::kGetStageList); }
  int Initialize(void* app) const { return CallSlot<int>(p, plugin_main::kInitialize, app); }
  void OnStage(int stage) const { CallSlot<void>(p, plugin_main::kOnStage, stage); }
  void Release() const { CallSlot<void>(p, plugin_main::kRelease); }
  void Destroy(std::uint32_t flags) const { CallSlot<void*>(p, plugin_main::kDestructor, flags); }
};

// The operations of MessageFilter, by slot.
struct MessageFilter {
  void* p;
  void* Query(int id) const { return CallSlot<void*>(p, message_filter::kQuery, id); }
  int PreTranslateMessage(MSG* msg) const { return CallSlot<int>(p, message_filter::kPreTranslateMessage, msg); }
  int OnIdle(std::int32_t count) const { return CallSlot<int>(p, message_filter::kOnIdle, count); }
};

// The operations of IndicatorSet, by slot.
struct IndicatorSet {
  void* p;
  void* Query(int id) const { return CallSlot<void*>(p, indicator_set::kQuery, id); }
  void SetOutputId(int position, int id) const { CallSlot<void>(p, indicator_set::kSetOutputId, position, id); }
  int GetOutputId(int position) const { return CallSlot<int>(p, indicator_set::kGetOutputId, position); }
  int GetOutputCount() const { return CallSlot<int>(p, indicator_set::kGetOutputCount); }
  int Compute(void* context, int reserved1, int reserved2, int id) const {
    return CallSlot<int>(p, indicator_set::kCompute, context, reserved1, reserved2, id);
  }
  void GetOutputName(char* buffer, int id) const { CallSlot<void>(p, indicator_set::kGetOutputName, buffer, id); }
  int Reserved6(int value) const { return CallSlot<int>(p, indicator_set::kReserved6, value); }
  int Reserved7() const { return CallSlot<int>(p, indicator_set::kReserved7); }
  void Reserved8(int value) const { CallSlot<void>(p, indicator_set::kReserved8, value); }
  int Reserved9(int value) const { return CallSlot<int>(p, indicator_set::kReserved9, value); }
  void Destroy(std::uint32_t flags) const { CallSlot<void*>(p, indicator_set::kDestructor, flags); }
};

// The operations of IndicatorGroup, by slot.
struct IndicatorGroup {
  void* p;
  void* Query(int id) const { return CallSlot<void*>(p, indicator_group::kQuery, id); }
  int GetParamCount() const { return CallSlot<int>(p, indicator_group::kGetParamCount); }
  void GetParamInfo(std::int32_t* out) const { CallSlot<void>(p, indicator_group::kGetParamInfo, out); }
  int FindIndicator(const char* name) const { return CallSlot<int>(p, indicator_group::kFindIndicator, name); }
  void Release() const { CallSlot<void>(p, indicator_group::kRelease); }
  const char* GetGroupName() const { return CallSlot<const char*>(p, indicator_group::kGetGroupName); }
  int GetIndicatorId(const float* params, int count, std::int32_t* id, const char* name) const {
    return CallSlot<int>(p, indicator_group::kGetIndicatorId, params, count, id, name);
  }
  IndicatorSet GetIndicatorSet(const float* params, int count) const {
    return {CallSlot<void*>(p, indicator_group::kGetIndicatorSet, params, count)};
  }
  void GetIndicatorNames(void** list) const { CallSlot<void>(p, indicator_group::kGetIndicatorNames, list); }
  void Destroy(std::uint32_t flags) const { CallSlot<void*>(p, indicator_group::kDestructor, flags); }
};

// The operations of ChartIndicator that the host uses without a chart pane, by slot.
struct ChartIndicator {
  void* p;
  void* Query(int id) const { return CallSlot<void*>(p, chart_indicator::kQuery, id); }
  const char* GetName() const { return CallSlot<const char*>(p, chart_indicator::kGetName); }
  const char* GetShortName() const { return CallSlot<const char*>(p, chart_indicator::kGetShortName); }
  void Release() const { CallSlot<void>(p, chart_indicator::kRelease); }
};

// Quillmark.dll from this program's folder, loaded for the life of the object.
class Library {
 public:
  Library() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    path_.assign(path, n);
    path_ = path_.substr(0, path_.find_last_of("\\/") + 1) + "Quillmark.dll";
    module_ = LoadLibraryA(path_.c_str());
    if (module_ == nullptr) {
      error_ = "LoadLibraryA(" + path_ + ") failed with error " + std::to_string(GetLastError());
      return;
    }
    FARPROC entry = GetProcAddress(module_, "DllGetPluginObject");
    if (entry == nullptr) {
      error_ = path_ + " exports no DllGetPluginObject";
      return;
    }
    entry_ = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(entry));
  }
  ~Library() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool ok() const { return entry_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

  // What DllGetPluginObject answers for (kind, number).
  void* GetPluginObject(int kind, int number) const { return entry_(kind, number); }

 private:
  using Entry = void* (*)(int, int);
  std::string path_;
  std::string error_;
  HMODULE module_ = nullptr;
  Entry entry_ = nullptr;
};

// True when no module of that path is loaded any more.
inline bool Unloaded(const std::string& path) { return GetModuleHandleA(path.c_str()) == nullptr; }

}  // namespace conformance

#endif  // QUILLMARK_TESTS_CONFORMANCE_SLOTS_H_
