// The conformance host's own objects: tables of thiscall functions at the
// host's slot numbers, every other slot stopping the program with the
// object's name and the slot, and the Host that answers them and records
// every call the plug-in makes ("HostApp.GetService(100)").
#ifndef QUILLMARK_TESTS_CONFORMANCE_HOST_TABLES_H_
#define QUILLMARK_TESTS_CONFORMANCE_HOST_TABLES_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tests/conformance/slots.h"

namespace conformance {

class Host;

// A host object as the plug-in sees it: the address of its table of
// operations first, then what the host keeps about it.
struct HostObject {
  const void* const* table;
  Host* host;
  const char* name;  // as it appears in the call record
  int index;         // which stock or series, for the objects there are many of
  bool released = false;  // a series after its Release: the host may have freed it
};
static_assert(offsetof(HostObject, table) == 0, "the table pointer comes first");

// True when `p` can be a pointer the plug-in hands over (not a small number
// that landed in a pointer argument because a slot moved).
inline bool Plausible(const void* p) { return reinterpret_cast<std::uintptr_t>(p) >= 0x10000; }

// The 16 bytes of a GUID in its registry form, "{87301177-FF67-...}".
std::string GuidText(const unsigned char* g);

// GBK text (the host's code page) as UTF-8, for the record and the report.
std::string Utf8(const char* gbk);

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
int BarOnOrBefore(const std::vector<int>& dates, int date);

// The dates of `bars`, in order.
std::vector<int> DatesOf(const std::vector<Bar>& bars);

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
  // What the operations that give no result (GetDataRoot, AddGroup,
  // AddIndicator) leave in the result register: a host may leave anything
  // there, so the plug-in must not read it.
  enum class NoResult { kOne, kZero, kNothing };

  // What the host refuses or lacks; everything is served by default.
  struct Options {
    int refusedService = 0;  // GetService answers 0 for this number
    bool provider = true;    // GetObject(23, 193) answers the registry provider
    bool registry = true;    // QueryByGuid answers the IndicatorRegistry
    NoResult noResult = NoResult::kOne;
  };

  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Options options;

  // The id that the first RegisterOutput answers; each later one answers the next.
  static constexpr int kFirstOutputId = 1000;

  // The calls the plug-in made on a series after its Release (a real host
  // may have freed it by then), and second Releases; answered with junk.
  int usesAfterRelease() const { return usesAfterRelease_; }

  // The calls made on host objects so far, in order.
  const std::vector<std::string>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  void Record(std::string call) { calls_.push_back(std::move(call)); }

  // The HostApp interface to hand to Initialize.
  void* app();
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
  static HOST_CALL void GetDataRootNoResult(HostObject* self, char* buffer, int limit);
  // GetDataRoot's work: the root into `buffer`.
  void CopyDataRoot(char* buffer, int limit);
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
  static HOST_CALL void AddGroupNoResult(HostObject* self, void* group, int category);
  static HOST_CALL int IndicatorGetCategory(HostObject* self, const char* name, int flag);
  static HOST_CALL int AddIndicator(HostObject* self, void* indicator, int category);
  static HOST_CALL void AddIndicatorNoResult(HostObject* self, void* indicator, int category);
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
  // True for a series that may be used; otherwise records the use of
  // `operation` after its Release and answers false.
  static bool Usable(HostObject* self, const char* operation);
  // The filing of `what` (a group or an indicator): recorded and kept.
  void File(const char* catalog, std::vector<void*>& filed, void* what, int category);

  std::vector<std::string> calls_;
  int usesAfterRelease_ = 0;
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

}  // namespace conformance

#endif  // QUILLMARK_TESTS_CONFORMANCE_HOST_TABLES_H_
