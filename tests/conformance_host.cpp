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
// Run without arguments it is a GoogleTest program; with --report it prints
// in plain words what the library answered at each step instead.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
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

constexpr int kPluginMainId = 1;
constexpr int kMessageFilterId = 91;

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
  int nextOutputId_ = 1000;

  HostObject app_, data_, ui_, slot29_, service94_, provider_, registry_, outputs_, groups_, indicators_, quotes_;
};

struct Tables {
  std::vector<const void*> app, data, ui, opaque, provider, registry, outputs, groups, indicators, quotes, stock,
      series;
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

HOST_CALL int Host::RegisterOutput(HostObject* self, void*) {
  int id = self->host->nextOutputId_++;
  self->host->Record("OutputTable.RegisterOutput() -> " + std::to_string(id));
  return id;
}

HOST_CALL int Host::UnregisterOutput(HostObject* self, int id) {
  self->host->Record("OutputTable.UnregisterOutput(" + std::to_string(id) + ")");
  return 1;
}

HOST_CALL int Host::FindOutput(HostObject* self, const char* name, int* field) {
  self->host->Record("OutputTable.FindOutput(" + Utf8(name) + ")");
  if (Plausible(field)) *field = -1;
  return 0;
}

HOST_CALL int Host::GroupGetCategory(HostObject* self, const char* name, int flag) {
  self->host->Record("GroupCatalog.GetCategory(" + Utf8(name) + ", " + std::to_string(flag) + ")");
  return self->host->CategoryId(Utf8(name));
}

HOST_CALL int Host::AddGroup(HostObject* self, void* group, int category) {
  self->host->Record("GroupCatalog.AddGroup(" + std::to_string(category) + ")");
  self->host->filedGroups_.push_back(group);
  return 1;
}

HOST_CALL int Host::IndicatorGetCategory(HostObject* self, const char* name, int flag) {
  self->host->Record("IndicatorCatalog.GetCategory(" + Utf8(name) + ", " + std::to_string(flag) + ")");
  return self->host->CategoryId(Utf8(name));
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
  for (std::size_t i = 0; i < s.bars.size(); ++i) {
    if (s.bars[i].date == date) return static_cast<int>(i);
  }
  return -1;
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
