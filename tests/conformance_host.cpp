// The conformance host: a stand-in for the host application that knows the
// binary interface only by its slot numbers.
//
// It loads Quillmark.dll from its own folder with LoadLibraryA, finds
// DllGetPluginObject by name and drives the plug-in through raw slot
// indices. Its own objects (HostApp, HostDataService, the registry provider,
// IndicatorRegistry, the catalogues, QuoteSource, stocks, DaySeries and the
// rest) are tables of thiscall functions filled at the host's slot numbers;
// every other slot of every table stops the program with the object's name
// and the slot. Nothing of the project's own headers is included, so a slot
// that moves on either side of the interface shows up here: as a call that
// lands on the wrong operation, a call to an unexpected slot, or a wrong
// answer.
//
// Every call the plug-in makes on a host object is recorded as a line of
// text ("HostApp.GetService(100)"), which the tests compare with the calls
// the host expects, in order. Each test loads the library afresh, so its
// module-wide state starts at zero as at a real host's start.
//
// The indicator tests give the host a small data root: a sector history
// file written here byte by byte, a quote source of five stocks and
// calculation contexts (CalcContext, SecurityRef) with guarded output
// buffers. They drive the filed groups through IndicatorGroup and
// IndicatorSet by slot and compare every computed float, bit for bit, with
// the value this file works out from the indicators' definitions over the
// same data.
//
// Run without arguments it is a GoogleTest program; with --report it prints
// in plain words what the library answered at each step instead, ending
// with the table of what the groups computed for the fixture sector.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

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
// Host objects.

class Host;

// A host object as the plug-in sees it: the address of its table of
// operations first, then what the host keeps about it.
struct HostObject {
  const void* const* table;
  Host* host;
  const char* name;  // as it appears in the call record
  int index;         // which stock or series, for the objects there are many of
};
static_assert(offsetof(HostObject, table) == 0, "the table pointer comes first");

// Every table has this many slots; HostApp's highest is 144.
constexpr std::size_t kTableSize = 160;

// A slot the host does not serve: the plug-in was not meant to call it.
// Returning would unbalance the caller's stack (the arguments are unknown),
// so the program ends here, saying where the call landed.
template <int Slot>
HOST_CALL void Unserved(HostObject* self) {
  std::fprintf(stderr, "conformance host: the plug-in called slot %d of %s, which it must not use\n", Slot,
               self->name);
  std::fflush(stderr);
  ExitProcess(3);
}

template <class Fn>
const void* Entry(Fn fn) {
  return reinterpret_cast<const void*>(fn);
}

template <std::size_t... I>
std::vector<const void*> UnservedTable(std::index_sequence<I...>) {
  return {Entry(&Unserved<static_cast<int>(I)>)...};
}

// A table where every slot is unserved except those `served` names.
std::vector<const void*> MakeTable(std::initializer_list<std::pair<int, const void*>> served) {
  std::vector<const void*> table = UnservedTable(std::make_index_sequence<kTableSize>());
  for (const auto& [slot, fn] : served) table[static_cast<std::size_t>(slot)] = fn;
  return table;
}

// True when `p` can be a pointer the plug-in hands over (not a small number
// that landed in a pointer argument because a slot moved).
bool Plausible(const void* p) { return reinterpret_cast<std::uintptr_t>(p) >= 0x10000; }

std::string GuidText(const unsigned char* g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[3],
                g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return text;
}

// GBK text (the host's code page) as UTF-8, for the record and the report.
std::string Utf8(const char* gbk) {
  if (!Plausible(gbk)) return "<bad text pointer>";
  int wide = MultiByteToWideChar(936, 0, gbk, -1, nullptr, 0);
  if (wide <= 0) return "<undecodable text>";
  std::wstring w(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(936, 0, gbk, -1, w.data(), wide);
  int bytes = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, out.data(), bytes, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(bytes) - 1);
  return out;
}

// One trading day of a stock: its date and the values of its fields.
struct Bar {
  int date;
  std::map<int, float> fields;
};

// A stock the quote source knows, and how often its series were handed out
// and released.
struct StockData {
  std::string code;
  std::vector<Bar> bars;
  std::string name;        // "Stock(600000)"
  std::string seriesName;  // "DaySeries(600000)"
  int seriesFetched = 0;
  int seriesReleased = 0;
};

// The bar that FindDate answers for `date`: the last bar dated on or before
// it, so a stock suspended that day answers its previous trading day; -1
// when every bar is later.
int BarOnOrBefore(const std::vector<int>& dates, int date) {
  int found = -1;
  for (std::size_t i = 0; i < dates.size() && dates[i] <= date; ++i) found = static_cast<int>(i);
  return found;
}

std::vector<int> DatesOf(const std::vector<Bar>& bars) {
  std::vector<int> dates;
  for (const Bar& bar : bars) dates.push_back(bar.date);
  return dates;
}

// What an output buffer holds where the plug-in has not written.
constexpr float kUntouched = -7777.25f;
// Elements of kUntouched before and after the bars of every output buffer,
// to catch writes outside it.
constexpr std::size_t kGuard = 4;

// A calculation context for one security, with an output buffer per id.
struct ContextData {
  std::string code;          // what the security's GetCode answers
  bool security = true;      // GetSecurity answers null when false
  std::vector<int> dates;    // the bars; GetBarCount answers their number
  std::string name;          // "CalcContext(880471)"
  std::string securityName;  // "SecurityRef(880471)"
  std::map<int, std::vector<float>> buffers;  // kGuard, one float per bar, kGuard
};

// The tables, shared by every host; what differs between hosts is in Host.
struct Tables;
const Tables& HostTables();

// The host: its objects, what it answers, and the record of every call.
class Host {
 public:
  // What the host refuses or lacks; everything is served by default.
  struct Options {
    int refusedService = 0;  // GetService answers 0 for this number
    bool provider = true;    // GetObject(23, 193) answers the registry provider
    bool registry = true;    // QueryByGuid answers the IndicatorRegistry
  };

  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Options options;

  // The id that the first RegisterOutput answers; each later one answers the next.
  static constexpr int kFirstOutputId = 1000;

  // The calls made on host objects so far, in order.
  const std::vector<std::string>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  void Record(std::string call) { calls_.push_back(std::move(call)); }

  // The HostApp interface to hand to Initialize.
  void* app() { return &app_; }
  // The data root this host hands out: a folder of its own, ending in '\'.
  const std::string& dataRoot() const { return dataRoot_; }
  // True when the data root holds no file or folder.
  bool DataRootIsEmpty() const;

  // The 16 bytes passed to the last QueryByGuid (zero before the first, or
  // after ForgetGuid).
  std::vector<unsigned char> lastGuid() const { return {lastGuid_, lastGuid_ + sizeof lastGuid_}; }
  void ForgetGuid() { std::memset(lastGuid_, 0, sizeof lastGuid_); }

  // Adds a stock to the quote source; the result stays valid for the host's life.
  StockData& AddStock(const std::string& code, std::vector<Bar> bars);
  const std::deque<StockData>& stocks() const { return stocks_; }

  // What the catalogues were given.
  const std::vector<void*>& filedGroups() const { return filedGroups_; }
  const std::vector<void*>& filedIndicators() const { return filedIndicators_; }
  // The category ids handed out so far, by name (UTF-8).
  const std::map<std::string, int>& categories() const { return categories_; }
  // The set that RegisterOutput was given for `id`; null for an id never handed out.
  void* registeredSet(int id) const;

  // The formula outputs that FindOutput knows, by name (UTF-8), with the
  // DaySeries field that holds each one's values; empty at first.
  std::map<std::string, int> formulaOutputs;

  // A new CalcContext for the security `code` over the bars `dates`, with an
  // output buffer for each of `buffered`, every element kUntouched. With
  // `security` false, GetSecurity answers null. Valid for the host's life.
  void* AddContext(const std::string& code, std::vector<int> dates, const std::vector<int>& buffered,
                   bool security = true);
  // What the context made by AddContext holds now.
  const ContextData& context(void* object) const;
  // The values in the buffer of `id` of `object`, one per bar, without the guards.
  std::vector<float> Output(void* object, int id) const;

 private:
  friend const Tables& HostTables();

  // HostApp.
  static HOST_CALL int GetDataRoot(HostObject* self, char* buffer, int limit);
  static HOST_CALL int GetService(HostObject* self, int number, void** out);
  static HOST_CALL void* Slot29(HostObject* self);
  static HOST_CALL int GetScreenDpi(HostObject* self);
  // HostDataService.
  static HOST_CALL void* DataGetObject(HostObject* self, int kind, int number);
  // HostUiService.
  static HOST_CALL int LoadText(HostObject* self, HMODULE module, int id, char* buffer, int limit);
  static HOST_CALL HICON LoadIconImage(HostObject* self, HMODULE module, int id, int kind, int width, int height,
                                       int flags);
  static HOST_CALL int GetCharset(HostObject* self);
  static HOST_CALL const char* GetFaceName(HostObject* self, int which);
  static HOST_CALL int GetFontSizeBase(HostObject* self);
  // Registry provider and IndicatorRegistry.
  static HOST_CALL void* QueryByGuid(HostObject* self, const unsigned char* guid);
  static HOST_CALL void* GetOutputTable(HostObject* self);
  static HOST_CALL void* GetGroupCatalog(HostObject* self);
  static HOST_CALL void* GetIndicatorCatalog(HostObject* self);
  // OutputTable.
  static HOST_CALL int RegisterOutput(HostObject* self, void* set);
  static HOST_CALL int UnregisterOutput(HostObject* self, int id);
  static HOST_CALL int FindOutput(HostObject* self, const char* name, int* field);
  // The catalogues.
  static HOST_CALL int GroupGetCategory(HostObject* self, const char* name, int flag);
  static HOST_CALL int AddGroup(HostObject* self, void* group, int category);
  static HOST_CALL int IndicatorGetCategory(HostObject* self, const char* name, int flag);
  static HOST_CALL int AddIndicator(HostObject* self, void* indicator, int category);
  // QuoteSource, stocks and their series.
  static HOST_CALL void* FindStock(HostObject* self, const char* code);
  static HOST_CALL void* GetDaySeries(HostObject* self, int from, int count);
  static HOST_CALL int SeriesGetDate(HostObject* self, int bar);
  static HOST_CALL float SeriesGetValue(HostObject* self, int bar, int field);
  static HOST_CALL int SeriesRelease(HostObject* self);
  static HOST_CALL int SeriesFindDate(HostObject* self, int date);
  // CalcContext and its SecurityRef.
  static HOST_CALL void* ContextGetSecurity(HostObject* self);
  static HOST_CALL int ContextGetBarCount(HostObject* self);
  static HOST_CALL int ContextGetBarDate(HostObject* self, int bar);
  static HOST_CALL float* ContextGetOutputBuffer(HostObject* self, int id);
  static HOST_CALL int ContextFindDate(HostObject* self, int date);
  static HOST_CALL const char* SecurityGetCode(HostObject* self);

  HostObject Make(const std::vector<const void*>& table, const char* name) { return {table.data(), this, name, 0}; }
  int CategoryId(const std::string& name);

  std::vector<std::string> calls_;
  std::string dataRoot_;
  unsigned char lastGuid_[16] = {};
  std::deque<StockData> stocks_;
  std::deque<HostObject> stockObjects_;
  std::deque<HostObject> series_;  // one per GetDaySeries, index = the stock's
  std::map<std::string, int> categories_;
  std::vector<void*> filedGroups_;
  std::vector<void*> filedIndicators_;
  std::map<int, void*> registeredSets_;
  int nextOutputId_ = kFirstOutputId;
  std::deque<ContextData> contexts_;
  std::deque<HostObject> contextObjects_;   // index = the context's
  std::deque<HostObject> securityObjects_;  // index = the context's

  HostObject app_, data_, ui_, slot29_, service94_, provider_, registry_, outputs_, groups_, indicators_, quotes_;
};

struct Tables {
  std::vector<const void*> app, data, ui, opaque, provider, registry, outputs, groups, indicators, quotes, stock,
      series, context, security;
};

Host::Host()
    : app_(Make(HostTables().app, "HostApp")),
      data_(Make(HostTables().data, "HostDataService")),
      ui_(Make(HostTables().ui, "HostUiService")),
      slot29_(Make(HostTables().opaque, "the HostApp slot-29 object")),
      service94_(Make(HostTables().opaque, "service 94")),
      provider_(Make(HostTables().provider, "RegistryProvider")),
      registry_(Make(HostTables().registry, "IndicatorRegistry")),
      outputs_(Make(HostTables().outputs, "OutputTable")),
      groups_(Make(HostTables().groups, "GroupCatalog")),
      indicators_(Make(HostTables().indicators, "IndicatorCatalog")),
      quotes_(Make(HostTables().quotes, "QuoteSource")) {
  static int hosts = 0;
  char temp[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof temp, temp);
  char name[64];
  std::snprintf(name, sizeof name, "qm-conformance-%lu-%d", GetCurrentProcessId(), ++hosts);
  dataRoot_ = std::string(temp, n) + name;
  CreateDirectoryA(dataRoot_.c_str(), nullptr);
  dataRoot_ += '\\';
}

// Deletes `folder` (ending in '\') and everything in it.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(folder + name + "\\");
      } else {
        DeleteFileA((folder + name).c_str());
      }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryA(folder.c_str());
}

Host::~Host() { RemoveTree(dataRoot_); }

bool Host::DataRootIsEmpty() const {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((dataRoot_ + "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    std::string name = entry.cFileName;
    if (name != "." && name != "..") empty = false;
  } while (empty && FindNextFileA(find, &entry));
  FindClose(find);
  return empty;
}

StockData& Host::AddStock(const std::string& code, std::vector<Bar> bars) {
  StockData& s = stocks_.emplace_back();
  s.code = code;
  s.bars = std::move(bars);
  s.name = "Stock(" + code + ")";
  s.seriesName = "DaySeries(" + code + ")";
  HostObject& object = stockObjects_.emplace_back(Make(HostTables().stock, s.name.c_str()));
  object.index = static_cast<int>(stocks_.size() - 1);
  return s;
}

int Host::CategoryId(const std::string& name) {
  auto it = categories_.find(name);
  if (it != categories_.end()) return it->second;
  int id = 500 + static_cast<int>(categories_.size());
  categories_[name] = id;
  return id;
}

HOST_CALL int Host::GetDataRoot(HostObject* self, char* buffer, int limit) {
  self->host->Record("HostApp.GetDataRoot(" + std::to_string(limit) + ")");
  if (!Plausible(buffer) || limit <= 0) return 0;
  std::size_t n = std::min(self->host->dataRoot_.size(), static_cast<std::size_t>(limit - 1));
  std::memcpy(buffer, self->host->dataRoot_.data(), n);
  buffer[n] = '\0';
  return 1;
}

HOST_CALL int Host::GetService(HostObject* self, int number, void** out) {
  Host* host = self->host;
  host->Record("HostApp.GetService(" + std::to_string(number) + ")");
  if (number == host->options.refusedService || !Plausible(out)) return 0;
  HostObject* service = number == kServiceData ? &host->data_
                        : number == kServiceUi ? &host->ui_
                        : number == kService94 ? &host->service94_
                                               : nullptr;
  if (service == nullptr) return 0;
  *out = service;
  return 1;
}

HOST_CALL void* Host::Slot29(HostObject* self) {
  self->host->Record("HostApp.Slot29()");
  return &self->host->slot29_;
}

HOST_CALL int Host::GetScreenDpi(HostObject* self) {
  self->host->Record("HostApp.GetScreenDpi()");
  return 96;
}

HOST_CALL void* Host::DataGetObject(HostObject* self, int kind, int number) {
  Host* host = self->host;
  host->Record("HostDataService.GetObject(" + std::to_string(kind) + ", " + std::to_string(number) + ")");
  if (kind == kKindRegistry && number == kNumberRegistry) return host->options.provider ? &host->provider_ : nullptr;
  if (kind == kKindQuotes && number == kNumberQuotes) return &host->quotes_;
  return nullptr;
}

HOST_CALL int Host::LoadText(HostObject* self, HMODULE module, int id, char* buffer, int limit) {
  self->host->Record("HostUiService.LoadText(" + std::to_string(id) + ", " + std::to_string(limit) + ")");
  if (!Plausible(buffer) || limit <= 0) return 0;
  return LoadStringA(module, static_cast<UINT>(id), buffer, limit);
}

HOST_CALL HICON Host::LoadIconImage(HostObject* self, HMODULE module, int id, int kind, int width, int height,
                                    int flags) {
  self->host->Record("HostUiService.LoadIconImage(" + std::to_string(id) + ", " + std::to_string(kind) + ", " +
                     std::to_string(width) + ", " + std::to_string(height) + ", " + std::to_string(flags) + ")");
  return static_cast<HICON>(
      LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_ICON, width, height, static_cast<UINT>(flags)));
}

HOST_CALL int Host::GetCharset(HostObject* self) {
  self->host->Record("HostUiService.GetCharset()");
  return 134;  // GB2312
}

HOST_CALL const char* Host::GetFaceName(HostObject* self, int which) {
  self->host->Record("HostUiService.GetFaceName(" + std::to_string(which) + ")");
  return "WenQuanYi Micro Hei";
}

HOST_CALL int Host::GetFontSizeBase(HostObject* self) {
  self->host->Record("HostUiService.GetFontSizeBase()");
  return 96;  // 12-pixel fonts
}

HOST_CALL void* Host::QueryByGuid(HostObject* self, const unsigned char* guid) {
  Host* host = self->host;
  if (!Plausible(guid)) {
    host->Record("RegistryProvider.QueryByGuid(<bad pointer>)");
    return nullptr;
  }
  std::memcpy(host->lastGuid_, guid, sizeof host->lastGuid_);
  host->Record("RegistryProvider.QueryByGuid(" + GuidText(guid) + ")");
  if (!host->options.registry || std::memcmp(guid, kRegistryGuid, sizeof kRegistryGuid) != 0) return nullptr;
  return &host->registry_;
}

HOST_CALL void* Host::GetOutputTable(HostObject* self) {
  self->host->Record("IndicatorRegistry.GetOutputTable()");
  return &self->host->outputs_;
}

HOST_CALL void* Host::GetGroupCatalog(HostObject* self) {
  self->host->Record("IndicatorRegistry.GetGroupCatalog()");
  return &self->host->groups_;
}

HOST_CALL void* Host::GetIndicatorCatalog(HostObject* self) {
  self->host->Record("IndicatorRegistry.GetIndicatorCatalog()");
  return &self->host->indicators_;
}

HOST_CALL int Host::RegisterOutput(HostObject* self, void* set) {
  int id = self->host->nextOutputId_++;
  self->host->registeredSets_[id] = set;
  self->host->Record("OutputTable.RegisterOutput() -> " + std::to_string(id));
  return id;
}

HOST_CALL int Host::UnregisterOutput(HostObject* self, int id) {
  self->host->Record("OutputTable.UnregisterOutput(" + std::to_string(id) + ")");
  return 1;
}

HOST_CALL int Host::FindOutput(HostObject* self, const char* name, int* field) {
  Host* host = self->host;
  host->Record("OutputTable.FindOutput(" + Utf8(name) + ")");
  auto known = host->formulaOutputs.find(Utf8(name));
  if (known == host->formulaOutputs.end()) return 0;
  if (Plausible(field)) *field = known->second;
  return 1;
}

HOST_CALL int Host::GroupGetCategory(HostObject* self, const char* name, int flag) {
  const int id = self->host->CategoryId(Utf8(name));
  self->host->Record("GroupCatalog.GetCategory(" + Utf8(name) + ", " + std::to_string(flag) + ") -> " +
                     std::to_string(id));
  return id;
}

HOST_CALL int Host::AddGroup(HostObject* self, void* group, int category) {
  self->host->Record("GroupCatalog.AddGroup(" + std::to_string(category) + ")");
  self->host->filedGroups_.push_back(group);
  return 1;
}

HOST_CALL int Host::IndicatorGetCategory(HostObject* self, const char* name, int flag) {
  const int id = self->host->CategoryId(Utf8(name));
  self->host->Record("IndicatorCatalog.GetCategory(" + Utf8(name) + ", " + std::to_string(flag) + ") -> " +
                     std::to_string(id));
  return id;
}

HOST_CALL int Host::AddIndicator(HostObject* self, void* indicator, int category) {
  self->host->Record("IndicatorCatalog.AddIndicator(" + std::to_string(category) + ")");
  self->host->filedIndicators_.push_back(indicator);
  return 1;
}

HOST_CALL void* Host::FindStock(HostObject* self, const char* code) {
  Host* host = self->host;
  std::string text = Plausible(code) ? std::string(code) : std::string("<bad pointer>");
  host->Record("QuoteSource.FindStock(" + text + ")");
  for (std::size_t i = 0; i < host->stocks_.size(); ++i) {
    if (host->stocks_[i].code == text) return &host->stockObjects_[i];
  }
  return nullptr;
}

HOST_CALL void* Host::GetDaySeries(HostObject* self, int from, int count) {
  Host* host = self->host;
  auto index = static_cast<std::size_t>(self->index);
  StockData& s = host->stocks_[index];
  host->Record(s.name + ".GetDaySeries(" + std::to_string(from) + ", " + std::to_string(count) + ")");
  ++s.seriesFetched;
  HostObject& series = host->series_.emplace_back(host->Make(HostTables().series, s.seriesName.c_str()));
  series.index = self->index;
  return &series;
}

HOST_CALL int Host::SeriesGetDate(HostObject* self, int bar) {
  const StockData& s = self->host->stocks_[static_cast<std::size_t>(self->index)];
  self->host->Record(s.seriesName + ".GetDate(" + std::to_string(bar) + ")");
  if (bar < 0 || static_cast<std::size_t>(bar) >= s.bars.size()) return 0;
  return s.bars[static_cast<std::size_t>(bar)].date;
}

HOST_CALL float Host::SeriesGetValue(HostObject* self, int bar, int field) {
  const StockData& s = self->host->stocks_[static_cast<std::size_t>(self->index)];
  self->host->Record(s.seriesName + ".GetValue(" + std::to_string(bar) + ", " + std::to_string(field) + ")");
  if (bar < 0 || static_cast<std::size_t>(bar) >= s.bars.size()) return 0.0f;
  const auto& fields = s.bars[static_cast<std::size_t>(bar)].fields;
  auto it = fields.find(field);
  return it == fields.end() ? 0.0f : it->second;
}

HOST_CALL int Host::SeriesRelease(HostObject* self) {
  StockData& s = self->host->stocks_[static_cast<std::size_t>(self->index)];
  self->host->Record(s.seriesName + ".Release()");
  ++s.seriesReleased;
  return 0;
}

HOST_CALL int Host::SeriesFindDate(HostObject* self, int date) {
  const StockData& s = self->host->stocks_[static_cast<std::size_t>(self->index)];
  self->host->Record(s.seriesName + ".FindDate(" + std::to_string(date) + ")");
  return BarOnOrBefore(DatesOf(s.bars), date);
}

void* Host::AddContext(const std::string& code, std::vector<int> dates, const std::vector<int>& buffered,
                       bool security) {
  ContextData& c = contexts_.emplace_back();
  c.code = code;
  c.security = security;
  c.dates = std::move(dates);
  c.name = "CalcContext(" + code + ")";
  c.securityName = "SecurityRef(" + code + ")";
  for (int id : buffered) c.buffers[id].assign(kGuard + c.dates.size() + kGuard, kUntouched);
  const int index = static_cast<int>(contexts_.size() - 1);
  HostObject& object = contextObjects_.emplace_back(Make(HostTables().context, c.name.c_str()));
  object.index = index;
  securityObjects_.emplace_back(Make(HostTables().security, c.securityName.c_str())).index = index;
  return &object;
}

const ContextData& Host::context(void* object) const {
  return contexts_[static_cast<std::size_t>(static_cast<HostObject*>(object)->index)];
}

std::vector<float> Host::Output(void* object, int id) const {
  const std::vector<float>& buffer = context(object).buffers.at(id);
  return {buffer.begin() + kGuard, buffer.end() - kGuard};
}

void* Host::registeredSet(int id) const {
  auto it = registeredSets_.find(id);
  return it == registeredSets_.end() ? nullptr : it->second;
}

HOST_CALL void* Host::ContextGetSecurity(HostObject* self) {
  const ContextData& c = self->host->contexts_[static_cast<std::size_t>(self->index)];
  self->host->Record(c.name + ".GetSecurity()");
  return c.security ? &self->host->securityObjects_[static_cast<std::size_t>(self->index)] : nullptr;
}

HOST_CALL int Host::ContextGetBarCount(HostObject* self) {
  const ContextData& c = self->host->contexts_[static_cast<std::size_t>(self->index)];
  self->host->Record(c.name + ".GetBarCount()");
  return static_cast<int>(c.dates.size());
}

HOST_CALL int Host::ContextGetBarDate(HostObject* self, int bar) {
  const ContextData& c = self->host->contexts_[static_cast<std::size_t>(self->index)];
  self->host->Record(c.name + ".GetBarDate(" + std::to_string(bar) + ")");
  if (bar < 0 || static_cast<std::size_t>(bar) >= c.dates.size()) return 0;
  return c.dates[static_cast<std::size_t>(bar)];
}

HOST_CALL float* Host::ContextGetOutputBuffer(HostObject* self, int id) {
  ContextData& c = self->host->contexts_[static_cast<std::size_t>(self->index)];
  self->host->Record(c.name + ".GetOutputBuffer(" + std::to_string(id) + ")");
  auto it = c.buffers.find(id);
  return it == c.buffers.end() ? nullptr : it->second.data() + kGuard;
}

HOST_CALL int Host::ContextFindDate(HostObject* self, int date) {
  const ContextData& c = self->host->contexts_[static_cast<std::size_t>(self->index)];
  self->host->Record(c.name + ".FindDate(" + std::to_string(date) + ")");
  return BarOnOrBefore(c.dates, date);
}

HOST_CALL const char* Host::SecurityGetCode(HostObject* self) {
  const ContextData& c = self->host->contexts_[static_cast<std::size_t>(self->index)];
  self->host->Record(c.securityName + ".GetCode()");
  return c.code.c_str();
}

const Tables& HostTables() {
  static const Tables tables = [] {
    Tables t;
    t.app = MakeTable({{host_app::kGetDataRoot, Entry(&Host::GetDataRoot)},
                       {host_app::kGetService, Entry(&Host::GetService)},
                       {host_app::kSlot29, Entry(&Host::Slot29)},
                       {host_app::kGetScreenDpi, Entry(&Host::GetScreenDpi)}});
    t.data = MakeTable({{host_data::kGetObject, Entry(&Host::DataGetObject)}});
    t.ui = MakeTable({{host_ui::kLoadText, Entry(&Host::LoadText)},
                      {host_ui::kLoadIconImage, Entry(&Host::LoadIconImage)},
                      {host_ui::kGetCharset, Entry(&Host::GetCharset)},
                      {host_ui::kGetFaceName, Entry(&Host::GetFaceName)},
                      {host_ui::kGetFontSizeBase, Entry(&Host::GetFontSizeBase)}});
    t.opaque = MakeTable({});
    t.provider = MakeTable({{registry_provider::kQueryByGuid, Entry(&Host::QueryByGuid)}});
    t.registry = MakeTable({{indicator_registry::kGetOutputTable, Entry(&Host::GetOutputTable)},
                            {indicator_registry::kGetGroupCatalog, Entry(&Host::GetGroupCatalog)},
                            {indicator_registry::kGetIndicatorCatalog, Entry(&Host::GetIndicatorCatalog)}});
    t.outputs = MakeTable({{output_table::kRegisterOutput, Entry(&Host::RegisterOutput)},
                           {output_table::kUnregisterOutput, Entry(&Host::UnregisterOutput)},
                           {output_table::kFindOutput, Entry(&Host::FindOutput)}});
    t.groups = MakeTable({{group_catalog::kAddGroup, Entry(&Host::AddGroup)},
                          {group_catalog::kGetCategory, Entry(&Host::GroupGetCategory)}});
    t.indicators = MakeTable({{indicator_catalog::kGetCategory, Entry(&Host::IndicatorGetCategory)},
                              {indicator_catalog::kAddIndicator, Entry(&Host::AddIndicator)}});
    t.quotes = MakeTable({{quote_source::kFindStock, Entry(&Host::FindStock)}});
    t.stock = MakeTable({{stock::kGetDaySeries, Entry(&Host::GetDaySeries)}});
    t.series = MakeTable({{day_series::kGetDate, Entry(&Host::SeriesGetDate)},
                          {day_series::kGetValue, Entry(&Host::SeriesGetValue)},
                          {day_series::kRelease, Entry(&Host::SeriesRelease)},
                          {day_series::kFindDate, Entry(&Host::SeriesFindDate)}});
    t.context = MakeTable({{calc_context::kGetSecurity, Entry(&Host::ContextGetSecurity)},
                           {calc_context::kGetBarCount, Entry(&Host::ContextGetBarCount)},
                           {calc_context::kGetBarDate, Entry(&Host::ContextGetBarDate)},
                           {calc_context::kGetOutputBuffer, Entry(&Host::ContextGetOutputBuffer)},
                           {calc_context::kFindDate, Entry(&Host::ContextFindDate)}});
    t.security = MakeTable({{security_ref::kGetCode, Entry(&Host::SecurityGetCode)}});
    return t;
  }();
  return tables;
}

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
bool Unloaded(const std::string& path) { return GetModuleHandleA(path.c_str()) == nullptr; }

std::vector<std::string> Prefix(const std::vector<std::string>& calls, std::size_t n) {
  return {calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(std::min(n, calls.size()))};
}

// ---------------------------------------------------------------------------
// The fixture sector: a small data root with members joining and leaving,
// and the values its indicators must have, worked out here from the
// definitions of the indicators.

// The host's field numbers of a stock's day series.
constexpr int kPrice = 3, kChange = 4, kVolume = 5, kAmount = 6, kFloatShares = 7, kTurnover = 9;
// Where this host keeps the values of the formula outputs that FindOutput
// finds by name: bull-side and bear-side volume and amount.
constexpr int kBullVolume = 41, kBearVolume = 42, kBullAmount = 43, kBearAmount = 44;

// One trading day of a fixture stock, field by field.
struct FixtureDay {
  int date;
  float price, change, volume, amount, floatShares, turnover, bullVolume, bearVolume, bullAmount, bearAmount;
};

struct FixtureStock {
  const char* code;
  std::vector<FixtureDay> days;
};

// 600519 starts trading after the sector's first bar, 000002 is suspended on
// 20240104, 601988 belongs to another sector only.
const FixtureStock kFixtureStocks[] = {
    {"600000",
     {{20240102, 10.0f, 1.1f, 1200, 12000, 50000, 2.4f, 700, 500, 7000, 5000},
      {20240103, 10.5f, 5.0f, 1500, 15750, 50000, 3.0f, 600, 900, 6300, 9450},
      {20240104, 11.0f, 4.76f, 900, 9900, 50000, 1.8f, 450, 450, 4950, 4950},
      {20240105, 10.75f, -2.27f, 1100, 11825, 50000, 2.25f, 800, 300, 8600, 3225},
      {20240108, 12.0f, 11.63f, 2000, 24000, 50000, 4.0f, 1000, 1000, 12000, 12000}}},
    {"000001",
     {{20240102, 8.0f, 0.3f, 4000, 32000, 200000, 2.0f, 2500, 1500, 20000, 12000},
      {20240103, 8.25f, 3.13f, 3000, 24750, 200000, 1.5f, 1000, 2000, 8250, 16500},
      {20240104, 8.5f, 3.03f, 2000, 17000, 200000, 1.0f, 1200, 800, 10200, 6800},
      {20240105, 9.0f, 5.88f, 6000, 54000, 200000, 3.0f, 3600, 2400, 32400, 21600},
      {20240108, 9.5f, 5.56f, 5000, 47500, 200000, 2.5f, 2500, 2500, 23750, 23750}}},
    {"600519",
     {{20240103, 30.0f, 0.0f, 800, 24000, 40000, 2.0f, 500, 300, 15000, 9000},
      {20240104, 31.5f, 5.0f, 1000, 31500, 40000, 2.5f, 400, 600, 12600, 18900},
      {20240105, 29.0f, -7.94f, 600, 17400, 40000, 1.25f, 100, 500, 2900, 14500},
      {20240108, 28.0f, -3.45f, 700, 19600, 40000, 1.75f, 350, 350, 9800, 9800}}},
    {"000002",
     {{20240102, 5.0f, -1.0f, 10000, 50000, 1000000, 1.0f, 6000, 4000, 30000, 20000},
      {20240103, 5.5f, 10.0f, 12000, 66000, 1000000, 1.2f, 5000, 7000, 27500, 38500},
      {20240105, 6.0f, 9.09f, 8000, 48000, 1000000, 0.75f, 4400, 3600, 26400, 21600},
      {20240108, 6.5f, 8.33f, 9000, 58500, 1000000, 0.9f, 4500, 4500, 29250, 29250}}},
    {"601988",
     {{20240102, 100.0f, 1.0f, 90000, 9000000, 9000000, 1.0f, 50000, 40000, 5000000, 4000000},
      {20240105, 101.0f, 1.0f, 90000, 9090000, 9000000, 1.0f, 50000, 40000, 5050000, 4040000}}},
};

// The sector whose indicators the tests compute: its code ends in its number.
constexpr std::uint32_t kFixtureSector = 471;
const char kFixtureSectorCode[] = "880471";
const std::vector<int> kFixtureDates = {20240102, 20240103, 20240104, 20240105, 20240108};
// A member that the quote source does not know, and on how many of the bars.
const char kUnknownStock[] = "300999";
constexpr int kUnknownMemberBars = 3;

struct Membership {
  std::uint32_t sector;
  const char* code;
  std::uint32_t first, last;  // both days included
};

// The membership records in file order. In sector 471, 000001 leaves after
// 20240103 and comes back on 20240105, 000002 joins on 20240103, 600000 is
// listed twice on 20240104, and nobody is left on 20240108. Records of
// sector 0 reach no sector.
const Membership kFixtureMembers[] = {
    {471, "600519", 20240101, 20240105}, {12, "601988", 20240101, 20241231}, {471, "600000", 20240102, 20240105},
    {471, "000002", 20240103, 20240105}, {0, "000001", 20240101, 20241231},  {471, "300999", 20240102, 20240104},
    {471, "000001", 20240105, 20240105}, {12, "600000", 20240101, 20241231}, {471, "600000", 20240104, 20240104},
    {471, "000001", 20240102, 20240103},
};
constexpr std::uint32_t kFixtureSectorRecords = 2;

// Little-endian bytes of a file, put together one field at a time.
class Bytes {
 public:
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  // `text` without its terminator, then `fill` up to `width` bytes.
  void Text(const char* text, std::size_t width, char fill) {
    std::size_t n = std::strlen(text);
    data_.append(text, n);
    data_.append(width - n, fill);
  }
  void Repeat(char byte, std::size_t n) { data_.append(n, byte); }
  const std::string& data() const { return data_; }

 private:
  std::string data_;
};

// The sector history file of the fixture, byte by byte: the header ("6230",
// the two counts, 16 reserved bytes), the sector records of 68 bytes, the
// membership records of 24 bytes (sector, code in 12 bytes, first, last) and
// a few bytes after the last record, which readers ignore.
std::string FixtureHistoryFile() {
  Bytes b;
  b.Text("6230", 4, '\0');
  b.U32(kFixtureSectorRecords);
  b.U32(static_cast<std::uint32_t>(std::size(kFixtureMembers)));
  b.Repeat('\xEE', 16);
  b.Text("880471", 68, '\x5A');
  b.Text("880012", 68, '\x5A');
  for (const Membership& m : kFixtureMembers) {
    b.U32(m.sector);
    b.Text(m.code, 12, '\0');
    b.U32(m.first);
    b.U32(m.last);
  }
  b.Text("tail", 4, '\0');
  return b.data();
}

// Writes `bytes` as the file `relative` (folders separated by '\') under
// the data root of `host`, making the folders on the way.
bool WriteDataFile(const Host& host, const std::string& relative, const std::string& bytes) {
  std::string path = host.dataRoot();
  for (std::size_t start = 0, end; (end = relative.find('\\', start)) != std::string::npos; start = end + 1) {
    CreateDirectoryA((path + relative.substr(0, end)).c_str(), nullptr);
  }
  path += relative;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// Gives `host` the fixture: the sector history file under its data root, the
// stocks in its quote source and the four formula outputs. False when the
// file could not be written.
bool SetUpFixture(Host& host) {
  for (const FixtureStock& stock : kFixtureStocks) {
    std::vector<Bar> bars;
    for (const FixtureDay& d : stock.days) {
      bars.push_back({d.date,
                      {{kPrice, d.price},
                       {kChange, d.change},
                       {kVolume, d.volume},
                       {kAmount, d.amount},
                       {kFloatShares, d.floatShares},
                       {kTurnover, d.turnover},
                       {kBullVolume, d.bullVolume},
                       {kBearVolume, d.bearVolume},
                       {kBullAmount, d.bullAmount},
                       {kBearAmount, d.bearAmount}}});
    }
    host.AddStock(stock.code, std::move(bars));
  }
  host.formulaOutputs = {{u8"多方资金量(1)", kBullVolume},
                         {u8"空方资金量(1)", kBearVolume},
                         {u8"多方资金额(1)", kBullAmount},
                         {u8"空方资金额(1)", kBearAmount}};
  return WriteDataFile(host, "ANALYSE\\Data\\HisBoard\\HisBoard.dat", FixtureHistoryFile());
}

// The codes of the fixture sector's members on `date`, once for each of a
// stock's intervals that holds the date, in ascending order of code.
std::vector<std::string> MembersOn(int date) {
  std::vector<std::string> codes;
  const auto day = static_cast<std::uint32_t>(date);
  for (const Membership& m : kFixtureMembers) {
    if (m.sector == kFixtureSector && m.first <= day && day <= m.last) codes.push_back(m.code);
  }
  std::sort(codes.begin(), codes.end(), [](const std::string& a, const std::string& b) {
    return lstrcmpiA(a.c_str(), b.c_str()) < 0;
  });
  return codes;
}

const StockData* StockOf(const Host& host, const std::string& code) {
  for (const StockData& s : host.stocks()) {
    if (s.code == code) return &s;
  }
  return nullptr;
}

// What the host's series answers for field `field` of `bar` (0 outside the series).
float FieldOf(const StockData& s, int bar, int field) {
  if (bar < 0 || static_cast<std::size_t>(bar) >= s.bars.size()) return 0.0f;
  auto it = s.bars[static_cast<std::size_t>(bar)].fields.find(field);
  return it == s.bars[static_cast<std::size_t>(bar)].fields.end() ? 0.0f : it->second;
}

enum class Reduction { kMedian, kMean, kTotal };
// What one constituent contributes: a field, or one of the two values made
// from the formula outputs.
enum class Source { kField, kPositionChange, kNetFlow };

struct BasicIndicator {
  const char* name;
  Source source;
  int field;
  Reduction reduction;
};

// The eleven basic indicators in position order.
const BasicIndicator kBasicIndicators[] = {
    {"换手率中位数", Source::kField, kTurnover, Reduction::kMedian},
    {"算术平均换手率", Source::kField, kTurnover, Reduction::kMean},
    {"流通盘中位数", Source::kField, kFloatShares, Reduction::kMedian},
    {"算术平均流通盘", Source::kField, kFloatShares, Reduction::kMean},
    {"涨跌幅中位数", Source::kField, kChange, Reduction::kMedian},
    {"算术平均涨跌幅", Source::kField, kChange, Reduction::kMean},
    {"成交量累计", Source::kField, kVolume, Reduction::kTotal},
    {"成交额累计", Source::kField, kAmount, Reduction::kTotal},
    {"增减仓中位数", Source::kPositionChange, 0, Reduction::kMedian},
    {"算术平均增减仓", Source::kPositionChange, 0, Reduction::kMean},
    {"资金流向净额累计", Source::kNetFlow, 0, Reduction::kTotal},
};
constexpr int kBasicCount = 11;
static_assert(std::size(kBasicIndicators) == kBasicCount, "eleven basic indicators");

const char* const kPriceStatNames[] = {"股价中位数", "股价平均数"};
const Reduction kPriceStatReductions[] = {Reduction::kMedian, Reduction::kMean};

// The median, mean or total of `values`, formed in double and rounded to a
// float once; 0 for no values. The fixture's values lie far apart, so a
// plain sort orders them as the tolerant comparison does.
float Reduce(std::vector<float> values, Reduction reduction) {
  const std::size_t n = values.size();
  if (n == 0) return 0.0f;
  double sum = 0.0;
  for (float v : values) sum += static_cast<double>(v);
  switch (reduction) {
    case Reduction::kMedian:
      std::sort(values.begin(), values.end());
      if (n % 2 == 1) return values[n / 2];
      return static_cast<float>((static_cast<double>(values[n / 2 - 1]) + static_cast<double>(values[n / 2])) * 0.5);
    case Reduction::kMean:
      return static_cast<float>(sum / static_cast<double>(n));
    case Reduction::kTotal:
      return static_cast<float>(sum);
  }
  return 0.0f;
}

// The value of basic indicator `position` for the fixture sector on `date`:
// a member counts only with a series that holds a bar of exactly that date.
float ExpectedBasic(const Host& host, int position, int date) {
  const BasicIndicator& indicator = kBasicIndicators[position];
  std::vector<float> values;
  for (const std::string& code : MembersOn(date)) {
    const StockData* s = StockOf(host, code);
    if (s == nullptr) continue;
    const int bar = BarOnOrBefore(DatesOf(s->bars), date);
    if (bar < 0 || s->bars[static_cast<std::size_t>(bar)].date != date) continue;
    switch (indicator.source) {
      case Source::kField:
        values.push_back(FieldOf(*s, bar, indicator.field));
        break;
      case Source::kPositionChange: {
        const auto net = static_cast<float>(static_cast<double>(FieldOf(*s, bar, kBullVolume)) -
                                            static_cast<double>(FieldOf(*s, bar, kBearVolume)));
        values.push_back(static_cast<float>(static_cast<double>(net) /
                                            static_cast<double>(FieldOf(*s, bar, kFloatShares)) * 100.0));
        break;
      }
      case Source::kNetFlow:
        values.push_back(static_cast<float>(static_cast<double>(FieldOf(*s, bar, kBullAmount)) -
                                            static_cast<double>(FieldOf(*s, bar, kBearAmount))));
        break;
    }
  }
  return Reduce(values, indicator.reduction);
}

// The value of price statistic `position` for the fixture sector on `date`:
// every member counts, with the price of the bar that FindDate answers (the
// day before for a suspended stock; 0 without a series, or with no bar on or
// before the date, where this host's series answers 0).
float ExpectedPriceStat(const Host& host, int position, int date) {
  std::vector<float> values;
  for (const std::string& code : MembersOn(date)) {
    const StockData* s = StockOf(host, code);
    values.push_back(s == nullptr ? 0.0f : FieldOf(*s, BarOnOrBefore(DatesOf(s->bars), date), kPrice));
  }
  return Reduce(values, kPriceStatReductions[position]);
}

std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

int Count(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The text in `buffer` of `size` bytes, up to its terminator or the end.
std::string TextIn(const char* buffer, std::size_t size) { return std::string(buffer, strnlen(buffer, size)); }

// True when bytes `from` to `size` - 1 of `buffer` all still hold `fill`.
bool FilledFrom(const char* buffer, std::size_t from, std::size_t size, char fill) {
  return std::all_of(buffer + from, buffer + size, [fill](char c) { return c == fill; });
}

// True when every element of every buffer of `c`, guards included, still
// holds kUntouched, except the bars of `written` (0: no exception).
bool UntouchedExcept(const ContextData& c, int written) {
  for (const auto& [id, buffer] : c.buffers) {
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      const bool bar = i >= kGuard && i < buffer.size() - kGuard;
      if (id == written && bar) continue;
      if (Bits(buffer[i]) != Bits(kUntouched)) return false;
    }
  }
  return true;
}

// The parameter of the price statistics series the tests ask for; it shows
// in the output names truncated, as "(5)".
const float kPriceStatParam[] = {5.9f};

// What the fixture's groups computed: the output names and one row of
// values per output, plus the results of Compute.
struct Computed {
  std::vector<std::string> names;  // GBK, as GetOutputName wrote them
  std::vector<std::vector<float>> values;
  std::vector<int> results;
  std::vector<bool> clean;  // no write outside the bars of the output's own buffer
  std::vector<int> unknownAsks;  // how often each Compute asked for kUnknownStock
};

// Computes every output of `set` (whose ids are `ids`) for the fixture
// sector, each with a context of its own that has a buffer for every id.
void ComputeAll(Host& host, IndicatorSet set, const std::vector<int>& ids, Computed* out) {
  for (int id : ids) {
    void* context = host.AddContext(kFixtureSectorCode, kFixtureDates, ids);
    char name[64];
    std::memset(name, 0, sizeof name);
    set.GetOutputName(name, id);
    out->names.push_back(TextIn(name, sizeof name));
    const std::size_t before = host.calls().size();
    out->results.push_back(set.Compute(context, 0x11111111, 0x22222222, id));
    const std::vector<std::string> during(host.calls().begin() + static_cast<std::ptrdiff_t>(before),
                                          host.calls().end());
    out->unknownAsks.push_back(Count(during, std::string("QuoteSource.FindStock(") + kUnknownStock + ")"));
    out->values.push_back(host.Output(context, id));
    out->clean.push_back(UntouchedExcept(host.context(context), id));
  }
}

// ---------------------------------------------------------------------------
// Tests.

class Conformance : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dll_->ok()) << dll_->error(); }
  void TearDown() override { Unload(); }

  // Frees the library and checks that it is gone, so that the next load
  // starts with the module-wide state at zero.
  void Unload() {
    if (dll_ == nullptr) return;
    std::string path = dll_->path();
    dll_.reset();
    EXPECT_TRUE(Unloaded(path)) << "FreeLibrary left " << path << " loaded";
  }

  // A new host and a fresh load of the library, as at a real host's start.
  void Restart() {
    Unload();
    host_ = std::make_unique<Host>();
    dll_ = std::make_unique<Library>();
    ASSERT_TRUE(dll_->ok()) << dll_->error();
  }

  Host& host() { return *host_; }

  // A new plug-in object through DllGetPluginObject(1, 1).
  PluginMain NewPlugin() {
    void* p = dll_->GetPluginObject(1, kPluginMainId);
    EXPECT_NE(p, nullptr);
    return PluginMain{p};
  }

  // A new plug-in object, initialised with this host; the record starts empty.
  PluginMain InitializedPlugin() {
    PluginMain plugin = NewPlugin();
    EXPECT_EQ(plugin.Initialize(host_->app()), 1);
    host_->ClearCalls();
    return plugin;
  }

  std::unique_ptr<Host> host_ = std::make_unique<Host>();
  std::unique_ptr<Library> dll_ = std::make_unique<Library>();  // freed before the host
};

const std::vector<std::string> kServicesInOrder = {
    "HostApp.GetService(100)", "HostApp.GetService(45)", "HostApp.Slot29()", "HostApp.GetService(94)",
    "HostDataService.GetObject(7, 150)"};

TEST_F(Conformance, ExportAnswersByKindAndNumber) {
  enum Answer { kNull, kPluginMainAnswer, kMessageFilterAnswer };
  const struct {
    int kind, number;
    Answer answer;
  } cases[] = {{1, 0, kPluginMainAnswer}, {1, 1, kPluginMainAnswer}, {1, 91, kMessageFilterAnswer},
               {1, 2, kNull},           {1, 117, kNull},          {2, 1, kNull},
               {0, 1, kNull},           {2, 91, kNull}};
  for (const auto& c : cases) {
    SCOPED_TRACE("DllGetPluginObject(" + std::to_string(c.kind) + ", " + std::to_string(c.number) + ")");
    void* p = dll_->GetPluginObject(c.kind, c.number);
    switch (c.answer) {
      case kNull:
        EXPECT_EQ(p, nullptr);
        break;
      case kPluginMainAnswer: {
        ASSERT_NE(p, nullptr);
        PluginMain plugin{p};
        EXPECT_EQ(plugin.Query(kPluginMainId), p);
        const std::int32_t* stages = plugin.GetStageList();
        EXPECT_EQ(stages[0], 50000);
        plugin.Release();
        break;
      }
      case kMessageFilterAnswer: {
        ASSERT_NE(p, nullptr);
        MessageFilter filter{p};
        EXPECT_EQ(filter.Query(kMessageFilterId), p);
        PluginMain plugin{filter.Query(0)};
        ASSERT_NE(plugin.p, nullptr);
        EXPECT_NE(plugin.p, p);
        EXPECT_EQ(plugin.Query(kMessageFilterId), p);
        plugin.Release();
        break;
      }
    }
  }
  EXPECT_TRUE(host().calls().empty());
}

TEST_F(Conformance, QueryAnswersTheSameForBothInterfaces) {
  PluginMain plugin = NewPlugin();
  void* filter = plugin.Query(kMessageFilterId);
  ASSERT_NE(filter, nullptr);
  ASSERT_NE(filter, plugin.p);
  const struct {
    int number;
    void* expected;
  } cases[] = {{0, plugin.p}, {1, plugin.p}, {91, filter}, {2, nullptr}, {90, nullptr}, {92, nullptr},
               {117, nullptr}, {120, nullptr}, {-1, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE("Query(" + std::to_string(c.number) + ")");
    EXPECT_EQ(plugin.Query(c.number), c.expected);
    EXPECT_EQ(MessageFilter{filter}.Query(c.number), c.expected);
  }
  plugin.Release();
}

TEST_F(Conformance, StaticRecords) {
  PluginMain plugin = NewPlugin();
  const unsigned char* info = plugin.GetPluginInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(info, info + 4), std::vector<unsigned char>(4, 0));
  const std::int32_t* stages = plugin.GetStageList();
  ASSERT_NE(stages, nullptr);
  EXPECT_EQ(std::vector<std::int32_t>(stages, stages + 3), (std::vector<std::int32_t>{50000, 70000, 0}));
  plugin.Release();
  EXPECT_TRUE(host().calls().empty());
}

TEST_F(Conformance, InitializeAsksForServicesInOrderThenReadsDataRoot) {
  PluginMain plugin = NewPlugin();
  EXPECT_EQ(plugin.Initialize(host().app()), 1);
  const std::vector<std::string>& calls = host().calls();
  EXPECT_EQ(Prefix(calls, kServicesInOrder.size()), kServicesInOrder);
  // Then the data files are looked for under the data root, and nothing else.
  ASSERT_GT(calls.size(), kServicesInOrder.size());
  for (std::size_t i = kServicesInOrder.size(); i < calls.size(); ++i) {
    EXPECT_EQ(calls[i], "HostApp.GetDataRoot(255)") << "call " << i;
  }
  EXPECT_TRUE(host().DataRootIsEmpty());
  plugin.Release();
}

TEST_F(Conformance, InitializeStopsAtFirstRefusedService) {
  const struct {
    int refused;
    std::vector<std::string> calls;
  } cases[] = {
      {100, {"HostApp.GetService(100)"}},
      {45, {"HostApp.GetService(100)", "HostApp.GetService(45)"}},
      {94, {"HostApp.GetService(100)", "HostApp.GetService(45)", "HostApp.Slot29()", "HostApp.GetService(94)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("service " + std::to_string(c.refused) + " refused");
    Restart();
    host().options.refusedService = c.refused;
    PluginMain plugin = NewPlugin();
    EXPECT_EQ(plugin.Initialize(host().app()), 0);
    // Neither the quote source nor the data root is asked for.
    EXPECT_EQ(host().calls(), c.calls);
    plugin.Release();
    EXPECT_EQ(host().calls(), c.calls);
    EXPECT_TRUE(host().DataRootIsEmpty());
  }
}

TEST_F(Conformance, SecondInitializeAsksOnlyForMissingServices) {
  PluginMain plugin = NewPlugin();
  host().options.refusedService = kServiceUi;
  EXPECT_EQ(plugin.Initialize(host().app()), 0);
  host().ClearCalls();
  host().options.refusedService = 0;
  EXPECT_EQ(plugin.Initialize(host().app()), 1);
  const std::vector<std::string> expected = {"HostApp.GetService(45)", "HostApp.Slot29()", "HostApp.GetService(94)",
                                             "HostDataService.GetObject(7, 150)"};
  EXPECT_EQ(Prefix(host().calls(), expected.size()), expected);
  ASSERT_GT(host().calls().size(), expected.size());
  EXPECT_EQ(host().calls()[expected.size()], "HostApp.GetDataRoot(255)");
  plugin.Release();
}

TEST_F(Conformance, InitializeWithoutHostAppFails) {
  PluginMain plugin = NewPlugin();
  EXPECT_EQ(plugin.Initialize(nullptr), 0);
  plugin.Release();
  EXPECT_TRUE(host().calls().empty());
}

TEST_F(Conformance, OtherStagesMakeNoHostCall) {
  PluginMain plugin = InitializedPlugin();
  for (int stage : {60000, 0, 1, 49999, 50001, 69999, 70001, -50000}) {
    plugin.OnStage(stage);
    EXPECT_TRUE(host().calls().empty()) << "stage " << stage << ": " << host().calls().front();
    host().ClearCalls();
  }
  plugin.Release();
}

TEST_F(Conformance, StageStopsWhereTheRegistryIsMissing) {
  const std::vector<std::string> noProvider = {"HostDataService.GetObject(23, 193)"};
  const std::vector<std::string> noRegistry = {
      "HostDataService.GetObject(23, 193)", "RegistryProvider.QueryByGuid({87301177-FF67-4EB8-B68E-9AA43FB4D327})"};
  const struct {
    int stage;
    bool provider, registry;
    const std::vector<std::string>& calls;
  } cases[] = {{50000, false, true, noProvider},
               {50000, true, false, noRegistry},
               {70000, false, true, noProvider},
               {70000, true, false, noRegistry}};
  PluginMain plugin = InitializedPlugin();
  for (const auto& c : cases) {
    SCOPED_TRACE("stage " + std::to_string(c.stage) + (c.provider ? ", no registry" : ", no provider"));
    host().options.provider = c.provider;
    host().options.registry = c.registry;
    host().ForgetGuid();
    plugin.OnStage(c.stage);
    EXPECT_EQ(host().calls(), c.calls);
    if (c.provider) {
      EXPECT_EQ(host().lastGuid(), std::vector<unsigned char>(std::begin(kRegistryGuid), std::end(kRegistryGuid)));
    }
    host().ClearCalls();
  }
  EXPECT_TRUE(host().filedGroups().empty());
  EXPECT_TRUE(host().filedIndicators().empty());
  plugin.Release();
}

TEST_F(Conformance, MessageFilterAnswersAsTheApplicationObject) {
  PluginMain plugin = InitializedPlugin();
  MessageFilter filter{plugin.Query(kMessageFilterId)};
  ASSERT_NE(filter.p, nullptr);
  for (UINT message : {WM_NULL, WM_KEYDOWN, WM_CHAR, WM_MOUSEMOVE, WM_LBUTTONDOWN}) {
    MSG msg = {};
    msg.message = message;
    msg.wParam = 'A';
    EXPECT_EQ(filter.PreTranslateMessage(&msg), 0) << "message " << message;
  }
  const struct {
    std::int32_t count;
    bool more;
  } idle[] = {{0, true}, {1, false}, {2, false}, {100, false}};
  for (const auto& c : idle) {
    EXPECT_EQ(filter.OnIdle(c.count) != 0, c.more) << "idle count " << c.count;
  }
  EXPECT_TRUE(host().calls().empty());
  plugin.Release();
}

TEST_F(Conformance, ReleaseAndDestructorSlotEndTheObjectQuietly) {
  const struct {
    const char* how;
    bool initialize;
    bool destructorSlot;
  } cases[] = {{"Release, initialised", true, false},
               {"destructor slot with flag 1, initialised", true, true},
               {"Release, never initialised", false, false},
               {"destructor slot with flag 1, never initialised", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Restart();
    host().AddStock("600000", {{20240102, {}}, {20240103, {}}});
    host().AddStock("000001", {{20240102, {}}});
    PluginMain plugin = c.initialize ? InitializedPlugin() : NewPlugin();
    if (c.destructorSlot) {
      plugin.Destroy(1);
    } else {
      plugin.Release();
    }
    // No parameters were set, so nothing is written and no host object is used.
    EXPECT_TRUE(host().calls().empty());
    EXPECT_TRUE(host().DataRootIsEmpty());
    for (const StockData& s : host().stocks()) {
      EXPECT_EQ(s.seriesReleased, s.seriesFetched) << s.seriesName;
    }
  }
}

// ---------------------------------------------------------------------------
// The indicator groups and the chart indicator, on the fixture sector.

// The registry look-up that every stage starts with.
const std::vector<std::string> kRegistryLookUp = {
    "HostDataService.GetObject(23, 193)", "RegistryProvider.QueryByGuid({87301177-FF67-4EB8-B68E-9AA43FB4D327})"};

// The ids that `set` holds at positions 0 to count - 1.
std::vector<int> OutputIds(IndicatorSet set, int count) {
  std::vector<int> ids;
  for (int position = 0; position < count; ++position) ids.push_back(set.GetOutputId(position));
  return ids;
}

std::vector<std::string> Unregistered(const std::vector<int>& ids) {
  std::vector<std::string> calls;
  for (int id : ids) calls.push_back("OutputTable.UnregisterOutput(" + std::to_string(id) + ")");
  return calls;
}

// What the fixture start-up left: the plug-in, what it filed and what each
// stage called.
struct Filed {
  PluginMain plugin{nullptr};
  IndicatorGroup basic{nullptr};
  IndicatorGroup priceStat{nullptr};
  ChartIndicator chart{nullptr};
  std::vector<std::string> stageGroups;  // the calls of OnStage(50000)
  std::vector<std::string> stageChart;   // the calls of OnStage(70000)
};

class Indicators : public Conformance {
 protected:
  // Gives the host the fixture, initialises a new plug-in with it and runs
  // both stages; the record starts empty.
  void Start(Filed* f) {
    ASSERT_TRUE(SetUpFixture(host())) << "could not write the history file under " << host().dataRoot();
    f->plugin = InitializedPlugin();
    f->plugin.OnStage(50000);
    f->stageGroups = host().calls();
    host().ClearCalls();
    f->plugin.OnStage(70000);
    f->stageChart = host().calls();
    host().ClearCalls();
    ASSERT_EQ(host().filedGroups().size(), 2u) << "OnStage(50000) filed another number of groups";
    f->basic = {host().filedGroups()[0]};
    f->priceStat = {host().filedGroups()[1]};
    if (!host().filedIndicators().empty()) f->chart = {host().filedIndicators()[0]};
  }

  // Ends what the host holds: the groups, the chart indicator, the plug-in.
  void ReleaseAll(const Filed& f) {
    f.basic.Release();
    f.priceStat.Release();
    if (f.chart.p != nullptr) f.chart.Release();
    f.plugin.Release();
  }

  // The ids of the eleven basic outputs, asked for by name.
  std::vector<int> BasicIds(const Filed& f) {
    std::vector<int> ids;
    for (const BasicIndicator& b : kBasicIndicators) {
      std::int32_t id = -1;
      EXPECT_EQ(f.basic.GetIndicatorId(nullptr, 0, &id, b.name), 0) << Utf8(b.name);
      ids.push_back(id);
    }
    return ids;
  }

  // The ids of the two price statistics, asked for by name with kPriceStatParam.
  std::vector<int> PriceStatIds(const Filed& f) {
    std::vector<int> ids;
    for (const char* name : kPriceStatNames) {
      std::int32_t id = -1;
      EXPECT_EQ(f.priceStat.GetIndicatorId(kPriceStatParam, 1, &id, name), 0) << Utf8(name);
      ids.push_back(id);
    }
    return ids;
  }
};

TEST_F(Indicators, StageFiftyThousandFilesBothGroupsUnderOneCategory) {
  Filed f;
  ASSERT_NO_FATAL_FAILURE(Start(&f));
  const std::string category = std::to_string(host().categories().at(u8"板块基础指标"));
  std::vector<std::string> expected = kRegistryLookUp;
  // The basic group registers its eleven outputs as it is made, before it is filed.
  expected.push_back("IndicatorRegistry.GetOutputTable()");
  for (int i = 0; i < kBasicCount; ++i) {
    expected.push_back("OutputTable.RegisterOutput() -> " + std::to_string(Host::kFirstOutputId + i));
  }
  for (int group = 0; group < 2; ++group) {
    if (group == 1) expected.push_back("IndicatorRegistry.GetOutputTable()");
    expected.push_back("IndicatorRegistry.GetGroupCatalog()");
    expected.push_back(std::string(u8"GroupCatalog.GetCategory(板块基础指标, 1) -> ") + category);
    expected.push_back("GroupCatalog.AddGroup(" + category + ")");
  }
  EXPECT_EQ(f.stageGroups, expected);

  // All eleven outputs belong to the one computing set of the basic group.
  IndicatorSet basicSet = f.basic.GetIndicatorSet(nullptr, 0);
  ASSERT_NE(basicSet.p, nullptr);
  for (int i = 0; i < kBasicCount; ++i) {
    EXPECT_EQ(host().registeredSet(Host::kFirstOutputId + i), basicSet.p) << "output " << i;
  }

  const struct {
    const char* what;
    IndicatorGroup group;
    const char* name;
    int paramCount;
  } groups[] = {{"basic group", f.basic, "板块基本指标", 0}, {"price statistics group", f.priceStat, "日期成分股股价", 1}};
  for (const auto& g : groups) {
    SCOPED_TRACE(g.what);
    for (int number : {0, kIndicatorGroupId}) EXPECT_EQ(g.group.Query(number), g.group.p) << "Query(" << number << ")";
    for (int number : {1, kIndicatorSetId, kChartIndicatorId, -1}) {
      EXPECT_EQ(g.group.Query(number), nullptr) << "Query(" << number << ")";
    }
    ASSERT_TRUE(Plausible(g.group.GetGroupName()));
    EXPECT_EQ(std::string(g.group.GetGroupName()), g.name);
    EXPECT_EQ(g.group.GetParamCount(), g.paramCount);
    std::int32_t info = 77;
    g.group.GetParamInfo(&info);
    EXPECT_EQ(info, 0);
    void* names = nullptr;
    g.group.GetIndicatorNames(&names);
    EXPECT_TRUE(Plausible(names));
  }
  // Answering those made no call on the host.
  EXPECT_TRUE(host().calls().empty());
  ReleaseAll(f);
}

TEST_F(Indicators, BasicGroupAnswersByNameAndPosition) {
  Filed f;
  ASSERT_NO_FATAL_FAILURE(Start(&f));
  IndicatorSet set = f.basic.GetIndicatorSet(nullptr, 0);
  ASSERT_NE(set.p, nullptr);
  for (int number : {0, kIndicatorSetId}) EXPECT_EQ(set.Query(number), set.p) << "Query(" << number << ")";
  for (int number : {1, kIndicatorGroupId}) EXPECT_EQ(set.Query(number), nullptr) << "Query(" << number << ")";
  EXPECT_EQ(set.GetOutputCount(), kBasicCount);

  for (int position = 0; position < kBasicCount; ++position) {
    const char* name = kBasicIndicators[position].name;
    SCOPED_TRACE(Utf8(name));
    EXPECT_EQ(f.basic.FindIndicator(name), position);
    std::int32_t id = -1;
    EXPECT_EQ(f.basic.GetIndicatorId(nullptr, 0, &id, name), 0);
    EXPECT_EQ(id, Host::kFirstOutputId + position);
    EXPECT_EQ(set.GetOutputId(position), id);
    char text[64];
    std::memset(text, '\x7F', sizeof text);
    set.GetOutputName(text, id);
    EXPECT_EQ(TextIn(text, sizeof text), name);
    EXPECT_TRUE(FilledFrom(text, 51, sizeof text, '\x7F')) << "GetOutputName wrote past 51 bytes";
  }

  // Refusals leave what the host passed as it was.
  const struct {
    const char* what;
    const float* params;
    int count;
    const char* name;
  } refused[] = {{"a parameter", kPriceStatParam, 1, "成交量累计"},
                 {"a chart indicator's short name", nullptr, 0, "PJGJ"},
                 {"the other group's indicator", nullptr, 0, "股价中位数"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    std::int32_t id = -77;
    EXPECT_EQ(f.basic.GetIndicatorId(r.params, r.count, &id, r.name), 101);
    EXPECT_EQ(id, -77);
  }
  EXPECT_EQ(f.basic.FindIndicator("PJGJ"), -1);
  EXPECT_EQ(f.basic.FindIndicator("股价中位数"), -1);
  EXPECT_EQ(f.basic.GetIndicatorSet(kPriceStatParam, 1).p, nullptr);
  for (int position : {kBasicCount, -1, 100}) EXPECT_EQ(set.GetOutputId(position), -1) << "position " << position;
  set.SetOutputId(3, 4321);  // the basic set keeps the ids it registered
  EXPECT_EQ(set.GetOutputId(3), Host::kFirstOutputId + 3);
  char text[64];
  std::memset(text, '\x7F', sizeof text);
  set.GetOutputName(text, 999);
  EXPECT_TRUE(FilledFrom(text, 0, sizeof text, '\x7F')) << "an unknown id changed the buffer";

  // The slots the host's own purposes use answer their fixed results.
  EXPECT_EQ(set.Reserved6(5), 0);
  EXPECT_EQ(set.Reserved7(), 0);
  set.Reserved8(5);
  EXPECT_EQ(set.Reserved9(5), 0);
  EXPECT_TRUE(host().calls().empty());
  ReleaseAll(f);
}

TEST_F(Indicators, PriceStatGroupMakesItsSeriesOnTheFirstRequest) {
  Filed f;
  ASSERT_NO_FATAL_FAILURE(Start(&f));
  const float ten[] = {10.0f};
  EXPECT_EQ(f.priceStat.GetIndicatorSet(ten, 1).p, nullptr) << "a series before any request";
  EXPECT_EQ(f.priceStat.FindIndicator("股价中位数"), 0);
  EXPECT_EQ(f.priceStat.FindIndicator("股价平均数"), 1);
  EXPECT_EQ(f.priceStat.FindIndicator("成交量累计"), -1);

  // The first request makes the series, which registers both outputs.
  std::int32_t median = -1;
  EXPECT_EQ(f.priceStat.GetIndicatorId(kPriceStatParam, 1, &median, "股价中位数"), 0);
  const int first = Host::kFirstOutputId + kBasicCount;
  EXPECT_EQ(host().calls(), (std::vector<std::string>{"OutputTable.RegisterOutput() -> " + std::to_string(first),
                                                      "OutputTable.RegisterOutput() -> " + std::to_string(first + 1)}));
  EXPECT_EQ(median, first);
  IndicatorSet series = f.priceStat.GetIndicatorSet(ten, 1);
  ASSERT_NE(series.p, nullptr);
  EXPECT_EQ(host().registeredSet(first), series.p);
  EXPECT_EQ(host().registeredSet(first + 1), series.p);
  for (int number : {0, kIndicatorSetId}) EXPECT_EQ(series.Query(number), series.p) << "Query(" << number << ")";
  EXPECT_EQ(series.Query(kIndicatorGroupId), nullptr);
  EXPECT_EQ(series.GetOutputCount(), 2);
  EXPECT_EQ(OutputIds(series, 3), (std::vector<int>{first, first + 1, -1}));

  // Later requests with one parameter, whatever its value, answer from it.
  host().ClearCalls();
  std::int32_t mean = -1;
  EXPECT_EQ(f.priceStat.GetIndicatorId(ten, 1, &mean, "股价平均数"), 0);
  EXPECT_EQ(mean, first + 1);
  std::int32_t unknown = -77;
  EXPECT_EQ(f.priceStat.GetIndicatorId(ten, 1, &unknown, "成交量累计"), 0);
  EXPECT_EQ(unknown, -77);
  EXPECT_TRUE(host().calls().empty());
  const float two[] = {5.0f, 6.0f};
  EXPECT_EQ(f.priceStat.GetIndicatorSet(ten, 0).p, nullptr);
  EXPECT_EQ(f.priceStat.GetIndicatorSet(two, 2).p, nullptr);

  // The output names carry the first request's parameter, truncated.
  const struct {
    int id;
    const char* name;
  } names[] = {{first, "股价中位数(5)"}, {first + 1, "股价平均数(5)"}};
  for (const auto& n : names) {
    char text[64];
    std::memset(text, '\x7F', sizeof text);
    series.GetOutputName(text, n.id);
    EXPECT_EQ(TextIn(text, sizeof text), n.name) << "id " << n.id;
    EXPECT_TRUE(FilledFrom(text, 23, sizeof text, '\x7F')) << "GetOutputName wrote past 23 bytes";
  }
  char text[64];
  std::memset(text, '\x7F', sizeof text);
  series.GetOutputName(text, Host::kFirstOutputId);
  EXPECT_TRUE(FilledFrom(text, 0, sizeof text, '\x7F')) << "another group's id changed the buffer";
  EXPECT_EQ(series.Reserved6(5), 0);
  EXPECT_EQ(series.Reserved7(), 0);
  series.Reserved8(5);
  EXPECT_EQ(series.Reserved9(5), 0);
  ReleaseAll(f);
}

TEST_F(Indicators, GroupsComputeTheFixtureSector) {
  Filed f;
  ASSERT_NO_FATAL_FAILURE(Start(&f));
  const std::vector<int> basicIds = BasicIds(f);
  const std::vector<int> priceIds = PriceStatIds(f);
  IndicatorSet basic = f.basic.GetIndicatorSet(nullptr, 0);
  IndicatorSet price = f.priceStat.GetIndicatorSet(kPriceStatParam, 1);
  ASSERT_NE(basic.p, nullptr);
  ASSERT_NE(price.p, nullptr);
  host().ClearCalls();

  // Everything twice: a second round fetches nothing anew and gives the same values.
  constexpr int kRounds = 2;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    Computed basicOut, priceOut;
    ComputeAll(host(), basic, basicIds, &basicOut);
    ComputeAll(host(), price, priceIds, &priceOut);
    const struct {
      Computed& out;
      int count;
      float (*expected)(const Host&, int, int);
      const char* (*name)(int);
    } groups[] = {{basicOut, kBasicCount, ExpectedBasic, [](int p) { return kBasicIndicators[p].name; }},
                  {priceOut, 2, ExpectedPriceStat, [](int p) { return kPriceStatNames[p]; }}};
    for (const auto& g : groups) {
      for (int p = 0; p < g.count; ++p) {
        SCOPED_TRACE(Utf8(g.name(p)));
        EXPECT_EQ(g.out.results[static_cast<std::size_t>(p)], 0);
        EXPECT_TRUE(g.out.clean[static_cast<std::size_t>(p)]) << "a write outside the output's own bars";
        // Nothing keeps a member that the quote source does not know: every
        // Compute asks for it again, at most once for each bar it is listed on.
        EXPECT_GE(g.out.unknownAsks[static_cast<std::size_t>(p)], 1);
        EXPECT_LE(g.out.unknownAsks[static_cast<std::size_t>(p)], kUnknownMemberBars);
        EXPECT_EQ(g.out.names[static_cast<std::size_t>(p)].substr(0, std::strlen(g.name(p))), g.name(p));
        const std::vector<float>& values = g.out.values[static_cast<std::size_t>(p)];
        for (std::size_t i = 0; i < kFixtureDates.size(); ++i) {
          const float expected = g.expected(host(), p, kFixtureDates[i]);
          EXPECT_EQ(Bits(values[i]), Bits(expected))
              << kFixtureDates[i] << ": computed " << values[i] << ", expected " << expected;
        }
      }
    }

    // A few rows worked by hand, which check the working above as well.
    const struct {
      const char* what;
      const Computed& out;
      int position;
      int date;
      float value;
    } rows[] = {
        {"volume of 000001 and 600000 (600519 has no bar yet)", basicOut, 6, 20240102, 5200.0f},
        {"volume of 600000 twice and 600519 (000002 suspended)", basicOut, 6, 20240104, 2800.0f},
        {"volume of 000001, 000002, 600000, 600519", basicOut, 6, 20240105, 15700.0f},
        {"volume without members", basicOut, 6, 20240108, 0.0f},
        {"amount on 20240105", basicOut, 7, 20240105, 131225.0f},
        {"turnover median of 0.75, 1.25, 2.25, 3", basicOut, 0, 20240105, 1.75f},
        {"turnover mean of 0.75, 1.25, 2.25, 3", basicOut, 1, 20240105, 1.8125f},
        {"price change median of 4.76, 4.76, 5", basicOut, 4, 20240104, 4.76f},
        {"position change mean of 0, 0, -0.5", basicOut, 9, 20240104, static_cast<float>(-0.5 / 3.0)},
        {"net flow 10800 + 4800 + 5375 - 11600", basicOut, 10, 20240105, 9375.0f},
        {"price median of 0, 0, 8, 10", priceOut, 0, 20240102, 4.0f},
        {"price mean of 0, 0, 8, 10", priceOut, 1, 20240102, 4.5f},
        {"price median of 0, 5.5, 8.25, 10.5, 30", priceOut, 0, 20240103, 8.25f},
        {"price mean of 0, 5.5, 8.25, 10.5, 30", priceOut, 1, 20240103, static_cast<float>(54.25 / 5.0)},
        {"price median with 000002 at its 20240103 price", priceOut, 0, 20240104, 11.0f},
        {"price mean of 5.5, 0, 11, 11, 31.5", priceOut, 1, 20240104, static_cast<float>(59.0 / 5.0)},
        {"price median of 6, 9, 10.75, 29", priceOut, 0, 20240105, 9.875f},
        {"price mean of 6, 9, 10.75, 29", priceOut, 1, 20240105, 13.6875f},
        {"price mean without members", priceOut, 1, 20240108, 0.0f},
    };
    for (const auto& r : rows) {
      const std::size_t bar = static_cast<std::size_t>(
          std::find(kFixtureDates.begin(), kFixtureDates.end(), r.date) - kFixtureDates.begin());
      EXPECT_EQ(Bits(r.out.values[static_cast<std::size_t>(r.position)][bar]), Bits(r.value))
          << r.what << ": computed " << r.out.values[static_cast<std::size_t>(r.position)][bar];
    }
  }

  // Each member's series came from the host once, and none went back yet.
  const std::vector<std::string>& calls = host().calls();
  for (const char* code : {"600000", "000001", "600519", "000002"}) {
    SCOPED_TRACE(code);
    const StockData* s = StockOf(host(), code);
    EXPECT_EQ(Count(calls, std::string("QuoteSource.FindStock(") + code + ")"), 1);
    EXPECT_EQ(Count(calls, std::string("Stock(") + code + ").GetDaySeries(0, -1)"), 1);
    EXPECT_EQ(s->seriesFetched, 1);
    EXPECT_EQ(s->seriesReleased, 0);
  }
  // A stock of another sector is never asked for.
  EXPECT_EQ(Count(calls, "QuoteSource.FindStock(601988)"), 0);
  ReleaseAll(f);
}

TEST_F(Indicators, ComputeRefusalsLeaveEveryBufferUntouched) {
  Filed f;
  ASSERT_NO_FATAL_FAILURE(Start(&f));
  const std::vector<int> basicIds = BasicIds(f);
  const std::vector<int> priceIds = PriceStatIds(f);
  IndicatorSet basic = f.basic.GetIndicatorSet(nullptr, 0);
  IndicatorSet price = f.priceStat.GetIndicatorSet(kPriceStatParam, 1);
  ASSERT_NE(basic.p, nullptr);
  ASSERT_NE(price.p, nullptr);
  std::vector<int> allIds = basicIds;
  allIds.insert(allIds.end(), priceIds.begin(), priceIds.end());
  const std::vector<int> noBars;

  const struct {
    const char* what;
    IndicatorSet set;
    int id;                     // the output asked for
    std::vector<int> buffered;  // the outputs the context has buffers for
    const std::vector<int>& dates;
    bool security;
    bool nullContext;
    bool silent;  // refused before any call on the host
  } cases[] = {
      {"basic: null context", basic, basicIds[0], allIds, kFixtureDates, true, true, true},
      {"basic: an id never registered", basic, 999, {999, basicIds[0]}, kFixtureDates, true, false, true},
      {"basic: the other group's id", basic, priceIds[0], allIds, kFixtureDates, true, false, true},
      {"basic: no buffer for the id", basic, basicIds[10], {basicIds[9]}, kFixtureDates, true, false, false},
      {"basic: no bars", basic, basicIds[6], allIds, noBars, true, false, false},
      {"basic: no security", basic, basicIds[8], allIds, kFixtureDates, false, false, false},
      {"prices: null context", price, priceIds[0], allIds, kFixtureDates, true, true, true},
      {"prices: an id never registered", price, 999, {999, priceIds[0], priceIds[1]}, kFixtureDates, true, false,
       true},
      {"prices: the other group's id", price, basicIds[0], allIds, kFixtureDates, true, false, true},
      {"prices: no buffer for the id", price, priceIds[0], {priceIds[1]}, kFixtureDates, true, false, false},
      {"prices: no buffer for the other position", price, priceIds[1], {priceIds[1]}, kFixtureDates, true, false,
       false},
      {"prices: no bars", price, priceIds[1], allIds, noBars, true, false, false},
      {"prices: no security", price, priceIds[0], allIds, kFixtureDates, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    void* context = host().AddContext(kFixtureSectorCode, c.dates, c.buffered, c.security);
    host().ClearCalls();
    EXPECT_EQ(c.set.Compute(c.nullContext ? nullptr : context, 0, 0, c.id), 101);
    EXPECT_TRUE(UntouchedExcept(host().context(context), 0)) << "a refused Compute wrote into a buffer";
    if (c.silent) {
      EXPECT_TRUE(host().calls().empty()) << host().calls().front();
    }
    for (const std::string& call : host().calls()) {
      EXPECT_EQ(call.find("QuoteSource"), std::string::npos) << "a refused Compute looked up " << call;
    }
  }
  ReleaseAll(f);
}

TEST_F(Indicators, FiledObjectsEndThroughTheirOwnSlotsInEitherOrder) {
  const struct {
    const char* what;
    bool pluginFirst;
  } orders[] = {{"groups, then the plug-in", false}, {"the plug-in, then the groups", true}};
  for (const auto& order : orders) {
    SCOPED_TRACE(order.what);
    Restart();
    Filed f;
    ASSERT_NO_FATAL_FAILURE(Start(&f));
    const std::vector<int> basicIds = BasicIds(f);
    IndicatorSet basic = f.basic.GetIndicatorSet(nullptr, 0);
    // Two series of price statistics: the one for every one-parameter
    // request, and one that a two-parameter request makes; the first one's
    // second output is given another id by the host.
    const std::vector<int> firstIds = PriceStatIds(f);
    IndicatorSet first = f.priceStat.GetIndicatorSet(kPriceStatParam, 1);
    ASSERT_NE(first.p, nullptr);
    const float two[] = {5.0f, 6.0f};
    std::int32_t secondMean = -1;
    EXPECT_EQ(f.priceStat.GetIndicatorId(two, 2, &secondMean, "股价平均数"), 0);
    ASSERT_NE(host().registeredSet(secondMean), nullptr);
    IndicatorSet second{host().registeredSet(secondMean)};
    EXPECT_NE(second.p, first.p);
    const std::vector<int> secondIds = OutputIds(second, 2);
    EXPECT_EQ(secondIds[1], secondMean);
    // The newest series that takes one parameter answers GetIndicatorSet now.
    EXPECT_EQ(f.priceStat.GetIndicatorSet(kPriceStatParam, 1).p, second.p);
    first.SetOutputId(1, 4321);

    // One Compute of each group fills the series cache.
    void* context = host().AddContext(kFixtureSectorCode, kFixtureDates, {basicIds[6], firstIds[0], 4321});
    EXPECT_EQ(basic.Compute(context, 0, 0, basicIds[6]), 0);
    EXPECT_EQ(first.Compute(context, 0, 0, firstIds[0]), 0);
    const std::vector<std::string> fetched = {"600000", "000001", "600519", "000002"};
    std::vector<std::string> releases;
    for (const std::string& code : fetched) releases.push_back("DaySeries(" + code + ").Release()");

    auto releasePlugin = [&] {
      host().ClearCalls();
      f.plugin.Release();
      EXPECT_EQ(Sorted(host().calls()), Sorted(releases)) << "the plug-in's Release";
    };
    auto releaseGroups = [&] {
      host().ClearCalls();
      if (order.pluginFirst) f.basic.Destroy(1); else f.basic.Release();
      EXPECT_EQ(host().calls(), Unregistered(basicIds)) << "the basic group's end";
      host().ClearCalls();
      if (order.pluginFirst) f.priceStat.Release(); else f.priceStat.Destroy(1);
      EXPECT_EQ(host().calls(), Unregistered({firstIds[0], 4321, secondIds[0], secondIds[1]}))
          << "the price statistics group's end";
      host().ClearCalls();
      if (f.chart.p != nullptr) f.chart.Release();
      EXPECT_TRUE(host().calls().empty()) << "the chart indicator's end";
    };
    if (order.pluginFirst) {
      releasePlugin();
      releaseGroups();
    } else {
      releaseGroups();
      for (const std::string& code : fetched) EXPECT_EQ(StockOf(host(), code)->seriesReleased, 0) << code;
      releasePlugin();
    }
    for (const StockData& s : host().stocks()) {
      const bool member = std::find(fetched.begin(), fetched.end(), s.code) != fetched.end();
      EXPECT_EQ(s.seriesFetched, member ? 1 : 0) << s.code;
      EXPECT_EQ(s.seriesReleased, s.seriesFetched) << s.code;
    }
  }
}

TEST_F(Indicators, StageSeventyThousandFilesTheChartIndicator) {
  Filed f;
  ASSERT_NO_FATAL_FAILURE(Start(&f));
  ASSERT_EQ(host().filedIndicators().size(), 1u) << "OnStage(70000) filed no chart indicator";
  const std::string category = std::to_string(host().categories().at(u8"平均股价"));
  std::vector<std::string> expected = kRegistryLookUp;
  expected.push_back("IndicatorRegistry.GetIndicatorCatalog()");
  expected.push_back(std::string(u8"IndicatorCatalog.GetCategory(平均股价, 1) -> ") + category);
  expected.push_back("IndicatorCatalog.AddIndicator(" + category + ")");
  EXPECT_EQ(f.stageChart, expected);

  ChartIndicator chart = f.chart;
  for (int number : {0, kChartIndicatorId}) EXPECT_EQ(chart.Query(number), chart.p) << "Query(" << number << ")";
  for (int number : {1, kIndicatorSetId, kIndicatorGroupId, kChartLayerId}) {
    EXPECT_EQ(chart.Query(number), nullptr) << "Query(" << number << ")";
  }
  // Its name in the host's code page, byte by byte.
  const char* name = chart.GetName();
  ASSERT_TRUE(Plausible(name));
  EXPECT_EQ(std::string(name), std::string("\xC6\xBD\xBE\xF9\xB9\xC9\xBC\xDB"));
  ASSERT_TRUE(Plausible(chart.GetShortName()));
  EXPECT_EQ(std::string(chart.GetShortName()), "PJGJ");
  EXPECT_TRUE(host().calls().empty());
  chart.Release();
  EXPECT_TRUE(host().calls().empty()) << "the chart indicator's Release called " << host().calls().front();
  f.chart = {nullptr};
  ReleaseAll(f);
}

// ---------------------------------------------------------------------------
// The report: the same steps, told in words.

void PrintCalls(const Host& host) {
  if (host.calls().empty()) {
    std::printf("    the plug-in made no call on the host\n");
    return;
  }
  std::printf("    the plug-in called, in this order:\n");
  for (const std::string& call : host.calls()) std::printf("      %s\n", call.c_str());
}

const char* InterfaceName(void* p) {
  if (p == nullptr) return "null (refused)";
  if (CallSlot<void*>(p, 0, kPluginMainId) == p) return "a PluginMain interface";
  if (CallSlot<void*>(p, 0, kMessageFilterId) == p) return "a MessageFilter interface";
  return "an interface that answers neither Query(1) nor Query(91) with itself";
}

// Frees what DllGetPluginObject handed out, whichever interface it is.
void ReleaseAnswer(void* p) {
  if (p == nullptr) return;
  PluginMain{CallSlot<void*>(p, 0, 0)}.Release();
}

// What the groups compute for the fixture sector, told as a table.
void ReportFixtureSector() {
  Host host;
  std::printf("\nA data root with a sector history file written by this host, for sector %s:\n", kFixtureSectorCode);
  if (!SetUpFixture(host)) {
    std::printf("  could not write the file under %s\n", host.dataRoot().c_str());
    return;
  }
  for (int date : kFixtureDates) {
    std::printf("  members on %d:", date);
    const std::vector<std::string> members = MembersOn(date);
    for (const std::string& code : members) std::printf(" %s", code.c_str());
    std::printf(members.empty() ? " none\n" : "\n");
  }
  std::printf("  (%s is unknown to the quote source, 600519 trades from 20240103, 000002 is suspended on 20240104)\n",
              kUnknownStock);

  Library dll;
  PluginMain plugin{dll.GetPluginObject(1, 1)};
  if (plugin.p == nullptr) {
    std::printf("  no plug-in object\n");
    return;
  }
  std::printf("Initialize answered %d\n", plugin.Initialize(host.app()));
  plugin.OnStage(50000);
  plugin.OnStage(70000);
  std::printf("OnStage(50000) filed %u groups:", static_cast<unsigned>(host.filedGroups().size()));
  for (void* g : host.filedGroups()) std::printf(" %s", Utf8(IndicatorGroup{g}.GetGroupName()).c_str());
  std::printf("\nOnStage(70000) filed %u chart indicators\n", static_cast<unsigned>(host.filedIndicators().size()));
  if (host.filedGroups().size() != 2) {
    std::printf("  not the two groups expected; nothing computed\n");
    plugin.Release();
    return;
  }
  IndicatorGroup basicGroup{host.filedGroups()[0]}, priceGroup{host.filedGroups()[1]};
  std::vector<int> basicIds, priceIds;
  for (const BasicIndicator& b : kBasicIndicators) {
    std::int32_t id = -1;
    basicGroup.GetIndicatorId(nullptr, 0, &id, b.name);
    basicIds.push_back(id);
  }
  for (const char* name : kPriceStatNames) {
    std::int32_t id = -1;
    priceGroup.GetIndicatorId(kPriceStatParam, 1, &id, name);
    priceIds.push_back(id);
  }
  IndicatorSet basic = basicGroup.GetIndicatorSet(nullptr, 0);
  IndicatorSet price = priceGroup.GetIndicatorSet(kPriceStatParam, 1);
  Computed basicOut, priceOut;
  if (basic.p != nullptr) ComputeAll(host, basic, basicIds, &basicOut);
  if (price.p != nullptr) ComputeAll(host, price, priceIds, &priceOut);

  std::printf("\nWhat the groups computed for sector %s (price statistics with the parameter %g):\n",
              kFixtureSectorCode, static_cast<double>(kPriceStatParam[0]));
  std::printf(" ");
  for (int date : kFixtureDates) std::printf(" %11d", date);
  std::printf("  output\n");
  int differing = 0, refused = 0;
  auto print = [&](const Computed& out, float (*expected)(const Host&, int, int)) {
    for (std::size_t p = 0; p < out.values.size(); ++p) {
      std::printf(" ");
      for (std::size_t i = 0; i < kFixtureDates.size(); ++i) {
        const bool same = Bits(out.values[p][i]) == Bits(expected(host, static_cast<int>(p), kFixtureDates[i]));
        differing += same ? 0 : 1;
        std::printf(" %10.6g%s", static_cast<double>(out.values[p][i]), same ? " " : "*");
      }
      if (out.results[p] != 0) ++refused;
      std::printf("  %s%s\n", Utf8(out.names[p].c_str()).c_str(), out.results[p] != 0 ? " (refused)" : "");
    }
  };
  print(basicOut, ExpectedBasic);
  print(priceOut, ExpectedPriceStat);
  if (differing == 0 && refused == 0 && basicOut.values.size() == kBasicCount && priceOut.values.size() == 2) {
    std::printf("  every value is, bit for bit, what this host works out from the members' day series\n");
  } else {
    std::printf("  %d values (marked *) differ from what this host works out; %d outputs refused\n", differing,
                refused);
  }

  host.ClearCalls();
  basicGroup.Release();
  priceGroup.Release();
  for (void* indicator : host.filedIndicators()) ChartIndicator{indicator}.Release();
  std::printf("\nReleasing the groups and the chart indicator made %u calls (withdrawing their outputs)\n",
              static_cast<unsigned>(host.calls().size()));
  plugin.Release();
  std::printf("Release of the plug-in, after %u Compute calls:\n",
              static_cast<unsigned>(basicOut.values.size() + priceOut.values.size()));
  for (const StockData& s : host.stocks()) {
    std::printf("  stock %s: day series handed out %d times, released %d times\n", s.code.c_str(), s.seriesFetched,
                s.seriesReleased);
  }
}

int Report() {
  std::printf("Quillmark conformance host report\n");
  std::printf("The host below knows the plug-in interface only by its slot numbers.\n\n");
  {
    Library dll;
    std::printf("Library: %s\n", dll.path().c_str());
    if (!dll.ok()) {
      std::printf("  could not be used: %s\n", dll.error().c_str());
      return 1;
    }
    std::printf("  loaded, and it exports DllGetPluginObject\n\n");

    std::printf("DllGetPluginObject(kind, number):\n");
    const int asks[][2] = {{1, 0}, {1, 1}, {1, 91}, {1, 2}, {2, 1}};
    for (const auto& a : asks) {
      void* p = dll.GetPluginObject(a[0], a[1]);
      std::printf("  (%d, %d) -> %s\n", a[0], a[1], InterfaceName(p));
      ReleaseAnswer(p);
    }

    PluginMain plugin{dll.GetPluginObject(1, 1)};
    if (plugin.p == nullptr) {
      std::printf("\nNo plug-in object to go on with.\n");
      return 1;
    }
    void* filter = plugin.Query(kMessageFilterId);
    std::printf("\nQuery(number) on PluginMain and on MessageFilter of one object:\n");
    for (int number : {0, 1, 91, 2, 117}) {
      void* a = plugin.Query(number);
      void* b = filter != nullptr ? MessageFilter{filter}.Query(number) : nullptr;
      auto name = [&](void* q) {
        if (q == nullptr) return "null";
        if (q == plugin.p) return "PluginMain";
        return q == filter ? "MessageFilter" : "something else";
      };
      std::printf("  %3d -> %s, %s\n", number, name(a), name(b));
    }

    const unsigned char* info = plugin.GetPluginInfo();
    if (info != nullptr) {
      std::printf("\nGetPluginInfo -> %02X %02X %02X %02X (the first four bytes)\n", info[0], info[1], info[2],
                  info[3]);
    } else {
      std::printf("\nGetPluginInfo -> null\n");
    }
    const std::int32_t* stages = plugin.GetStageList();
    std::printf("GetStageList -> ");
    for (int i = 0; stages != nullptr && i < 8; ++i) {
      std::printf(i == 0 ? "%ld" : ", %ld", static_cast<long>(stages[i]));
      if (stages[i] == 0) break;
    }
    std::printf(stages != nullptr ? "\n" : "null\n");
    plugin.Release();
  }

  {
    Host host;
    host.AddStock("600000", {{20240102, {}}, {20240103, {}}});
    host.AddStock("000001", {{20240102, {}}});
    Library dll;
    PluginMain plugin{dll.GetPluginObject(1, 1)};
    std::printf("\nInitialize with a host that serves everything (data root %s, an empty folder):\n",
                host.dataRoot().c_str());
    std::printf("  answered %d\n", plugin.Initialize(host.app()));
    PrintCalls(host);
    for (int stage : {60000, 50000, 70000}) {
      host.ClearCalls();
      plugin.OnStage(stage);
      std::printf("OnStage(%d):\n", stage);
      PrintCalls(host);
    }
    std::printf("  groups filed: %u, chart indicators filed: %u\n", static_cast<unsigned>(host.filedGroups().size()),
                static_cast<unsigned>(host.filedIndicators().size()));
    // The host ends what it was given through the objects' own Release.
    host.ClearCalls();
    for (void* group : host.filedGroups()) IndicatorGroup{group}.Release();
    for (void* indicator : host.filedIndicators()) ChartIndicator{indicator}.Release();
    std::printf("  ending them made %u calls on the host (withdrawing the groups' outputs)\n",
                static_cast<unsigned>(host.calls().size()));

    host.ClearCalls();
    MessageFilter filter{plugin.Query(kMessageFilterId)};
    MSG msg = {};
    msg.message = WM_KEYDOWN;
    std::printf("MessageFilter.PreTranslateMessage(WM_KEYDOWN) -> %d\n", filter.PreTranslateMessage(&msg));
    for (int count : {0, 1, 2}) std::printf("MessageFilter.OnIdle(%d) -> %d\n", count, filter.OnIdle(count));
    PrintCalls(host);

    host.ClearCalls();
    plugin.Release();
    std::printf("Release:\n");
    PrintCalls(host);
    std::printf("  the data root is %s\n", host.DataRootIsEmpty() ? "still empty" : "no longer empty");
    for (const StockData& s : host.stocks()) {
      std::printf("  stock %s: day series handed out %d times, released %d times\n", s.code.c_str(), s.seriesFetched,
                  s.seriesReleased);
    }
  }

  const struct {
    const char* what;
    Host::Options options;
    int stage;
  } refusals[] = {{"service 45 refused", {45, true, true}, 0},
                  {"no registry provider", {0, false, true}, 50000},
                  {"a provider without the registry", {0, true, false}, 50000}};
  for (const auto& r : refusals) {
    Host host;
    host.options = r.options;
    Library dll;
    PluginMain plugin{dll.GetPluginObject(1, 1)};
    std::printf("\nA host with %s:\n", r.what);
    int result = plugin.Initialize(host.app());
    std::printf("  Initialize answered %d\n", result);
    PrintCalls(host);
    if (r.stage != 0) {
      host.ClearCalls();
      plugin.OnStage(r.stage);
      std::printf("  OnStage(%d):\n", r.stage);
      PrintCalls(host);
    }
    plugin.Release();
  }
  ReportFixtureSector();
  std::printf("\nEnd of report.\n");
  return 0;
}

// A fault inside the plug-in (a call landed on the wrong operation and used
// a number as a pointer, say) ends the program with a short note of where
// it happened, instead of a debugger's dump.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::fprintf(stderr, "conformance host: exception %08lX at address %p%s%s%s%s\n",
               static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode), info->ExceptionRecord->ExceptionAddress,
               test != nullptr ? " during " : "", test != nullptr ? test->test_suite_name() : "",
               test != nullptr ? "." : "", test != nullptr ? test->name() : "");
  std::fflush(stderr);
  ExitProcess(4);
}

}  // namespace

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(OnCrash);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--report") == 0) return Report();
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
