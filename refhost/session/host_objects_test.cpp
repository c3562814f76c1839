// The reference host's objects, called as the plug-in calls them: through
// the host interfaces only.
#include "refhost/session/host_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "testing/test_root.h"
#include "testing/temp_dir.h"

namespace qm::refhost {
namespace {

using qm::testing::TempDir;

// Checks the reference host through the interfaces a plug-in sees, against a tiny data root that
// SetUp writes into a temporary folder and loads anew for each test. The helpers follow the
// plug-in's path: service 100 of HostApp is the data service, whose GetHostObject gives the quote
// source for 7 and 150, and for 23 and 193 a provider that is asked for the registry by GUID.
// Tests make their own ReferenceHost over a loaded root, so its counters and output ids start
// fresh. Series taken from a stock are released by the test that took them.
class HostObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_root::WriteTinyRoot(dir_, true);
    InputError error;
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a root
    // that did not load.
    ASSERT_TRUE(data_.Load(dir_.root(), DataRootOptions(), error)) << error.message;
  }

  // The host's services as the plug-in obtains them.
  static HostDataService* DataService(HostApp* app) {
    void* service = nullptr;
    EXPECT_NE(app->GetService(100, &service), 0);
    return static_cast<HostDataService*>(service);
  }
  static QuoteSource* Quotes(HostApp* app) {
    return static_cast<QuoteSource*>(DataService(app)->GetHostObject(7, 150));
  }
  static IndicatorRegistry* Registry(HostApp* app) {
    auto* provider = static_cast<RegistryProvider*>(DataService(app)->GetHostObject(23, 193));
    return provider == nullptr
               ? nullptr
               : static_cast<IndicatorRegistry*>(provider->QueryByGuid(&kIndicatorRegistryId));
  }

  // Declared before data_, so the folder object is made first and destroyed last.
  TempDir dir_;
  DataRoot data_;
};

TEST_F(HostObjects, HostAppGivesTheRootAndTheServices) {
  ReferenceHost host(data_, HostOptions());
  HostApp* app = host.app();
  char buffer[256];
  // The filler shows that the text and its terminating NUL both come from the call.
  std::memset(buffer, 'x', sizeof buffer);
  app->GetDataRoot(buffer, 255);
  EXPECT_EQ(std::string(buffer), dir_.root());
  // A limit that the root and its NUL do not fit in gives an empty text.
  app->GetDataRoot(buffer, static_cast<int>(dir_.root().size()));
  EXPECT_EQ(buffer[0], '\0');

  for (const int number : {100, 45, 94}) {
    void* service = nullptr;
    EXPECT_NE(app->GetService(number, &service), 0) << number;
    EXPECT_NE(service, nullptr) << number;
  }
  // Starts non-null, so the null found afterwards proves that a refused request clears the
  // pointer.
  void* service = &buffer;
  EXPECT_EQ(app->GetService(7, &service), 0);
  EXPECT_EQ(service, nullptr);
  // The log keeps the order of asking and includes the refused 7. It is compared before
  // DataService below asks for 100 again.
  EXPECT_EQ(host.ServicesAsked(), (std::vector<int>{100, 45, 94, 7}));
  EXPECT_NE(app->GetSlot29Object(), nullptr);
  EXPECT_EQ(app->GetScreenDpi(), 96);

  HostDataService* data = DataService(app);
  // Both numbers have to match: 7 is served with 150 and 23 with 193, but neither with a
  // neighbouring or swapped second number.
  EXPECT_EQ(data->GetHostObject(7, 151), nullptr);
  EXPECT_EQ(data->GetHostObject(23, 150), nullptr);
  auto* provider = static_cast<RegistryProvider*>(data->GetHostObject(23, 193));
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->QueryByGuid(&kIndicatorRegistryId), host.registry());
  HostGuid other = kIndicatorRegistryId;
  // One flipped bit in the last byte makes a GUID that a comparison stopping short of the end
  // would still accept.
  other.data4[7] ^= 1;
  EXPECT_EQ(provider->QueryByGuid(&other), nullptr);
}

TEST_F(HostObjects, QuoteSourceServesTheBars) {
  ReferenceHost host(data_, HostOptions());
  QuoteSource* quotes = Quotes(host.app());
  ASSERT_NE(quotes, nullptr);
  EXPECT_EQ(quotes->FindStock("900901"), nullptr);  // in a sector, no quote file
  Stock* stock = quotes->FindStock("000001");
  ASSERT_NE(stock, nullptr);
  // Codes with an exchange marker name the same stock.
  EXPECT_EQ(quotes->FindStock("000001.SZ"), stock);
  EXPECT_EQ(quotes->FindStock("sz.000001"), stock);
  EXPECT_EQ(quotes->FindStock("000001"), stock);
  // Only the first argument differs from the call below that succeeds, so it is the 1 that is
  // refused.
  EXPECT_EQ(stock->GetDaySeries(1, -1), nullptr);

  DaySeries* series = stock->GetDaySeries(0, -1);
  ASSERT_NE(series, nullptr);
  // Counts series handed out and not yet released; each GetDaySeries here adds one hold.
  EXPECT_EQ(host.openSeriesHolds(), 1);
  EXPECT_EQ(series->GetDate(0), 20100104);
  EXPECT_EQ(series->GetDate(2), 20100107);
  // The series has bars 0 to 2, so -1 and 3 lie just outside it and 1 << 30 far outside; each
  // reads 0 instead of touching memory.
  for (const int bar : {-1, 3, 1 << 30}) EXPECT_EQ(series->GetDate(bar), 0) << bar;
  EXPECT_EQ(series->FindDate(20100105), 1);
  EXPECT_EQ(series->FindDate(20100106), -1);  // suspended
  EXPECT_EQ(series->FindDate(20100103), -1);
  // Field numbers: 0 open .. 7 float shares, 9 turnover; 8 and others read 0.
  const std::pair<int, float> fields[] = {{0, 5},   {1, 6},    {2, 4},    {3, 5}, {4, 0},
                                          {5, 200}, {6, 2000}, {7, 5000}, {8, 0}, {9, 4},
                                          {-1, 0},  {14, 0},   {1000, 0}};
  // Exact comparison works because these values are small whole numbers, which a float holds
  // exactly.
  for (const auto& [field, value] : fields) EXPECT_EQ(series->GetValue(1, field), value) << field;
  EXPECT_EQ(series->GetValue(-1, 5), 0.0f);
  EXPECT_EQ(series->GetValue(3, 5), 0.0f);

  // A count of 2 keeps the last two bars and numbers them from 0 again: 20100105 moves from index
  // 1 to 0, 20100107 from 2 to 1, and 20100104 is no longer found.
  DaySeries* last = stock->GetDaySeries(0, 2);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(host.openSeriesHolds(), 2);
  EXPECT_EQ(last->GetDate(0), 20100105);
  EXPECT_EQ(last->GetDate(2), 0);
  EXPECT_EQ(last->FindDate(20100104), -1);
  EXPECT_EQ(last->GetValue(1, 5), 300.0f);
  // Each hold needs its own Release; the count reaches 0 only after both.
  last->Release();
  series->Release();
  EXPECT_EQ(host.openSeriesHolds(), 0);
}

TEST_F(HostObjects, FindDateAnswersAsASearchInEveryOrderOfQuestions) {
  // A series with gaps, asked for every day around and between its bars
  // ascending, descending, each day twice and in a scrambled order, whole
  // and from a later first bar: always what a search of its dates gives.
  dir_.WriteFile("quotes/601111.csv",
                 "date,close\n20100104,1\n20100105,2\n20100108,3\n20100111,4\n20100120,5\n");
  // data_ was loaded in SetUp, before this quote file was written, so the folder is loaded again
  // into a root of its own.
  DataRoot data;
  InputError error;
  ASSERT_TRUE(data.Load(dir_.root(), DataRootOptions(), error)) << error.message;
  ReferenceHost host(data, HostOptions());
  Stock* stock = Quotes(host.app())->FindStock("601111");
  ASSERT_NE(stock, nullptr);
  const std::vector<std::int32_t>& all = data.FindStock("601111")->dates;
  std::vector<int> days;
  for (int d = 20100101; d <= 20100125; ++d) days.push_back(d);
  std::vector<int> ascending = days, descending(days.rbegin(), days.rend()), twice, scrambled;
  for (const int d : days) twice.insert(twice.end(), {d, d});
  // There are 25 days and 7 shares no factor with 25, so each day is asked once: indices 0, 7, 14,
  // 21, 3 and so on.
  for (std::size_t i = 0; i < days.size(); ++i) scrambled.push_back(days[(i * 7) % days.size()]);
  for (const int count : {-1, 3}) {
    // With 5 bars and a count of 3 the series begins at index 2, which is 20100108.
    const int first = count < 0 ? 0 : static_cast<int>(all.size()) - count;
    for (const std::vector<int>* order : {&ascending, &descending, &twice, &scrambled}) {
      DaySeries* series = stock->GetDaySeries(0, count);
      ASSERT_NE(series, nullptr);
      for (const int date : *order) {
        // The search begins at the series' first bar, so an earlier date counts as absent: with a
        // count of 3, 20100105 gives -1, while 20100111 gives 3 - 2 = 1.
        const auto it = std::find(all.begin() + first, all.end(), date);
        const int expected = it == all.end() ? -1 : static_cast<int>(it - all.begin()) - first;
        ASSERT_EQ(series->FindDate(date), expected) << date << " count " << count;
      }
      series->Release();
    }
  }
}

TEST_F(HostObjects, FlowOutputsAreFieldsOfTheSeries) {
  for (const bool flows : {true, false}) {
    HostOptions options;
    options.flowOutputs = flows;
    ReferenceHost host(data_, options);
    OutputTable* table = Registry(host.app())->GetOutputTable();
    ASSERT_NE(table, nullptr);
    DaySeries* own = Quotes(host.app())->FindStock("000001")->GetDaySeries(0, -1);
    DaySeries* derived = Quotes(host.app())->FindStock("600000")->GetDaySeries(0, -1);
    // 000001's own columns on 20100104; 600000's derived from amount 10000,
    // high 11, low 9, close 10.5 (three quarters bull).
    const float ownValues[] = {60, 40, 700, 300};
    // The bull share is (10.5 - 9) / (11 - 9) = 0.75, which splits the amount 10000 into 7500 and
    // 2500; the first pair has the same ratio.
    const float derivedValues[] = {750, 250, 7500, 2500};
    for (int i = 0; i < 4; ++i) {
      // Starts at -1 to show that a refused FindOutput leaves the caller's field number alone.
      int field = -1;
      EXPECT_EQ(table->FindOutput(kFlowOutputs[i].name, &field) != 0, flows) << i;
      if (!flows) {
        EXPECT_EQ(field, -1) << i;
        // With the outputs off, the field numbers read 0 too, even for 000001, which has columns
        // of its own.
        EXPECT_EQ(own->GetValue(0, kFlowOutputs[i].field), 0.0f) << i;
        continue;
      }
      EXPECT_EQ(field, kFlowOutputs[i].field);
      EXPECT_EQ(own->GetValue(0, field), ownValues[i]) << i;
      EXPECT_EQ(derived->GetValue(0, field), derivedValues[i]) << i;
    }
    int field = -1;
    // These two names are refused in both settings, and field keeps its -1.
    EXPECT_EQ(table->FindOutput("多方资金量(2)", &field), 0);
    EXPECT_EQ(table->FindOutput("多方资金量", &field), 0);
    EXPECT_EQ(field, -1);
    own->Release();
    derived->Release();
  }
}

TEST_F(HostObjects, OutputIdsAndCategories) {
  ReferenceHost host(data_, HostOptions());
  IndicatorRegistry* registry = Registry(host.app());
  OutputTable* table = registry->GetOutputTable();
  IndicatorSet* set = nullptr;  // only kept, never called
  const int a = table->RegisterOutput(set);
  const int b = table->RegisterOutput(set);
  EXPECT_NE(a, b);
  EXPECT_TRUE(host.IsRegistered(a));
  table->UnregisterOutput(a);
  EXPECT_FALSE(host.IsRegistered(a));
  EXPECT_TRUE(host.IsRegistered(b));
  // Unregistering an id that is already gone changes no output and is only counted as stray.
  table->UnregisterOutput(a);
  EXPECT_EQ(host.strayUnregisters(), 1);
  EXPECT_NE(table->RegisterOutput(set), a);  // ids are not reused
  // The output registered on the previous line joins b; a is gone, so b is now the first.
  ASSERT_EQ(host.Outputs().size(), 2u);
  EXPECT_EQ(host.Outputs()[0].id, b);

  GroupCatalog* groups = registry->GetGroupCatalog();
  IndicatorCatalog* indicators = registry->GetIndicatorCatalog();
  // With 0 as second argument the call only looks a name up, giving -1 when it is unknown; with 1
  // it makes the category, or returns the one already there.
  EXPECT_EQ(groups->GetCategory("板块基础指标", 0), -1);
  const int sectors = groups->GetCategory("板块基础指标", 1);
  EXPECT_EQ(groups->GetCategory("板块基础指标", 1), sectors);
  // Both catalogs number their categories from one shared list, so either finds what the other
  // made.
  EXPECT_EQ(indicators->GetCategory("板块基础指标", 1), sectors);
  const int price = indicators->GetCategory("平均股价", 1);
  EXPECT_NE(price, sectors);
  EXPECT_EQ(groups->GetCategory("平均股价", 0), price);
  ASSERT_EQ(host.Categories().size(), 2u);
  EXPECT_EQ(host.Categories()[1].name, "平均股价");
  // A null group is not filed, even under a category that exists.
  groups->AddGroup(nullptr, sectors);
  indicators->AddIndicator(nullptr, price);
  EXPECT_TRUE(host.Groups().empty());
}

TEST_F(HostObjects, CalcContextOfASector) {
  HostOptions options;
  options.from = 20100105;
  options.to = 20100107;
  ReferenceHost host(data_, options);
  const int id = host.registry()->GetOutputTable()->RegisterOutput(nullptr);
  std::unique_ptr<RefCalcContext> context = host.NewContext("880301");
  CalcContext* c = context.get();
  EXPECT_STREQ(c->GetSecurity()->GetCode(), "880301");
  // Both ends of the range count, and 20100106 is a bar here although stock 000001 has none that
  // day.
  ASSERT_EQ(c->GetBarCount(), 3);
  EXPECT_EQ(c->GetBarDate(0), 20100105);
  EXPECT_EQ(c->GetBarDate(2), 20100107);
  EXPECT_EQ(c->GetBarDate(3), 0);
  EXPECT_EQ(c->GetBarDate(-1), 0);
  EXPECT_EQ(c->FindDate(20100106), 1);
  EXPECT_EQ(c->FindDate(20100104), -1);  // before --from
  EXPECT_EQ(c->FindDate(20100108), -1);  // after --to

  // No output is registered under id + 1, so there is no buffer for it.
  EXPECT_EQ(c->GetOutputBuffer(id + 1), nullptr);
  float* buffer = c->GetOutputBuffer(id);
  ASSERT_NE(buffer, nullptr);
  for (int i = 0; i < 3; ++i) buffer[i] = static_cast<float>(i + 1);
  // Asking again returns the same buffer, with the values already written; Buffer then shows them
  // from the host's side, one per bar.
  EXPECT_EQ(c->GetOutputBuffer(id), buffer);
  EXPECT_EQ(*context->Buffer(id), (std::vector<float>{1, 2, 3}));
  // Registration is checked at each request: once the output is gone, the context that served its
  // buffer refuses the id.
  host.registry()->GetOutputTable()->UnregisterOutput(id);
  EXPECT_EQ(c->GetOutputBuffer(id), nullptr);

  // Default options set no first or last day, so no calendar day is cut off.
  HostOptions all;
  ReferenceHost wide(data_, all);
  EXPECT_EQ(wide.NewContext("880302")->GetBarCount(), 5);  // calendar.csv adds 20100108
}

}  // namespace
}  // namespace qm::refhost
