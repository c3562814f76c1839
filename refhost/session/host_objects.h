// refhost/session: what the plug-in talks to. The host objects serve a
// loaded data root through the host's interfaces at their slots (here), and
// plugin_session.h loads the library and drives its start-up and shutdown
// as the host does. Portable; uses refhost/data. The commands and the chart
// session use it.
//
// The reference host's objects: what a plug-in reaches through HostApp.
//
// ReferenceHost serves one loaded DataRoot through the host interfaces of
// host/*.h, at their slots: HostApp with the data root and the services
// 100 (data), 45 (texts, icons, fonts) and 94; the data service's registry
// provider (23, 193) and QuoteSource (7, 150); the IndicatorRegistry with
// its OutputTable and the two catalogues, which keep what the plug-in
// files; and a CalcContext per sector. Like a real host it owns what it is
// given: ReleaseFiled ends every filed group and indicator through its
// Release. It counts the series holds it hands out, so that a session can
// tell whether the plug-in gave back each one.
//
// Every operation may be called from any thread.
#ifndef QUILLMARK_REFHOST_SESSION_HOST_OBJECTS_H_
#define QUILLMARK_REFHOST_SESSION_HOST_OBJECTS_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "interface/host_app.h"
#include "interface/market_data.h"
#include "interface/registry.h"
#include "refhost/data/data_root.h"

namespace qm {
class IndicatorGroup;
class IndicatorSet;
class ChartIndicator;
}  // namespace qm

namespace qm::refhost {

class ReferenceHost;

struct HostOptions {
  bool flowOutputs = true;  // false: FindOutput finds none of the money-flow outputs
  std::int32_t from = 0;    // first calendar day of a sector's context; 0: the first
  std::int32_t to = 0;      // last calendar day; 0: the last
  int screenDpi = 96;
};

// The four formula outputs the OutputTable knows, with their field numbers.
struct FlowOutput {
  const char* name;  // GBK
  int field;
};
extern const FlowOutput kFlowOutputs[4];

// A stock's series, one hold: Release ends it.
class RefDaySeries final : public DaySeries {
 public:
  RefDaySeries(ReferenceHost& host, const DayBars& bars, int first, bool flows);
  RefDaySeries(const RefDaySeries&) = delete;
  RefDaySeries& operator=(const RefDaySeries&) = delete;

  int QM_CALL GetDate(int bar) override;
  float QM_CALL GetValue(int bar, int field) override;
  void QM_CALL Release() override;
  int QM_CALL FindDate(int date) override;

  int barCount() const;

 private:
  ~RefDaySeries() = default;

  ReferenceHost& host_;
  const DayBars& bars_;
  int first_;   // the series starts at this bar of the stock
  bool flows_;  // the money-flow fields are served
  // The series' own bars, found once: its dates, and each field's values
  // where the file has the column (null otherwise; a money-flow field then
  // is derived per bar when flows_ holds).
  const std::int32_t* dates_;
  int count_;
  std::array<const float*, kFieldCount> columns_{};
  // The bar FindDate found last: the plug-in asks for ascending dates, so
  // the next answer is mostly that bar or the one after it. Threads that
  // share the series may move it at once; any value is a valid start.
  std::atomic<int> hint_{0};
};

class RefStock final : public Stock {
 public:
  RefStock(ReferenceHost& host, const DayBars& bars) : host_(host), bars_(bars) {}
  RefStock(const RefStock&) = delete;
  RefStock& operator=(const RefStock&) = delete;
  ~RefStock() = default;

  // Kind 0 only; `count` below 0 gives every bar, otherwise the last `count`.
  DaySeries* QM_CALL GetDaySeries(int kind, int count) override;

 private:
  ReferenceHost& host_;
  const DayBars& bars_;
};

class RefQuoteSource final : public QuoteSource {
 public:
  explicit RefQuoteSource(ReferenceHost& host) : host_(host) {}
  Stock* QM_CALL FindStock(const char* code) override;
  ~RefQuoteSource() = default;

 private:
  ReferenceHost& host_;
};

class RefSecurity final : public SecurityRef {
 public:
  explicit RefSecurity(std::string code) : code_(std::move(code)) {}
  ~RefSecurity() = default;
  const char* QM_CALL GetCode() override { return code_.c_str(); }

 private:
  std::string code_;
};

// One computation for one sector: the calendar's days (narrowed by the
// options) and one output buffer per registered output id.
class RefCalcContext final : public CalcContext {
 public:
  RefCalcContext(ReferenceHost& host, std::string code, std::vector<std::int32_t> days);
  RefCalcContext(const RefCalcContext&) = delete;
  RefCalcContext& operator=(const RefCalcContext&) = delete;
  ~RefCalcContext() = default;

  SecurityRef* QM_CALL GetSecurity() override { return &security_; }
  int QM_CALL GetBarCount() override { return static_cast<int>(days_.size()); }
  // 0 for a bar outside the context.
  int QM_CALL GetBarDate(int index) override;
  // Null for an id the OutputTable has not registered.
  float* QM_CALL GetOutputBuffer(int id) override;
  int QM_CALL FindDate(int date) override;

  const std::vector<std::int32_t>& days() const { return days_; }
  // The buffer of `id` if the plug-in asked for it, else null.
  const std::vector<float>* Buffer(int id) const;

 private:
  ReferenceHost& host_;
  RefSecurity security_;
  std::vector<std::int32_t> days_;
  mutable std::mutex mutex_;
  std::map<int, std::vector<float>> buffers_;
};

class RefOutputTable final : public OutputTable {
 public:
  RefOutputTable(ReferenceHost& host) : host_(host) {}
  int QM_CALL RegisterOutput(IndicatorSet* set) override;
  void QM_CALL UnregisterOutput(int id) override;
  int QM_CALL FindOutput(const char* name, int* field) override;

 private:
  ReferenceHost& host_;
};

class RefGroupCatalog final : public GroupCatalog {
 public:
  explicit RefGroupCatalog(ReferenceHost& host) : host_(host) {}
  void QM_CALL AddGroup(IndicatorGroup* group, int category) override;
  int QM_CALL GetCategory(const char* name, int create) override;

 private:
  ReferenceHost& host_;
};

class RefIndicatorCatalog final : public IndicatorCatalog {
 public:
  explicit RefIndicatorCatalog(ReferenceHost& host) : host_(host) {}
  int QM_CALL GetCategory(const char* name, int create) override;
  void QM_CALL AddIndicator(ChartIndicator* indicator, int category) override;

 private:
  ReferenceHost& host_;
};

class RefIndicatorRegistry final : public IndicatorRegistry {
 public:
  explicit RefIndicatorRegistry(ReferenceHost& host) : host_(host) {}
  OutputTable* QM_CALL GetOutputTable() override;
  GroupCatalog* QM_CALL GetGroupCatalog() override;
  IndicatorCatalog* QM_CALL GetIndicatorCatalog() override;

 private:
  ReferenceHost& host_;
};

class RefRegistryProvider final : public RegistryProvider {
 public:
  explicit RefRegistryProvider(ReferenceHost& host) : host_(host) {}
  void* QM_CALL QueryByGuid(const HostGuid* id) override;

 private:
  ReferenceHost& host_;
};

class RefDataService final : public HostDataService {
 public:
  explicit RefDataService(ReferenceHost& host) : host_(host) {}
  void* QM_CALL GetHostObject(int kind, int number) override;

 private:
  ReferenceHost& host_;
};

class RefUiService final : public HostUiService {
 public:
  // The services of a host whose screen has `dpi` dots per inch: its fonts
  // grow with the resolution, as a host's follow the system's text size.
  explicit RefUiService(int dpi = 96) : fontSizeBase_(96 * dpi / 96) {}
  void QM_CALL LoadText(ModuleHandle module, int id, char* buffer, int size) override;
  IconHandle QM_CALL LoadIconImage(ModuleHandle module, int id, int type, int width, int height,
                                   int flags) override;
  // 134: GB2312, which renders the GBK texts.
  int QM_CALL GetCharset() override { return 134; }
  const char* QM_CALL GetFaceName(int index) override;
  // 96 at 96 dpi (fonts of 12 pixels), scaled with the resolution: 144 at
  // 144 dpi (18 pixels).
  int QM_CALL GetFontSizeBase() override { return fontSizeBase_; }

 private:
  int fontSizeBase_;
};

class RefHostApp final : public HostApp {
 public:
  explicit RefHostApp(ReferenceHost& host) : host_(host) {}
  // Copies the root (at most `limit` bytes with the NUL); its length, or 0
  // when it does not fit.
  void QM_CALL GetDataRoot(char* buffer, int limit) override;
  int QM_CALL GetService(int number, void** out) override;
  void* QM_CALL GetSlot29Object() override;
  int QM_CALL GetScreenDpi() override;

 private:
  ReferenceHost& host_;
};

class ReferenceHost {
 public:
  // Serves `root`, which must outlive the host.
  ReferenceHost(const DataRoot& root, const HostOptions& options);
  // Releases whatever is still filed.
  ~ReferenceHost();
  ReferenceHost(const ReferenceHost&) = delete;
  ReferenceHost& operator=(const ReferenceHost&) = delete;

  HostApp* app() { return &app_; }
  QuoteSource* quotes() { return &quotes_; }
  IndicatorRegistry* registry() { return &registry_; }
  const DataRoot& root() const { return root_; }
  const HostOptions& options() const { return options_; }

  // A context for the sector security `code`, over the calendar's days
  // from options().from to options().to.
  std::unique_ptr<RefCalcContext> NewContext(const std::string& code);

  struct Category {
    int id;
    std::string name;  // GBK
  };
  struct FiledGroup {
    IndicatorGroup* group;
    int category;
  };
  struct FiledIndicator {
    ChartIndicator* indicator;
    int category;
  };
  struct Output {
    int id;
    IndicatorSet* set;
  };
  std::vector<Category> Categories() const;
  std::vector<FiledGroup> Groups() const;
  std::vector<FiledIndicator> Indicators() const;
  // The outputs registered and not yet withdrawn, by id.
  std::vector<Output> Outputs() const;
  // Whether `id` is registered now.
  bool IsRegistered(int id) const;
  // The services asked for through GetService, in order.
  std::vector<int> ServicesAsked() const;
  // Withdrawals of ids that were never registered or withdrawn already.
  int strayUnregisters() const { return strayUnregisters_; }
  // Series handed out and not released yet.
  int openSeriesHolds() const { return openHolds_.load(); }

  // Ends every filed group and indicator through its Release, newest first.
  void ReleaseFiled();

 private:
  friend class RefDaySeries;
  friend class RefStock;
  friend class RefQuoteSource;
  friend class RefOutputTable;
  friend class RefGroupCatalog;
  friend class RefIndicatorCatalog;
  friend class RefIndicatorRegistry;
  friend class RefRegistryProvider;
  friend class RefDataService;
  friend class RefHostApp;

  int CategoryId(const char* name, int create);

  const DataRoot& root_;
  HostOptions options_;
  RefHostApp app_{*this};
  RefDataService data_{*this};
  RefUiService ui_{options_.screenDpi};
  RefRegistryProvider provider_{*this};
  RefIndicatorRegistry registry_{*this};
  RefOutputTable outputs_{*this};
  RefGroupCatalog groups_{*this};
  RefIndicatorCatalog indicators_{*this};
  RefQuoteSource quotes_{*this};
  struct Kept {  // the objects of service 94 and HostApp slot 29: only kept
    std::int32_t tag;
  } service94_{94}, slot29_{29};

  mutable std::mutex mutex_;
  std::map<std::string, std::unique_ptr<RefStock>> stocks_;
  std::vector<Category> categories_;
  std::vector<FiledGroup> filedGroups_;
  std::vector<FiledIndicator> filedIndicators_;
  std::map<int, IndicatorSet*> outputsById_;
  int nextOutputId_ = 1001;
  std::vector<int> servicesAsked_;
  int strayUnregisters_ = 0;
  std::atomic<int> openHolds_{0};
};

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_SESSION_HOST_OBJECTS_H_
