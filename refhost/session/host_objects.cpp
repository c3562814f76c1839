/*
 * Implements the objects a plug-in reaches, nearly all of them thin views that refer back to one
 * ReferenceHost and its state. Calls run from RefHostApp to the data service, then either through
 * the registry provider to the tables where the plug-in registers outputs and files groups and
 * indicators, or through the quote source to stocks and their day series. An id from
 * RegisterOutput must still be registered when a context is asked for that output's buffer. The
 * host's mutex guards the shared lists and maps, and each context has its own for its buffers.
 * ReleaseFiled ends what was filed.
 */
#include "refhost/session/host_objects.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <algorithm>
#include <cstring>

#include "interface/chart_interfaces.h"
#include "interface/indicator_interfaces.h"
#include "platform/gbk.h"
#include "refhost/data/codes.h"

namespace qm::refhost {

const FlowOutput kFlowOutputs[4] = {
    {"多方资金量(1)", kBullVolume},
    {"空方资金量(1)", kBearVolume},
    {"多方资金额(1)", kBullAmount},
    {"空方资金额(1)", kBearAmount},
};

// --- DaySeries, Stock, QuoteSource -------------------------------------------

RefDaySeries::RefDaySeries(ReferenceHost& host, const DayBars& bars, int first, bool flows)
    : host_(host),
      bars_(bars),
      first_(first),
      flows_(flows),
      dates_(bars.dates.data() + first),
      count_(bars.barCount() - first) {
  // Each pointer is moved on by `first`, so index 0 is the series' own first bar. A column stays
  // null when the file lacks it, or when it is a money-flow field and flows are off; GetValue
  // tells these cases apart.
  for (int f = 0; f < kFieldCount; ++f) {
    const std::vector<float>& column = bars.columns[static_cast<std::size_t>(f)];
    if (!column.empty() && (flows || f < kBullVolume))
      columns_[static_cast<std::size_t>(f)] = column.data() + first;
  }
  // Paired with the fetch_sub in Release, which is the one way for a caller to end a series, as
  // the destructor is private.
  host_.openHolds_.fetch_add(1);
}

int RefDaySeries::barCount() const { return count_; }

int QM_CALL RefDaySeries::GetDate(int bar) {
  if (bar < 0 || bar >= count_) return 0;
  return dates_[bar];
}

// Stored columns answer directly. A null column gives 0 unless it is a money-flow field being
// served, which is derived from the stock's bars and so needs the stock's index: with first_ 150,
// bar 2 here is bar 152 there.
float QM_CALL RefDaySeries::GetValue(int bar, int field) {
  if (bar < 0 || bar >= count_ || field < 0 || field >= kFieldCount) return 0.0f;
  if (const float* column = columns_[static_cast<std::size_t>(field)]) return column[bar];
  if (!flows_ || field < kBullVolume) return 0.0f;
  return bars_.Value(first_ + bar, field);
}

void QM_CALL RefDaySeries::Release() {
  // The count drops first because host_ is a member and cannot be read after the delete.
  host_.openHolds_.fetch_sub(1);
  delete this;
}

int QM_CALL RefDaySeries::FindDate(int date) {
  // The dates strictly ascend, so the hint's bar and the one after it tell
  // most answers without a search: that bar, the next, or none when the
  // date lies between them or after the last.
  const int at = hint_.load(std::memory_order_relaxed);
  // Fails for an empty series and for a date before the hint's bar; both go on to the search.
  if (at >= 0 && at < count_ && dates_[at] <= date) {
    if (dates_[at] == date) return at;
    // The date is past the last bar. This test also keeps the reads of at + 1 below inside the
    // array.
    if (at + 1 == count_) return -1;
    if (dates_[at + 1] == date) {
      hint_.store(at + 1, std::memory_order_relaxed);
      return at + 1;
    }
    if (dates_[at + 1] > date) return -1;
  }
  const int bar = bars_.FindDate(date);
  // The search covers the whole stock, so a bar before first_ counts as not found, as does a
  // negative result. With first_ 7, stock bar 8 becomes 1 and stock bar 3 gives -1. A miss leaves
  // the hint alone.
  if (bar < first_) return -1;
  hint_.store(bar - first_, std::memory_order_relaxed);
  return bar - first_;
}

DaySeries* QM_CALL RefStock::GetDaySeries(int kind, int count) {
  if (kind != 0) return nullptr;
  const int bars = bars_.barCount();
  // With 250 bars, a count of 100 starts at bar 150, and -1 or 300 starts at bar 0. A count of 0
  // gives an empty series, not null, which still has to be released.
  const int first = count < 0 || count >= bars ? 0 : bars - count;
  return new RefDaySeries(host_, bars_, first, host_.options_.flowOutputs);
}

Stock* QM_CALL RefQuoteSource::FindStock(const char* code) {
  if (code == nullptr) return nullptr;
  const DayBars* bars = host_.root_.FindStock(code);
  if (bars == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(host_.mutex_);
  // One RefStock per key, made at the first request and owned by the host, so repeated requests
  // get the same pointer and the caller does not free it.
  std::unique_ptr<RefStock>& stock = host_.stocks_[StockKey(code)];
  if (!stock) stock = std::make_unique<RefStock>(host_, *bars);
  return stock.get();
}

// --- CalcContext ---------------------------------------------------------------

RefCalcContext::RefCalcContext(ReferenceHost& host, std::string code,
                               std::vector<std::int32_t> days)
    : host_(host), security_(std::move(code)), days_(std::move(days)) {}

int QM_CALL RefCalcContext::GetBarDate(int index) {
  if (index < 0 || index >= GetBarCount()) return 0;
  return days_[static_cast<std::size_t>(index)];
}

float* QM_CALL RefCalcContext::GetOutputBuffer(int id) {
  // IsRegistered takes and drops the host's mutex before the context's own is locked, so the two
  // are not held together here.
  if (!host_.IsRegistered(id)) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<float>& buffer = buffers_[id];
  // Filled with zeros at the first request only. The number of days is fixed, so later requests
  // return the same address with its values kept.
  if (buffer.size() != days_.size()) buffer.assign(days_.size(), 0.0f);
  return buffer.empty() ? nullptr : buffer.data();
}

int QM_CALL RefCalcContext::FindDate(int date) {
  // Needs days_ in ascending order. lower_bound stops at the first day not before `date`, so a
  // date between two days must still be rejected by the comparison.
  const auto it = std::lower_bound(days_.begin(), days_.end(), date);
  if (it == days_.end() || *it != date) return -1;
  return static_cast<int>(it - days_.begin());
}

const std::vector<float>* RefCalcContext::Buffer(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = buffers_.find(id);
  return it == buffers_.end() ? nullptr : &it->second;
}

// --- Registry, outputs, catalogues ---------------------------------------------

int QM_CALL RefOutputTable::RegisterOutput(IndicatorSet* set) {
  std::lock_guard<std::mutex> lock(host_.mutex_);
  // Ids count up and are not reused after a withdrawal, so an old id cannot come to mean another
  // set.
  const int id = host_.nextOutputId_++;
  host_.outputsById_[id] = set;
  return id;
}

void QM_CALL RefOutputTable::UnregisterOutput(int id) {
  std::lock_guard<std::mutex> lock(host_.mutex_);
  if (host_.outputsById_.erase(id) == 0) ++host_.strayUnregisters_;
}

int QM_CALL RefOutputTable::FindOutput(const char* name, int* field) {
  if (name == nullptr || !host_.options_.flowOutputs) return 0;
  for (const FlowOutput& output : kFlowOutputs) {
    if (std::strcmp(name, output.name) == 0) {
      if (field != nullptr) *field = output.field;
      return 1;
    }
  }
  return 0;
}

// Both catalogues come here, so a name has the same id in either. Search and insertion share one
// lock, which keeps two threads from adding a name twice. Ids start at 1; an unknown name gives -1
// unless `create` is exactly 1.
int ReferenceHost::CategoryId(const char* name, int create) {
  if (name == nullptr) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Category& c : categories_)
    if (c.name == name) return c.id;
  if (create != 1) return -1;
  const int id = static_cast<int>(categories_.size()) + 1;
  categories_.push_back({id, name});
  return id;
}

void QM_CALL RefGroupCatalog::AddGroup(IndicatorGroup* group, int category) {
  // Nulls are kept out because ReleaseFiled calls Release on each entry unchecked. A group filed
  // twice would be released twice.
  if (group == nullptr) return;
  std::lock_guard<std::mutex> lock(host_.mutex_);
  host_.filedGroups_.push_back({group, category});
}

int QM_CALL RefGroupCatalog::GetCategory(const char* name, int create) {
  return host_.CategoryId(name, create);
}

int QM_CALL RefIndicatorCatalog::GetCategory(const char* name, int create) {
  return host_.CategoryId(name, create);
}

void QM_CALL RefIndicatorCatalog::AddIndicator(ChartIndicator* indicator, int category) {
  if (indicator == nullptr) return;
  std::lock_guard<std::mutex> lock(host_.mutex_);
  host_.filedIndicators_.push_back({indicator, category});
}

OutputTable* QM_CALL RefIndicatorRegistry::GetOutputTable() { return &host_.outputs_; }
GroupCatalog* QM_CALL RefIndicatorRegistry::GetGroupCatalog() { return &host_.groups_; }
IndicatorCatalog* QM_CALL RefIndicatorRegistry::GetIndicatorCatalog() { return &host_.indicators_; }

void* QM_CALL RefRegistryProvider::QueryByGuid(const HostGuid* id) {
  if (id == nullptr || std::memcmp(id, &kIndicatorRegistryId, sizeof(HostGuid)) != 0)
    return nullptr;
  // The cast fixes which interface the untyped pointer stands for; the caller must convert it back
  // to exactly that type.
  return static_cast<IndicatorRegistry*>(&host_.registry_);
}

void* QM_CALL RefDataService::GetHostObject(int kind, int number) {
  if (kind == 23 && number == 193) return static_cast<RegistryProvider*>(&host_.provider_);
  if (kind == 7 && number == 150) return static_cast<QuoteSource*>(&host_.quotes_);
  return nullptr;
}

// --- Texts, icons, fonts -------------------------------------------------------

void QM_CALL RefUiService::LoadText(ModuleHandle module, int id, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  // Leaves an empty text when no string is loaded. The buffer needs size + 1 bytes: a size of 63
  // allows 63 bytes of text and the NUL.
  buffer[0] = '\0';
#if defined(_WIN32)
  // LoadStringA counts the NUL in its limit; the caller's size does not.
  LoadStringA(static_cast<HINSTANCE>(module), static_cast<UINT>(id), buffer, size + 1);
#else
  (void)module;
  (void)id;
#endif
}

IconHandle QM_CALL RefUiService::LoadIconImage(ModuleHandle module, int id, int type, int width,
                                               int height, int flags) {
#if defined(_WIN32)
  return LoadImageA(static_cast<HINSTANCE>(module), MAKEINTRESOURCEA(id), static_cast<UINT>(type),
                    width, height, static_cast<UINT>(flags));
#else
  (void)module, (void)id, (void)type, (void)width, (void)height, (void)flags;
  return nullptr;
#endif
}

const char* QM_CALL RefUiService::GetFaceName(int index) {
  (void)index;
  return "WenQuanYi Micro Hei";
}

// --- HostApp ---------------------------------------------------------------------

void QM_CALL RefHostApp::GetDataRoot(char* buffer, int limit) {
  const std::string& root = host_.root_.root();
  if (buffer == nullptr || limit <= 0) return;
  // All or nothing: a root of 10 bytes needs a limit of 11, and with 10 the caller gets an empty
  // string, not a cut path.
  if (root.size() + 1 > static_cast<std::size_t>(limit)) {
    buffer[0] = '\0';
    return;
  }
  std::memcpy(buffer, root.c_str(), root.size() + 1);
}

int QM_CALL RefHostApp::GetService(int number, void** out) {
  {
    std::lock_guard<std::mutex> lock(host_.mutex_);
    // Recorded before any check, so requests for unknown numbers or with a null `out` are listed
    // too.
    host_.servicesAsked_.push_back(number);
  }
  if (out == nullptr) return 0;
  switch (number) {
    case 100:
      *out = static_cast<HostDataService*>(&host_.data_);
      return 1;
    case 45:
      *out = static_cast<HostUiService*>(&host_.ui_);
      return 1;
    case 94:
      *out = &host_.service94_;
      return 1;
    default:
      *out = nullptr;
      return 0;
  }
}

void* QM_CALL RefHostApp::GetSlot29Object() { return &host_.slot29_; }

int QM_CALL RefHostApp::GetScreenDpi() { return host_.options_.screenDpi; }

// --- ReferenceHost -------------------------------------------------------------------

ReferenceHost::ReferenceHost(const DataRoot& root, const HostOptions& options)
    : root_(root), options_(options) {}

// Runs while the member objects still exist, since released groups call back into the output
// table.
ReferenceHost::~ReferenceHost() { ReleaseFiled(); }

std::unique_ptr<RefCalcContext> ReferenceHost::NewContext(const std::string& code) {
  std::vector<std::int32_t> days;
  // Both ends are inclusive and 0 leaves an end open. Filtering keeps the calendar's order, on
  // which RefCalcContext::FindDate depends.
  for (const std::int32_t day : root_.calendar())
    if ((options_.from == 0 || day >= options_.from) && (options_.to == 0 || day <= options_.to))
      days.push_back(day);
  return std::make_unique<RefCalcContext>(*this, code, std::move(days));
}

std::vector<ReferenceHost::Category> ReferenceHost::Categories() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return categories_;
}

std::vector<ReferenceHost::FiledGroup> ReferenceHost::Groups() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return filedGroups_;
}

std::vector<ReferenceHost::FiledIndicator> ReferenceHost::Indicators() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return filedIndicators_;
}

std::vector<ReferenceHost::Output> ReferenceHost::Outputs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Output> outputs;
  for (const auto& [id, set] : outputsById_) outputs.push_back({id, set});
  return outputs;
}

bool ReferenceHost::IsRegistered(int id) const {
  // The mutex is not recursive, so this must not be called by code already holding it.
  std::lock_guard<std::mutex> lock(mutex_);
  return outputsById_.count(id) != 0;
}

std::vector<int> ReferenceHost::ServicesAsked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return servicesAsked_;
}

void ReferenceHost::ReleaseFiled() {
  // Taken out under the lock, released outside it: a group's destruction
  // withdraws its output ids through the OutputTable.
  std::vector<FiledGroup> groups;
  std::vector<FiledIndicator> indicators;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The swap leaves the host's lists empty, so a second call, such as the destructor's, does not
    // release anything twice.
    groups.swap(filedGroups_);
    indicators.swap(filedIndicators_);
  }
  for (auto it = indicators.rbegin(); it != indicators.rend(); ++it) it->indicator->Release();
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) it->group->Release();
}

}  // namespace qm::refhost
