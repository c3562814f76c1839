/*
 * Plays the charting host for tests, answering its interfaces from data in memory and noting calls
 * in a CallLog, so that a test can check which were made and in what order. Code under test starts
 * at the host app, gets the data service from GetService, and from there reaches either the
 * registry with its catalogs or the quote source with its stocks. A stock hands out its day series
 * with one more hold, which the caller must give back with Release; reading a series with no hold
 * out fails the test. FakeHost owns the series it adds, and FakePane ties together the parts that
 * drawing code needs.
 */
#include "testing/fake_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QM_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
// Without AddressSanitizer nothing is marked, and a read with no hold out shows only as the
// failure that Usable adds.
#define QM_POISON(p, n) ((void)(p), (void)(n))
#define QM_UNPOISON(p, n) ((void)(p), (void)(n))
#endif


namespace qm::testing {

// The observer runs before the lock is taken, so it can call Calls or Count without a deadlock; it
// finds the log without the new call.
void CallLog::Add(std::string call) {
  if (observer) observer(call);
  std::lock_guard<std::mutex> hold(mutex_);
  calls_.push_back(std::move(call));
}

// Returns a copy made under the lock, so the caller can go through it while other threads add
// calls.
std::vector<std::string> CallLog::Calls() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return calls_;
}

// Compares whole strings, arguments included: "FindStock" does not count an entry "FindStock(A)".
int CallLog::Count(const std::string& call) const {
  std::lock_guard<std::mutex> hold(mutex_);
  return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

void CallLog::Clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  calls_.clear();
}

namespace {

// What a series answers when it must not be read: values no computation
// could take for data.
constexpr int kJunkDate = std::numeric_limits<int>::min() + 0x5A5A;
constexpr int kJunkBar = 0x5A5A5A;

}  // namespace

// No hold is out yet, so pad_ starts poisoned. The sort check must read dates_, since the
// parameter has been moved from, and this relies on dates_ being declared before ascending_.
FakeDaySeries::FakeDaySeries(std::string name, std::vector<int> dates, CallLog* log)
    : name_(std::move(name)), dates_(std::move(dates)), ascending_(std::is_sorted(dates_.begin(), dates_.end())),
      log_(log) {
  QM_POISON(pad_, sizeof pad_);
}

// The poison belongs to the address, not the object: left in place, it would make later use of the
// same memory be reported.
FakeDaySeries::~FakeDaySeries() { QM_UNPOISON(pad_, sizeof pad_); }

// fetch_add gives the count before the addition, so only the step from 0 to 1 unpoisons. Two holds
// need two Releases.
FakeDaySeries* FakeDaySeries::Hold() {
  if (holds_.fetch_add(1) == 0) QM_UNPOISON(pad_, sizeof pad_);
  return this;
}

// The gate that each read and Release passes. The failure it adds does not stop the test, so
// callers must return a junk answer on false. The volatile keeps the compiler from dropping the
// read of pad_.
bool FakeDaySeries::Usable(const char* operation) {
  if (holds_.load() > 0) return true;
  ADD_FAILURE() << "DaySeries(" << name_ << ")." << operation
                << " called with no hold out: after its last Release, or before GetDaySeries";
  // The read that AddressSanitizer reports, with the caller's stack.
  volatile unsigned char touched = pad_[0];
  (void)touched;
  return false;
}

// The first value set for a field gives it a zero for each bar. A bar out of range, a negative one
// included, makes at() throw.
void FakeDaySeries::SetValue(int bar, int field, float value) {
  auto& values = fields_[field];
  values.resize(dates_.size(), 0.0f);
  values.at(static_cast<std::size_t>(bar)) = value;
}

// Values beyond the last date are dropped; bars beyond the last value keep what they had.
void FakeDaySeries::SetField(int field, const std::vector<float>& values) {
  for (std::size_t bar = 0; bar < values.size() && bar < dates_.size(); ++bar)
    SetValue(static_cast<int>(bar), field, values[bar]);
}

// onRead runs before the hold check, so it also sees reads that are then refused. A bar out of
// range answers 0, not a failure.
int QM_CALL FakeDaySeries::GetDate(int bar) {
  if (onRead) onRead("GetDate");
  if (!Usable("GetDate")) return kJunkDate;
  if (bar < 0 || static_cast<std::size_t>(bar) >= dates_.size()) return 0;
  return dates_[static_cast<std::size_t>(bar)];
}

// A field never set and a bar out of range both read as 0; NaN is kept for a read with no hold
// out.
float QM_CALL FakeDaySeries::GetValue(int bar, int field) {
  if (onRead) onRead("GetValue");
  if (!Usable("GetValue")) return std::numeric_limits<float>::quiet_NaN();
  const auto found = fields_.find(field);
  if (found == fields_.end() || bar < 0 || static_cast<std::size_t>(bar) >= found->second.size())
    return 0.0f;
  return found->second[static_cast<std::size_t>(bar)];
}

// Logged before the check, so one Release too many still appears in the log but changes neither
// count.
void QM_CALL FakeDaySeries::Release() {
  log_->Add("Release(" + name_ + ")");
  if (!Usable("Release")) return;
  ++releases_;
  // fetch_sub gives the count before the subtraction, so 1 means that this was the last hold.
  if (holds_.fetch_sub(1) == 1) QM_POISON(pad_, sizeof pad_);
}

namespace {

// The bar of `date` in the ascending `dates`: the one holding it, or with
// `nearest` the last one at or before it; -1 when there is none.
int FindDateIn(const std::vector<int>& dates, int date, bool nearest) {
  const auto after = std::upper_bound(dates.begin(), dates.end(), date);
  if (after == dates.begin()) return -1;
  const int bar = static_cast<int>(after - dates.begin()) - 1;
  if (!nearest && dates[static_cast<std::size_t>(bar)] != date) return -1;
  return bar;
}

}  // namespace

int QM_CALL FakeDaySeries::FindDate(int date) {
  if (onRead) onRead("FindDate");
  if (!Usable("FindDate")) return kJunkBar;
  // Binary search needs sorted dates, so here a plain scan answers with the first match, and
  // findNearest has no effect.
  if (!ascending_) {
    const auto found = std::find(dates_.begin(), dates_.end(), date);
    return found == dates_.end() ? -1 : static_cast<int>(found - dates_.begin());
  }
  return FindDateIn(dates_, date, findNearest);
}

int QM_CALL FakeCalcContext::GetBarCount() {
  ++barCountCalls;
  return static_cast<int>(dates.size());
}

int QM_CALL FakeCalcContext::GetBarDate(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= dates.size()) return 0;
  return dates[static_cast<std::size_t>(index)];
}

// Points into the stored buffer itself, so a test finds in `buffers` what the calculation wrote.
float* QM_CALL FakeCalcContext::GetOutputBuffer(int id) {
  const auto found = buffers.find(id);
  return found == buffers.end() ? nullptr : found->second.data();
}

// Unlike the series, this has no scan to fall back on: `dates` must ascend.
int QM_CALL FakeCalcContext::FindDate(int date) { return FindDateIn(dates, date, findNearest); }

FakeStock::FakeStock(std::string code, FakeDaySeries* series, CallLog* log)
    : code_(std::move(code)), series_(series), log_(log) {}

// The kind and count go to the log but do not change the answer. Without a series the result is
// null and no hold is taken.
DaySeries* QM_CALL FakeStock::GetDaySeries(int kind, int count) {
  log_->Add("GetDaySeries(" + code_ + "," + std::to_string(kind) + "," + std::to_string(count) + ")");
  return series_ != nullptr ? series_->Hold() : nullptr;
}

// Adding a code again destroys its earlier FakeStock, so pointers that FindStock gave for it no
// longer hold. The series is not owned here.
void FakeQuoteSource::AddStock(const std::string& code, FakeDaySeries* series) {
  stocks_[code] = std::make_unique<FakeStock>(code, series, log_);
}

Stock* QM_CALL FakeQuoteSource::FindStock(const char* code) {
  log_->Add("FindStock(" + std::string(code) + ")");
  const auto found = stocks_.find(code);
  return found == stocks_.end() ? nullptr : found->second.get();
}

// Entries at the same index of `registered` and `sets` belong to one registration.
int QM_CALL FakeOutputTable::RegisterOutput(IndicatorSet* set) {
  const int id = nextId++;
  log_->Add("RegisterOutput(" + std::to_string(id) + ")");
  registered.push_back(id);
  sets.push_back(set);
  return id;
}

// Leaves `registered` and `sets` as they are, so a test can compare the ids given out with those
// returned.
void QM_CALL FakeOutputTable::UnregisterOutput(int id) {
  log_->Add("UnregisterOutput(" + std::to_string(id) + ")");
  unregistered.push_back(id);
}

// `*field` is written only when the name is found.
int QM_CALL FakeOutputTable::FindOutput(const char* name, int* field) {
  log_->Add("FindOutput");
  const auto found = formulas_.find(name);
  if (found == formulas_.end()) return 0;
  *field = found->second;
  return 1;
}

void QM_CALL FakeGroupCatalog::AddGroup(IndicatorGroup* group, int category) {
  log_->Add("AddGroup(" + std::to_string(category) + ")");
  groups.emplace_back(group, category);
}

// `create` is only logged: an unknown name gets an id even when it is 0.
int QM_CALL FakeGroupCatalog::GetCategory(const char* name, int create) {
  log_->Add("GroupCatalog::GetCategory(" + std::to_string(create) + ")");
  categoryNames.push_back(name);
  const auto found = categories_.find(name);
  if (found != categories_.end()) return found->second;
  // Taken before the name is inserted, so the first name gets 0 + 1 = 1.
  const int id = static_cast<int>(categories_.size()) + 1;
  categories_[name] = id;
  return id;
}

// Ids start at 101, where the group catalog starts at 1, so an id from the wrong catalog stands
// out.
int QM_CALL FakeIndicatorCatalog::GetCategory(const char* name, int create) {
  log_->Add("IndicatorCatalog::GetCategory(" + std::to_string(create) + ")");
  categoryNames.emplace_back(name);
  const auto found = categories_.find(name);
  if (found != categories_.end()) return found->second;
  const int id = static_cast<int>(categories_.size()) + 101;
  categories_[name] = id;
  return id;
}

void QM_CALL FakeIndicatorCatalog::AddIndicator(ChartIndicator* indicator, int category) {
  log_->Add("AddIndicator(" + std::to_string(category) + ")");
  indicators.emplace_back(indicator, category);
}

OutputTable* QM_CALL FakeIndicatorRegistry::GetOutputTable() {
  log_->Add("GetOutputTable");
  return outputs_;
}

GroupCatalog* QM_CALL FakeIndicatorRegistry::GetGroupCatalog() {
  log_->Add("GetGroupCatalog");
  return noGroupCatalog ? nullptr : groups_;
}

IndicatorCatalog* QM_CALL FakeIndicatorRegistry::GetIndicatorCatalog() {
  log_->Add("GetIndicatorCatalog");
  return noIndicatorCatalog ? nullptr : indicators_;
}

void* QM_CALL FakeRegistryProvider::QueryByGuid(const HostGuid* id) {
  log_->Add("QueryByGuid");
  if (refuse || std::memcmp(id, &kIndicatorRegistryId, sizeof(HostGuid)) != 0) return nullptr;
  return registry_;
}

// The log entry reads "GetObject", not the method's name, and tests must match that text. Pairs
// other than the two below give null.
void* QM_CALL FakeDataService::GetHostObject(int kind, int number) {
  log_->Add("GetObject(" + std::to_string(kind) + "," + std::to_string(number) + ")");
  if (kind == 23 && number == 193) return noProvider ? nullptr : provider_;
  if (kind == 7 && number == 150) return noQuotes ? nullptr : quotes_;
  return nullptr;
}

void QM_CALL FakeUiService::LoadText(ModuleHandle, int id, char* buffer, int size) {
  log_->Add("LoadText(" + std::to_string(id) + ")");
  // An id without a text loads as an empty string.
  const auto found = texts.find(id);
  const std::string text = found == texts.end() ? std::string() : found->second;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

IconHandle QM_CALL FakeUiService::LoadIconImage(ModuleHandle, int id, int, int width, int height,
                                                int) {
  log_->Add("LoadIconImage(" + std::to_string(id) + ")");
  return iconFactory ? iconFactory(id, width, height) : nullptr;
}

void QM_CALL FakeHostApp::GetDataRoot(char* buffer, int limit) {
  log_->Add("GetDataRoot");
  // The buffer stays untouched, so the caller sees whatever it put there before.
  if (dataRootFails) return;
  const std::size_t n = std::min(dataRoot.size(), static_cast<std::size_t>(limit));
  std::memcpy(buffer, dataRoot.data(), n);
  buffer[n] = '\0';
}

int QM_CALL FakeHostApp::GetService(int number, void** out) {
  log_->Add("GetService(" + std::to_string(number) + ")");
  // Checked before the switch, so a test can also fail a service listed there. `*out` is not
  // written when the answer is 0.
  if (failingServices.count(number) != 0) return 0;
  switch (number) {
    case 100: *out = data_; return 1;
    case 45: *out = ui_; return 1;
    case 94: *out = &service94_; return 1;
    default: return 0;
  }
}

void* QM_CALL FakeHostApp::GetSlot29Object() {
  log_->Add("Slot29");
  return &slot29_;
}

FakeHost::FakeHost() { app.dataRoot = "/nonexistent-qm-root/"; }

// The series sits behind its own pointer, so the returned reference stays valid as more stocks are
// added.
FakeDaySeries& FakeHost::AddStock(const std::string& code, std::vector<int> dates) {
  series_.push_back(std::make_unique<FakeDaySeries>(code, std::move(dates), &log));
  quotes.AddStock(code, series_.back().get());
  return *series_.back();
}

// FindStock finds this stock but its GetDaySeries gives null, whereas for an unknown code
// FindStock itself gives null.
void FakeHost::AddStockWithoutSeries(const std::string& code) { quotes.AddStock(code, nullptr); }

int QM_CALL FakePaneView::IsReady() {
  log_->Add("IsReady");
  return ready;
}

std::uint32_t QM_CALL FakePaneChart::GetParamsContext() {
  log_->Add("GetParamsContext");
  return paramsContext;
}

PaneView* QM_CALL FakePaneChart::GetView() {
  log_->Add("GetView");
  return view;
}

std::uint32_t QM_CALL FakePaneStyle::GetColor(int index) {
  const auto found = colors.find(index);
  return found == colors.end() ? 0 : found->second;
}

// One font answers for each index, through both `out` and the result; `out` may be null.
FontHandle QM_CALL FakePaneStyle::GetFont(int, FontHandle* out) {
  if (out != nullptr) *out = font;
  return font;
}

void QM_CALL FakePaneWindow::FillBackground(DeviceContext dc, int left, int top, int right,
                                            int bottom) {
  log_->Add("FillBackground(" + std::to_string(left) + "," + std::to_string(top) + "," +
            std::to_string(right) + "," + std::to_string(bottom) + ")");
  if (fill) fill(dc, left, top, right, bottom);
}

// The context points at this object's own members, so a copied pane would still refer to the first
// one. The axis covers ten bars, 0 to 9, with the last as the current one.
FakePane::FakePane(CallLog* log, CalcContext* series)
    : view(log), chart(log, &view), style(log), window(log) {
  axis.firstBar = 0;
  axis.lastBar = 9;
  axis.currentBar = 9;
  axis.mapper = &mapper;
  context.chart = &chart;
  context.series = series;
  context.style = &style;
  context.window = &window;
  context.axis = &axis;
}

}  // namespace qm::testing
