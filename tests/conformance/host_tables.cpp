/*
 * Plays the host that a plug-in talks to, as objects whose first-class state is a table of
 * function pointers and a back pointer to one Host. HostTables() builds the tables once, and the
 * Host constructor ties its fixed objects to them; AddStock and AddContext add more. From app()
 * the plug-in reaches the services, then the registry with its catalogs, or the quote source with
 * its stocks and series. Every served call goes through `self->host`, leaves a line with Record
 * and, for stocks, series, contexts and securities, uses `self->index` to find its data. Tests
 * read the results back from the same Host, whose destructor deletes its data folder.
 */
#include "tests/conformance/host_tables.h"

#include <cstdio>
#include <utility>

namespace conformance {
namespace {

// Every table has this many slots; HostApp's highest is 144.
constexpr std::size_t kTableSize = 160;

// A slot the host does not serve: the plug-in was not meant to call it.
// Returning would unbalance the caller's stack (the arguments are unknown),
// so the program ends here, saying where the call landed.
template <int Slot>
HOST_CALL void Unserved(HostObject* self) {
  std::fprintf(stderr, "conformance host: the plug-in called slot %d of %s, which it must not use\n", Slot,
               self->name);
  // ExitProcess does not go through exit(), so the message is flushed by hand before it.
  std::fflush(stderr);
  ExitProcess(3);
}

// Turns a function of any signature into a plain table entry. The signature is lost here, so the
// caller must use the slot with exactly the arguments and calling convention of the function
// stored in it.
template <class Fn>
const void* Entry(Fn fn) {
  return reinterpret_cast<const void*>(fn);
}

// Expands the index pack into one Unserved instance for each slot: entry 0 is Unserved<0>, entry 1
// is Unserved<1>, and so on. That is how the message can name the slot although the function
// receives only `self`.
template <std::size_t... I>
std::vector<const void*> UnservedTable(std::index_sequence<I...>) {
  return {Entry(&Unserved<static_cast<int>(I)>)...};
}

// A table where every slot is unserved except those `served` names.
std::vector<const void*> MakeTable(std::initializer_list<std::pair<int, const void*>> served) {
  // The table starts out complete, so a slot left out of `served` ends the program with a message
  // instead of jumping through a null pointer. Slot numbers must be below kTableSize, as the
  // indexing below has no range check; if a slot is listed twice, the later entry stays.
  std::vector<const void*> table = UnservedTable(std::make_index_sequence<kTableSize>());
  for (const auto& [slot, fn] : served) table[static_cast<std::size_t>(slot)] = fn;
  return table;
}

// Deletes `folder` (ending in '\') and everything in it.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = entry.cFileName;
      // Both names must be skipped: "." would recurse without end and ".." would climb out and
      // delete the parent's contents. In a do-while loop, `continue` still runs FindNextFileA, so
      // the search moves on.
      if (name == "." || name == "..") continue;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(folder + name + "\\");
      } else {
        DeleteFileA((folder + name).c_str());
      }
    } while (FindNextFileA(find, &entry));
    // The search handle is closed first because an open one can keep the folder from being
    // removed, and RemoveDirectoryA accepts only an empty folder, so it comes after the contents
    // are gone.
    FindClose(find);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

// Formats 16 GUID bytes as they lie in memory. The first three fields are little-endian, so their
// bytes are printed in reverse: 01 02 03 04 05 06 07 08 begins as {04030201-0605-0807-. The last
// eight bytes keep their order. The text has 38 characters and fits `text` with its terminator.
std::string GuidText(const unsigned char* g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[3],
                g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return text;
}

// Converts text in code page 936 to UTF-8 by way of UTF-16, since Windows has no direct
// conversion. A pointer that fails Plausible, or text that cannot be converted, gives a bracketed
// message, so callers can put the result straight into a log line or a lookup.
std::string Utf8(const char* gbk) {
  if (!Plausible(gbk)) return "<bad text pointer>";
  // A length of -1 makes the terminator part of the input and of both counts. For "600000" `wide`
  // and `bytes` are 7, and the final resize to 6 drops the terminator from the string.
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

// Index of the last date not after `date`, or -1 when all are later or there are none. `dates`
// must ascend, because the loop stops at the first later one. With {20240102, 20240103, 20240105},
// 20240104 gives 1 and 20240101 gives -1. SeriesFindDate and ContextFindDate share this rule.
int BarOnOrBefore(const std::vector<int>& dates, int date) {
  int found = -1;
  for (std::size_t i = 0; i < dates.size() && dates[i] <= date; ++i) found = static_cast<int>(i);
  return found;
}

// Keeps the order of the bars, so an index into the result is also a bar number.
std::vector<int> DatesOf(const std::vector<Bar>& bars) {
  std::vector<int> dates;
  for (const Bar& bar : bars) dates.push_back(bar.date);
  return dates;
}

// One function table for each kind of host object. The NoResult tables differ from their namesakes
// in a single slot, whose function returns void. Objects point into these vectors, so they must
// not be resized once built.
struct Tables {
  std::vector<const void*> app, appNoResult, data, ui, opaque, provider, registry, outputs, groups, groupsNoResult, indicators,
      indicatorsNoResult, quotes, stock, series, context, security;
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
  // The process id separates test programs running at once, and the counter separates several
  // Hosts within one program, so each has its own folder.
  static int hosts = 0;
  char temp[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof temp, temp);
  char name[64];
  std::snprintf(name, sizeof name, "qm-conformance-%lu-%d", GetCurrentProcessId(), ++hosts);
  // GetTempPathA returns the length without the terminator, and its path already ends in a
  // backslash, so the name is appended directly.
  dataRoot_ = std::string(temp, n) + name;
  CreateDirectoryA(dataRoot_.c_str(), nullptr);
  // Other code appends file names to dataRoot_ without a separator and relies on this backslash.
  // The plug-in sees it too, through CopyDataRoot.
  dataRoot_ += '\\';
}

Host::~Host() { RemoveTree(dataRoot_); }

// True when the folder holds nothing but "." and "..", and also when it cannot be searched, for
// instance because it no longer exists. The loop ends at the first other entry.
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

// Adds a stock and the object that stands for it, at the same position in stocks_ and
// stockObjects_; FindStock depends on that pairing. `bars` should ascend by date, as
// SeriesFindDate needs. If a code is added twice, FindStock answers with the first. The names are
// filled in before Make receives a pointer to their characters.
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

// Gives a name its number on first use and the same number afterwards. Starting from an empty map,
// the first name gets 500 and the second 501. Groups and indicators share the map, so one name has
// one number in both catalogs.
int Host::CategoryId(const std::string& name) {
  auto it = categories_.find(name);
  if (it != categories_.end()) return it->second;
  int id = 500 + static_cast<int>(categories_.size());
  categories_[name] = id;
  return id;
}

// The table is chosen at each call, so options.noResult must be set before the test fetches the
// pointer. The object itself stays the same, and pointers fetched earlier see the change as well.
void* Host::app() {
  app_.table = (options.noResult == NoResult::kNothing ? HostTables().appNoResult : HostTables().app).data();
  return &app_;
}

// Copies at most `limit` - 1 characters and always terminates what it copies: a limit of 10 leaves
// room for 9. The check for `limit` <= 0 must precede the subtraction, which would otherwise
// become a huge size. The call is recorded even when nothing is written.
void Host::CopyDataRoot(char* buffer, int limit) {
  Record("HostApp.GetDataRoot(" + std::to_string(limit) + ")");
  if (!Plausible(buffer) || limit <= 0) return;
  std::size_t n = std::min(dataRoot_.size(), static_cast<std::size_t>(limit - 1));
  std::memcpy(buffer, dataRoot_.data(), n);
  buffer[n] = '\0';
}

// With NoResult::kZero the answer is 0 although the buffer has been filled, which shows whether a
// plug-in wrongly depends on the result.
HOST_CALL int Host::GetDataRoot(HostObject* self, char* buffer, int limit) {
  self->host->CopyDataRoot(buffer, limit);
  return self->host->options.noResult == NoResult::kZero ? 0 : 1;
}

// Takes the same arguments as GetDataRoot but returns void, so the caller finds no defined value
// where a result would be.
HOST_CALL void Host::GetDataRootNoResult(HostObject* self, char* buffer, int limit) {
  self->host->CopyDataRoot(buffer, limit);
}

// Answers 1 and stores the service, or 0 and leaves `*out` alone. The refused number is tested
// first, so a test can withhold a service that the host otherwise has.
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

// The object behind this pointer has no served slot: the plug-in may hold it, but calling it ends
// the program in Unserved.
HOST_CALL void* Host::Slot29(HostObject* self) {
  self->host->Record("HostApp.Slot29()");
  return &self->host->slot29_;
}

// A fixed 96, the Windows value for 100% scaling, keeps results independent of the display the
// tests run on.
HOST_CALL int Host::GetScreenDpi(HostObject* self) {
  self->host->Record("HostApp.GetScreenDpi()");
  return 96;
}

// Both `kind` and `number` must match; any other pair gives null. Clearing options.provider makes
// the registry provider null while the quote source stays available.
HOST_CALL void* Host::DataGetObject(HostObject* self, int kind, int number) {
  Host* host = self->host;
  host->Record("HostDataService.GetObject(" + std::to_string(kind) + ", " + std::to_string(number) + ")");
  if (kind == kKindRegistry && number == kNumberRegistry) return host->options.provider ? &host->provider_ : nullptr;
  if (kind == kKindQuotes && number == kNumberQuotes) return &host->quotes_;
  return nullptr;
}

// The string comes from the resources of the caller's `module`. The result is the number of
// characters without the terminator, and 0 when the string is not found or the buffer is unusable.
HOST_CALL int Host::LoadText(HostObject* self, HMODULE module, int id, char* buffer, int limit) {
  self->host->Record("HostUiService.LoadText(" + std::to_string(id) + ", " + std::to_string(limit) + ")");
  if (!Plausible(buffer) || limit <= 0) return 0;
  return LoadStringA(module, static_cast<UINT>(id), buffer, limit);
}

// Loads an icon from the caller's module whatever `kind` says; that argument is only recorded.
// Null when LoadImageA fails.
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

// Hands out the registry only for the exact bytes of kRegistryGuid, and only while
// options.registry is set.
HOST_CALL void* Host::QueryByGuid(HostObject* self, const unsigned char* guid) {
  Host* host = self->host;
  if (!Plausible(guid)) {
    host->Record("RegistryProvider.QueryByGuid(<bad pointer>)");
    return nullptr;
  }
  // The bytes are kept before the comparison, so a test can see what was asked for even when the
  // answer is null.
  std::memcpy(host->lastGuid_, guid, sizeof host->lastGuid_);
  host->Record("RegistryProvider.QueryByGuid(" + GuidText(guid) + ")");
  if (!host->options.registry || std::memcmp(guid, kRegistryGuid, sizeof kRegistryGuid) != 0) return nullptr;
  return &host->registry_;
}

HOST_CALL void* Host::GetOutputTable(HostObject* self) {
  self->host->Record("IndicatorRegistry.GetOutputTable()");
  return &self->host->outputs_;
}

// Like app(), picks the table by options.noResult at each fetch, so the option can change between
// app() and this call. There is one catalog object per Host, so the choice also affects pointers
// fetched before.
HOST_CALL void* Host::GetGroupCatalog(HostObject* self) {
  Host* host = self->host;
  host->Record("IndicatorRegistry.GetGroupCatalog()");
  const bool noResult = host->options.noResult == NoResult::kNothing;
  host->groups_.table = (noResult ? HostTables().groupsNoResult : HostTables().groups).data();
  return &host->groups_;
}

HOST_CALL void* Host::GetIndicatorCatalog(HostObject* self) {
  Host* host = self->host;
  host->Record("IndicatorRegistry.GetIndicatorCatalog()");
  const bool noResult = host->options.noResult == NoResult::kNothing;
  host->indicators_.table = (noResult ? HostTables().indicatorsNoResult : HostTables().indicators).data();
  return &host->indicators_;
}

// Numbers the sets in order of registration and remembers each pointer, which registeredSet(id)
// returns to the test.
HOST_CALL int Host::RegisterOutput(HostObject* self, void* set) {
  int id = self->host->nextOutputId_++;
  self->host->registeredSets_[id] = set;
  self->host->Record("OutputTable.RegisterOutput() -> " + std::to_string(id));
  return id;
}

// Records the call and accepts any id. The entry in registeredSets_ stays, so a test can still
// look up the set afterwards.
HOST_CALL int Host::UnregisterOutput(HostObject* self, int id) {
  self->host->Record("OutputTable.UnregisterOutput(" + std::to_string(id) + ")");
  return 1;
}

// The name arrives in code page 936 and is looked up in UTF-8, the encoding of the keys in
// formulaOutputs. With the fixture, the bull volume name stores 41 in `*field`. An unknown name
// returns 0 and leaves `*field` as it was.
HOST_CALL int Host::FindOutput(HostObject* self, const char* name, int* field) {
  Host* host = self->host;
  host->Record("OutputTable.FindOutput(" + Utf8(name) + ")");
  auto known = host->formulaOutputs.find(Utf8(name));
  if (known == host->formulaOutputs.end()) return 0;
  if (Plausible(field)) *field = known->second;
  return 1;
}

// The number is settled before recording so that the log line can show it. `flag` is recorded and
// does not affect the answer.
HOST_CALL int Host::GroupGetCategory(HostObject* self, const char* name, int flag) {
  const int id = self->host->CategoryId(Utf8(name));
  self->host->Record("GroupCatalog.GetCategory(" + Utf8(name) + ", " + std::to_string(flag) + ") -> " +
                     std::to_string(id));
  return id;
}

// Shared by both catalogs, with and without a result, so the log reads the same in every mode.
// `filed` keeps the pointers in call order, including repeats.
void Host::File(const char* catalog, std::vector<void*>& filed, void* what, int category) {
  Record(std::string(catalog) + "(" + std::to_string(category) + ")");
  filed.push_back(what);
}

// With NoResult::kZero the group is filed all the same and only the answer is 0. AddIndicator
// follows the same rule.
HOST_CALL int Host::AddGroup(HostObject* self, void* group, int category) {
  Host* host = self->host;
  host->File("GroupCatalog.AddGroup", host->filedGroups_, group, category);
  return host->options.noResult == NoResult::kZero ? 0 : 1;
}

HOST_CALL void Host::AddGroupNoResult(HostObject* self, void* group, int category) {
  self->host->File("GroupCatalog.AddGroup", self->host->filedGroups_, group, category);
}

HOST_CALL int Host::IndicatorGetCategory(HostObject* self, const char* name, int flag) {
  const int id = self->host->CategoryId(Utf8(name));
  self->host->Record("IndicatorCatalog.GetCategory(" + Utf8(name) + ", " + std::to_string(flag) + ") -> " +
                     std::to_string(id));
  return id;
}

HOST_CALL int Host::AddIndicator(HostObject* self, void* indicator, int category) {
  Host* host = self->host;
  host->File("IndicatorCatalog.AddIndicator", host->filedIndicators_, indicator, category);
  return host->options.noResult == NoResult::kZero ? 0 : 1;
}

HOST_CALL void Host::AddIndicatorNoResult(HostObject* self, void* indicator, int category) {
  self->host->File("IndicatorCatalog.AddIndicator", self->host->filedIndicators_, indicator, category);
}

// Returns the object at the position where the code was found, or null for an unknown code such as
// the fixture's 300999. An unusable pointer is replaced by a text that is both logged and searched
// for, so `code` is not read again.
HOST_CALL void* Host::FindStock(HostObject* self, const char* code) {
  Host* host = self->host;
  std::string text = Plausible(code) ? std::string(code) : std::string("<bad pointer>");
  host->Record("QuoteSource.FindStock(" + text + ")");
  for (std::size_t i = 0; i < host->stocks_.size(); ++i) {
    if (host->stocks_[i].code == text) return &host->stockObjects_[i];
  }
  return nullptr;
}

// Each call makes a new object with its own `released` flag, so releasing one series leaves others
// of the same stock usable. The series always spans all of the stock's bars; `from` and `count`
// are only recorded. Comparing seriesFetched with seriesReleased shows whether every series was
// given back.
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

// Every series call asks this first. Released objects stay in series_, so the flag can still be
// read and late use is logged and counted instead of touching freed memory. On false the caller
// must return at once, without its normal log line.
bool Host::Usable(HostObject* self, const char* operation) {
  if (!self->released) return true;
  const StockData& s = self->host->stocks_[static_cast<std::size_t>(self->index)];
  self->host->Record(s.seriesName + "." + operation + " AFTER ITS RELEASE");
  ++self->host->usesAfterRelease_;
  return false;
}

// A bar outside the series gives 0, while use after release gives a different, nonzero value, so
// the two cases cannot be confused.
HOST_CALL int Host::SeriesGetDate(HostObject* self, int bar) {
  if (!Usable(self, "GetDate")) return 0x5A5A5A5A;
  const StockData& s = self->host->stocks_[static_cast<std::size_t>(self->index)];
  self->host->Record(s.seriesName + ".GetDate(" + std::to_string(bar) + ")");
  if (bar < 0 || static_cast<std::size_t>(bar) >= s.bars.size()) return 0;
  return s.bars[static_cast<std::size_t>(bar)].date;
}

// A bar outside the series and a field the bar lacks both give 0, the same answers as FieldOf in
// the fixture. The value after release is far from that, so it stands out if it enters a
// calculation.
HOST_CALL float Host::SeriesGetValue(HostObject* self, int bar, int field) {
  if (!Usable(self, "GetValue")) return -5.5e30f;
  const StockData& s = self->host->stocks_[static_cast<std::size_t>(self->index)];
  self->host->Record(s.seriesName + ".GetValue(" + std::to_string(bar) + ", " + std::to_string(field) + ")");
  if (bar < 0 || static_cast<std::size_t>(bar) >= s.bars.size()) return 0.0f;
  const auto& fields = s.bars[static_cast<std::size_t>(bar)].fields;
  auto it = fields.find(field);
  return it == fields.end() ? 0.0f : it->second;
}

// Only the first release counts in seriesReleased. A second one fails Usable and is counted as a
// use after release, so the two counters match only when each series was released once.
HOST_CALL int Host::SeriesRelease(HostObject* self) {
  if (!Usable(self, "Release")) return 0;
  StockData& s = self->host->stocks_[static_cast<std::size_t>(self->index)];
  self->host->Record(s.seriesName + ".Release()");
  ++s.seriesReleased;
  self->released = true;
  return 0;
}

// Bar numbers here are those of the stock, not of a context. In the fixture 000002 has no bar on
// 20240104, so that date gives 1, the bar of 20240103, and 20240105 gives 2.
HOST_CALL int Host::SeriesFindDate(HostObject* self, int date) {
  if (!Usable(self, "FindDate")) return 0x5A5A5A;
  const StockData& s = self->host->stocks_[static_cast<std::size_t>(self->index)];
  self->host->Record(s.seriesName + ".FindDate(" + std::to_string(date) + ")");
  return BarOnOrBefore(DatesOf(s.bars), date);
}

// Adds a calculation context over `dates`, which should ascend for ContextFindDate. Only the ids
// in `buffered` get an output buffer; others are answered with null. The result is the pointer to
// pass to the plug-in and later to context() and Output().
void* Host::AddContext(const std::string& code, std::vector<int> dates, const std::vector<int>& buffered,
                       bool security) {
  ContextData& c = contexts_.emplace_back();
  c.code = code;
  c.security = security;
  c.dates = std::move(dates);
  c.name = "CalcContext(" + code + ")";
  c.securityName = "SecurityRef(" + code + ")";
  // Each buffer has kGuard extra floats on both sides, all filled with kUntouched. With 5 dates, a
  // write to index -1 or 5 lands in a guard, where a test can find it. `dates` must already be
  // moved into `c`, since its size is used here.
  for (int id : buffered) c.buffers[id].assign(kGuard + c.dates.size() + kGuard, kUntouched);
  const int index = static_cast<int>(contexts_.size() - 1);
  HostObject& object = contextObjects_.emplace_back(Make(HostTables().context, c.name.c_str()));
  object.index = index;
  // The security object is made even when `security` is false, so that securityObjects_ and
  // contexts_ keep the same positions.
  securityObjects_.emplace_back(Make(HostTables().security, c.securityName.c_str())).index = index;
  return &object;
}

// `object` must be a pointer returned by AddContext of this Host; its index is used without a
// check.
const ContextData& Host::context(void* object) const {
  return contexts_[static_cast<std::size_t>(static_cast<HostObject*>(object)->index)];
}

// Copies the part of the buffer that belongs to the bars, without the guards. Bars the plug-in did
// not write still hold kUntouched. An id without a buffer makes at() throw.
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

// Points past the front guard, so index 0 is the first bar and the plug-in may write as many
// floats as ContextGetBarCount reports.
HOST_CALL float* Host::ContextGetOutputBuffer(HostObject* self, int id) {
  ContextData& c = self->host->contexts_[static_cast<std::size_t>(self->index)];
  self->host->Record(c.name + ".GetOutputBuffer(" + std::to_string(id) + ")");
  auto it = c.buffers.find(id);
  return it == c.buffers.end() ? nullptr : it->second.data() + kGuard;
}

// Searches the context's own dates, so the result can differ from SeriesFindDate. Over
// kFixtureDates 20240105 is bar 3, while in the series of 000002 it is bar 2.
HOST_CALL int Host::ContextFindDate(HostObject* self, int date) {
  const ContextData& c = self->host->contexts_[static_cast<std::size_t>(self->index)];
  self->host->Record(c.name + ".FindDate(" + std::to_string(date) + ")");
  return BarOnOrBefore(c.dates, date);
}

// The pointer leads into the context's own string, so it holds only as long as that context does.
HOST_CALL const char* Host::SecurityGetCode(HostObject* self) {
  const ContextData& c = self->host->contexts_[static_cast<std::size_t>(self->index)];
  self->host->Record(c.securityName + ".GetCode()");
  return c.code.c_str();
}

// Builds the tables on first use, and all Hosts share them; what differs between Hosts is reached
// through `self`. The static object lasts until the program ends, so table pointers stay valid for
// every Host made in a test.
const Tables& HostTables() {
  static const Tables tables = [] {
    Tables t;
    t.app = MakeTable({{host_app::kGetDataRoot, Entry(&Host::GetDataRoot)},
                       {host_app::kGetService, Entry(&Host::GetService)},
                       {host_app::kSlot29, Entry(&Host::Slot29)},
                       {host_app::kGetScreenDpi, Entry(&Host::GetScreenDpi)}});
    // Repeats the entries of `app` except for GetDataRoot. A slot added to one table must be added
    // to the other, or the plug-in would hit Unserved in one mode only. The same holds for the two
    // catalogs below.
    t.appNoResult = MakeTable({{host_app::kGetDataRoot, Entry(&Host::GetDataRootNoResult)},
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
    t.groupsNoResult = MakeTable({{group_catalog::kAddGroup, Entry(&Host::AddGroupNoResult)},
                                  {group_catalog::kGetCategory, Entry(&Host::GroupGetCategory)}});
    t.indicators = MakeTable({{indicator_catalog::kGetCategory, Entry(&Host::IndicatorGetCategory)},
                              {indicator_catalog::kAddIndicator, Entry(&Host::AddIndicator)}});
    t.indicatorsNoResult = MakeTable({{indicator_catalog::kGetCategory, Entry(&Host::IndicatorGetCategory)},
                                      {indicator_catalog::kAddIndicator, Entry(&Host::AddIndicatorNoResult)}});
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

}  // namespace conformance
