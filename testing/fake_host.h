// Fakes of the host's objects for unit tests: a whole host wired together
// (FakeHost), whose objects record every call the plug-in makes, in order,
// in one CallLog, and serve stocks and series that a test sets up.
//
// The fakes are as strict as the hardest host allows: a series counts the
// holds that GetDaySeries handed out, and one that is used, or released,
// when no hold is left fails the test and answers junk (a real host may
// have freed it); under AddressSanitizer the use is also reported as a read
// of poisoned memory, with its stack. The filing operations give no result
// (interface/registry.h), so nothing can be read from them.
#ifndef QUILLMARK_TESTING_FAKE_HOST_H_
#define QUILLMARK_TESTING_FAKE_HOST_H_

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "interface/host_app.h"
#include "interface/market_data.h"
#include "interface/pane.h"
#include "interface/registry.h"

namespace qm::testing {

// The calls made on the fakes, one text per call ("GetService(100)").
// Safe to use from several threads.
class CallLog {
 public:
  void Add(std::string call);
  std::vector<std::string> Calls() const;
  // The number of recorded calls equal to `call`.
  int Count(const std::string& call) const;
  void Clear();

  // When set, called on the calling thread with each call as it is made
  // (set it before the calls begin).
  std::function<void(const std::string& call)> observer;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// A daily series: dates and per-field values (missing: 0). Its dates may
// come in any order, as the host promises none: FindDate then answers the
// first bar holding the date. Usable only while a hold is out: GetDaySeries
// of its stock (or Hold) takes one, Release gives one back.
class FakeDaySeries : public DaySeries {
 public:
  FakeDaySeries(std::string name, std::vector<int> dates, CallLog* log);
  ~FakeDaySeries();
  FakeDaySeries(const FakeDaySeries&) = delete;
  FakeDaySeries& operator=(const FakeDaySeries&) = delete;

  // Takes a hold, as the stock's GetDaySeries does; returns the series.
  FakeDaySeries* Hold();
  // The holds out now.
  int holds() const { return holds_.load(); }

  void SetValue(int bar, int field, float value);
  // Sets `field` for every bar, in bar order.
  void SetField(int field, const std::vector<float>& values);

  int QM_CALL GetDate(int bar) override;
  float QM_CALL GetValue(int bar, int field) override;
  void QM_CALL Release() override;
  int QM_CALL FindDate(int date) override;

  int releases() const { return releases_.load(); }

  // When set, FindDate answers the last bar at or before the date (-1 when
  // there is none) instead of only the bar holding it, as a host may; only
  // for dates in ascending order.
  bool findNearest = false;

  // When set, called at the start of every GetDate, GetValue and FindDate
  // with the operation's name, on the calling thread (set it before the
  // calls begin): a test holds a computation there.
  std::function<void(const char* operation)> onRead;

 private:
  // False, after failing the test and touching the poisoned pad, when no
  // hold is out.
  bool Usable(const char* operation);

  std::string name_;
  std::vector<int> dates_;
  bool ascending_;
  std::map<int, std::vector<float>> fields_;
  CallLog* log_;
  std::atomic<int> releases_{0};
  std::atomic<int> holds_{0};
  // Poisoned for AddressSanitizer while no hold is out.
  alignas(8) unsigned char pad_[8] = {};
};

class FakeStock : public Stock {
 public:
  FakeStock(std::string code, FakeDaySeries* series, CallLog* log);
  DaySeries* QM_CALL GetDaySeries(int kind, int count) override;

 private:
  std::string code_;
  FakeDaySeries* series_;
  CallLog* log_;
};

class FakeQuoteSource : public QuoteSource {
 public:
  explicit FakeQuoteSource(CallLog* log) : log_(log) {}
  // Adds stock `code` with `series` (null: a stock without a series).
  void AddStock(const std::string& code, FakeDaySeries* series);
  Stock* QM_CALL FindStock(const char* code) override;

 private:
  CallLog* log_;
  std::map<std::string, std::unique_ptr<FakeStock>> stocks_;
};

class FakeSecurity : public SecurityRef {
 public:
  explicit FakeSecurity(std::string code) : code_(std::move(code)) {}
  const char* QM_CALL GetCode() override { return code_.c_str(); }

 private:
  std::string code_;
};

// The host's side of one computation: a security (null: none), the bars'
// dates, and output buffers that a test provides. The members are public so
// that a test can change them between calls.
class FakeCalcContext : public CalcContext {
 public:
  FakeCalcContext(SecurityRef* securityRef, std::vector<int> barDates)
      : security(securityRef), dates(std::move(barDates)) {}

  SecurityRef* QM_CALL GetSecurity() override { return security; }
  int QM_CALL GetBarCount() override;
  int QM_CALL GetBarDate(int index) override;
  // The buffer in `buffers` for `id`; null (refused) for any other id.
  float* QM_CALL GetOutputBuffer(int id) override;
  // The bar holding `date` (with `findNearest`: the last at or before it), or -1.
  int QM_CALL FindDate(int date) override;

  SecurityRef* security;
  std::vector<int> dates;  // ascending
  std::map<int, std::vector<float>> buffers;
  bool findNearest = false;
  int barCountCalls = 0;  // GetBarCount calls so far
};

class FakeOutputTable : public OutputTable {
 public:
  explicit FakeOutputTable(CallLog* log) : log_(log) {}
  // Makes formula output `name` known under DaySeries field `field`.
  void AddFormulaOutput(const std::string& name, int field) { formulas_[name] = field; }

  int QM_CALL RegisterOutput(IndicatorSet* set) override;
  void QM_CALL UnregisterOutput(int id) override;
  int QM_CALL FindOutput(const char* name, int* field) override;

  std::vector<int> registered;    // ids handed out, in order
  std::vector<int> unregistered;  // ids withdrawn, in order
  std::vector<IndicatorSet*> sets;  // the set of each registered id
  int nextId = 1000;

 private:
  CallLog* log_;
  std::map<std::string, int> formulas_;
};

class FakeGroupCatalog : public GroupCatalog {
 public:
  explicit FakeGroupCatalog(CallLog* log) : log_(log) {}
  // Keeps `group`: the test ends it, as the host would.
  void QM_CALL AddGroup(IndicatorGroup* group, int category) override;
  int QM_CALL GetCategory(const char* name, int create) override;
  std::vector<std::pair<IndicatorGroup*, int>> groups;
  std::vector<std::string> categoryNames;  // the name of each GetCategory call, in order

 private:
  CallLog* log_;
  std::map<std::string, int> categories_;
};

class FakeIndicatorCatalog : public IndicatorCatalog {
 public:
  explicit FakeIndicatorCatalog(CallLog* log) : log_(log) {}
  int QM_CALL GetCategory(const char* name, int create) override;
  // Keeps `indicator`: the test ends it, as the host would.
  void QM_CALL AddIndicator(ChartIndicator* indicator, int category) override;
  std::vector<std::pair<ChartIndicator*, int>> indicators;
  std::vector<std::string> categoryNames;  // the name of each GetCategory call, in order

 private:
  CallLog* log_;
  std::map<std::string, int> categories_;
};

class FakeIndicatorRegistry : public IndicatorRegistry {
 public:
  FakeIndicatorRegistry(CallLog* log, OutputTable* outputs, GroupCatalog* groups,
                        IndicatorCatalog* indicators)
      : log_(log), outputs_(outputs), groups_(groups), indicators_(indicators) {}
  OutputTable* QM_CALL GetOutputTable() override;
  GroupCatalog* QM_CALL GetGroupCatalog() override;
  IndicatorCatalog* QM_CALL GetIndicatorCatalog() override;
  bool noGroupCatalog = false;
  bool noIndicatorCatalog = false;

 private:
  CallLog* log_;
  OutputTable* outputs_;
  GroupCatalog* groups_;
  IndicatorCatalog* indicators_;
};

class FakeRegistryProvider : public RegistryProvider {
 public:
  FakeRegistryProvider(CallLog* log, IndicatorRegistry* registry) : log_(log), registry_(registry) {}
  void* QM_CALL QueryByGuid(const HostGuid* id) override;
  bool refuse = false;  // answer null for every identifier

 private:
  CallLog* log_;
  IndicatorRegistry* registry_;
};

class FakeDataService : public HostDataService {
 public:
  FakeDataService(CallLog* log, RegistryProvider* provider, QuoteSource* quotes)
      : log_(log), provider_(provider), quotes_(quotes) {}
  void* QM_CALL GetHostObject(int kind, int number) override;
  bool noProvider = false;
  bool noQuotes = false;

 private:
  CallLog* log_;
  RegistryProvider* provider_;
  QuoteSource* quotes_;
};

class FakeUiService : public HostUiService {
 public:
  explicit FakeUiService(CallLog* log) : log_(log) {}
  void QM_CALL LoadText(ModuleHandle module, int id, char* buffer, int size) override;
  IconHandle QM_CALL LoadIconImage(ModuleHandle module, int id, int type, int width, int height,
                                   int flags) override;
  int QM_CALL GetCharset() override { return 134; }
  const char* QM_CALL GetFaceName(int) override { return "WenQuanYi Micro Hei"; }
  int QM_CALL GetFontSizeBase() override { return fontSizeBase; }
  std::map<int, std::string> texts;
  int fontSizeBase = 96;
  // When set, LoadIconImage answers what it makes for (id, width, height);
  // the caller owns the result. Otherwise it answers null.
  std::function<IconHandle(int id, int width, int height)> iconFactory;

 private:
  CallLog* log_;
};

class FakeHostApp : public HostApp {
 public:
  FakeHostApp(CallLog* log, HostDataService* data, HostUiService* ui)
      : log_(log), data_(data), ui_(ui) {}
  void QM_CALL GetDataRoot(char* buffer, int limit) override;
  int QM_CALL GetService(int number, void** out) override;
  void* QM_CALL GetSlot29Object() override;
  int QM_CALL GetScreenDpi() override { return dpi; }

  std::string dataRoot;          // handed out as it stands (end it with a separator)
  bool dataRootFails = false;    // GetDataRoot writes nothing
  std::set<int> failingServices;  // GetService answers 0 for these
  int dpi = 96;

 private:
  CallLog* log_;
  HostDataService* data_;
  HostUiService* ui_;
  int service94_ = 0;
  int slot29_ = 0;
};

// A complete host: the application, its services, the registry with its
// catalogues and output table, and a quote source.
class FakeHost {
 public:
  FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // Adds stock `code` with a series over `dates`; returns the series for the
  // test to fill.
  FakeDaySeries& AddStock(const std::string& code, std::vector<int> dates);
  // Adds stock `code` for which the host has no series.
  void AddStockWithoutSeries(const std::string& code);

  CallLog log;
  FakeQuoteSource quotes{&log};
  FakeOutputTable outputs{&log};
  FakeGroupCatalog groups{&log};
  FakeIndicatorCatalog indicators{&log};
  FakeIndicatorRegistry registry{&log, &outputs, &groups, &indicators};
  FakeRegistryProvider provider{&log, &registry};
  FakeDataService data{&log, &provider, &quotes};
  FakeUiService ui{&log};
  FakeHostApp app{&log, &data, &ui};

 private:
  std::vector<std::unique_ptr<FakeDaySeries>> series_;
};

// A chart pane as a layer sees it (interface/pane.h): the record, its chart with
// a view, its style, window and axis with a bar mapper. The pane's series is
// the test's. Every operation records itself in the log ("GetView",
// "IsReady", "FillBackground(l,t,r,b)", ...). Members are public so that a
// test can change them between calls.
class FakePaneView : public PaneView {
 public:
  explicit FakePaneView(CallLog* log) : log_(log) {}
  int QM_CALL IsReady() override;
  int ready = 1;

 private:
  CallLog* log_;
};

class FakePaneChart : public PaneChart {
 public:
  FakePaneChart(CallLog* log, PaneView* paneView) : view(paneView), log_(log) {}
  std::uint32_t QM_CALL GetParamsContext() override;
  PaneView* QM_CALL GetView() override;
  PaneView* view;
  std::uint32_t paramsContext = 0x5A5A;

 private:
  CallLog* log_;
};

class FakePaneStyle : public PaneStyle {
 public:
  explicit FakePaneStyle(CallLog* log) : log_(log) {}
  // colors[index], 0 for an index not set.
  std::uint32_t QM_CALL GetColor(int index) override;
  // `font` (also stored in *out when `out` is not null).
  FontHandle QM_CALL GetFont(int index, FontHandle* out) override;
  int QM_CALL IsDarkScheme() override { return dark; }
  std::map<int, std::uint32_t> colors;
  FontHandle font = nullptr;  // the test's, which it frees
  int dark = 0;

 private:
  CallLog* log_;
};

class FakePaneWindow : public PaneWindow {
 public:
  explicit FakePaneWindow(CallLog* log) : log_(log) {}
  WindowHandle QM_CALL GetHwnd() override { return hwnd; }
  // Records the rectangle, then runs `fill` when set (a test paints the
  // background itself).
  void QM_CALL FillBackground(DeviceContext dc, int left, int top, int right, int bottom) override;
  WindowHandle hwnd = nullptr;
  std::function<void(DeviceContext dc, int left, int top, int right, int bottom)> fill;

 private:
  CallLog* log_;
};

// Bar b sits at column origin + b x spacing.
class FakeBarMapper : public BarMapper {
 public:
  int QM_CALL BarToX(int bar) override { return origin + bar * spacing; }
  int origin = 0;
  int spacing = 1;
};

class FakePane {
 public:
  // A pane showing bars 0 to 9 with bar 9 current, over the series `series`
  // (the test's; null: none), with every object present.
  FakePane(CallLog* log, CalcContext* series);
  FakePane(const FakePane&) = delete;
  FakePane& operator=(const FakePane&) = delete;

  FakePaneView view;
  FakePaneChart chart;
  FakePaneStyle style;
  FakePaneWindow window;
  FakeBarMapper mapper;
  PaneAxis axis{};
  PaneContext context{};
};

}  // namespace qm::testing

#endif  // QUILLMARK_TESTING_FAKE_HOST_H_
