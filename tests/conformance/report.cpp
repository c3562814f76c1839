/*
 * Drives the plug-in library from a host made of plain objects and prints what it answers and
 * which host calls it makes. Report goes from the library with no host, through a host that serves
 * everything and three that refuse something, to ReportFixtureSector, which compares computed
 * values with the host's own. Each part makes its own Library, and where there is a Host it is
 * declared first, so it is destroyed last and outlives the library. Host's call record grows until
 * ClearCalls, so a step is cleared before it runs and printed after it.
 */
#include "tests/conformance/report.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/conformance/expectations.h"
#include "tests/conformance/fixture.h"
#include "tests/conformance/host_tables.h"
#include "tests/conformance/slots.h"

namespace conformance {
namespace {

void PrintCalls(const Host& host) {
  if (host.calls().empty()) {
    std::printf("    the plug-in made no call on the host\n");
    return;
  }
  std::printf("    the plug-in called, in this order:\n");
  for (const std::string& call : host.calls()) std::printf("      %s\n", call.c_str());
}

// Works for a pointer of either interface because both answer Query in slot 0. The answer has to
// be p itself: a non-null answer would not tell them apart, since one interface can hand out the
// other.
const char* InterfaceName(void* p) {
  if (p == nullptr) return "null (refused)";
  if (CallSlot<void*>(p, 0, kPluginMainId) == p) return "a PluginMain interface";
  if (CallSlot<void*>(p, 0, kMessageFilterId) == p) return "a MessageFilter interface";
  return "an interface that answers neither Query(1) nor Query(91) with itself";
}

// Frees what DllGetPluginObject handed out, whichever interface it is.
void ReleaseAnswer(void* p) {
  if (p == nullptr) return;
  // Query(0) is asked first because the pointer may be a MessageFilter, while Release is called
  // through the PluginMain table.
  PluginMain{CallSlot<void*>(p, 0, 0)}.Release();
}

// What the groups compute for the fixture sector, told as a table.
void ReportFixtureSector() {
  // Declared before the Library below, so the objects the plug-in was given still exist when that
  // Library is destroyed.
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
  // Both stages have run by now, so these two lines separate groups from chart indicators by the
  // catalogue they were filed in, not by the stage that filed them.
  std::printf("OnStage(50000) filed %u groups:", static_cast<unsigned>(host.filedGroups().size()));
  for (void* g : host.filedGroups()) std::printf(" %s", Utf8(IndicatorGroup{g}.GetGroupName()).c_str());
  std::printf("\nOnStage(70000) filed %u chart indicators\n", static_cast<unsigned>(host.filedIndicators().size()));
  // The groups are told apart only by filing order, basic first and price statistics second, so
  // any other count stops here before the indexing below.
  if (host.filedGroups().size() != 2) {
    std::printf("  not the two groups expected; nothing computed\n");
    plugin.Release();
    return;
  }
  IndicatorGroup basicGroup{host.filedGroups()[0]}, priceGroup{host.filedGroups()[1]};
  std::vector<int> basicIds, priceIds;
  for (const BasicIndicator& b : kBasicIndicators) {
    // An id the group does not write stays -1 and is still added, which keeps position n in the
    // list matched to entry n of the table of names.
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
  // A group that answers no set leaves its Computed unfilled. No value then differs and none is
  // refused, so the size checks further down are what keep the success line from being printed.
  if (basic.p != nullptr) ComputeAll(host, basic, basicIds, &basicOut);
  if (price.p != nullptr) ComputeAll(host, price, priceIds, &priceOut);

  std::printf("\nWhat the groups computed for sector %s (price statistics with the parameter %g):\n",
              kFixtureSectorCode, static_cast<double>(kPriceStatParam[0]));
  std::printf(" ");
  for (int date : kFixtureDates) std::printf(" %11d", date);
  std::printf("  output\n");
  int differing = 0, refused = 0;
  // Row p is compared with expected(host, p, date), so the outputs must be in the order in which
  // the ids were collected. Each cell takes 12 characters, a space, ten for the number and a space
  // or star, to match the " %11d" of the date header.
  auto print = [&](const Computed& out, float (*expected)(const Host&, int, int)) {
    for (std::size_t p = 0; p < out.values.size(); ++p) {
      std::printf(" ");
      for (std::size_t i = 0; i < kFixtureDates.size(); ++i) {
        // Comparing bits rather than floats lets a NaN match an identical NaN, which == would not,
        // and tells 0 from -0.
        const bool same = Bits(out.values[p][i]) == Bits(expected(host, static_cast<int>(p), kFixtureDates[i]));
        differing += same ? 0 : 1;
        std::printf(" %10.6g%s", static_cast<double>(out.values[p][i]), same ? " " : "*");
      }
      // Refusals count once per output and differences once per value; the values of a refused
      // output are still compared and can be starred too.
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

  // Cleared so that the count printed below covers the releases alone, without the calls made
  // while computing.
  host.ClearCalls();
  basicGroup.Release();
  priceGroup.Release();
  for (void* indicator : host.filedIndicators()) ChartIndicator{indicator}.Release();
  std::printf("\nReleasing the groups and the chart indicator made %u calls (withdrawing their outputs)\n",
              static_cast<unsigned>(host.calls().size()));
  plugin.Release();
  std::printf("Release of the plug-in, after %u Compute calls:\n",
              static_cast<unsigned>(basicOut.values.size() + priceOut.values.size()));
  // Read after everything has been released, so for each stock the two numbers can be checked
  // against each other.
  for (const StockData& s : host.stocks()) {
    std::printf("  stock %s: day series handed out %d times, released %d times\n", s.code.c_str(), s.seriesFetched,
                s.seriesReleased);
  }
}

}  // namespace

// Answers 1 when the library cannot be used or the first part gets no plug-in object, otherwise 0.
// Differing values, refused outputs and a fixture part that stops early show only in the text.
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
      // Each answer is released before the next is asked for, so the pairs do not build on one
      // another.
      ReleaseAnswer(p);
    }

    PluginMain plugin{dll.GetPluginObject(1, 1)};
    if (plugin.p == nullptr) {
      std::printf("\nNo plug-in object to go on with.\n");
      return 1;
    }
    // This pointer gets no release of its own; it is treated as a second interface of the object
    // that plugin.Release() ends.
    void* filter = plugin.Query(kMessageFilterId);
    std::printf("\nQuery(number) on PluginMain and on MessageFilter of one object:\n");
    for (int number : {0, 1, 91, 2, 117}) {
      void* a = plugin.Query(number);
      void* b = filter != nullptr ? MessageFilter{filter}.Query(number) : nullptr;
      // Names an answer by its address. Null is tested first, so a null answer is not taken for
      // the filter when the filter itself is null.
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
    // Prints up to and including the ending zero, so a list of 5, 7, 0 shows as "5, 7, 0", and
    // stops after eight entries if no zero turns up.
    for (int i = 0; stages != nullptr && i < 8; ++i) {
      std::printf(i == 0 ? "%ld" : ", %ld", static_cast<long>(stages[i]));
      if (stages[i] == 0) break;
    }
    std::printf(stages != nullptr ? "\n" : "null\n");
    plugin.Release();
  }

  {
    Host host;
    // The bars carry dates but no field values, as this part looks at the calls made and not at
    // computed results.
    host.AddStock("600000", {{20240102, {}}, {20240103, {}}});
    host.AddStock("000001", {{20240102, {}}});
    Library dll;
    PluginMain plugin{dll.GetPluginObject(1, 1)};
    std::printf("\nInitialize with a host that serves everything (data root %s, an empty folder):\n",
                host.dataRoot().c_str());
    std::printf("  answered %d\n", plugin.Initialize(host.app()));
    PrintCalls(host);
    for (int stage : {60000, 50000, 70000}) {
      // Without this, each stage would also list the calls of Initialize and of the stages before
      // it.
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
    // Everything but the message number is zero, so the filter sees a key press with no window and
    // no key code.
    MSG msg = {};
    msg.message = WM_KEYDOWN;
    std::printf("MessageFilter.PreTranslateMessage(WM_KEYDOWN) -> %d\n", filter.PreTranslateMessage(&msg));
    for (int count : {0, 1, 2}) std::printf("MessageFilter.OnIdle(%d) -> %d\n", count, filter.OnIdle(count));
    PrintCalls(host);

    host.ClearCalls();
    plugin.Release();
    std::printf("Release:\n");
    PrintCalls(host);
    // Checked after Release, so a file written as late as that would show as well.
    std::printf("  the data root is %s\n", host.DataRootIsEmpty() ? "still empty" : "no longer empty");
    for (const StockData& s : host.stocks()) {
      std::printf("  stock %s: day series handed out %d times, released %d times\n", s.code.c_str(), s.seriesFetched,
                  s.seriesReleased);
    }
  }

  // The options are given in the order refusedService, provider, registry. A stage of 0 means
  // OnStage is not called: {45, true, true} is about Initialize alone, while the other two go on
  // to 50000 to show what the plug-in does without the registry.
  const struct {
    const char* what;
    Host::Options options;
    int stage;
  } refusals[] = {{"service 45 refused", {45, true, true}, 0},
                  {"no registry provider", {0, false, true}, 50000},
                  {"a provider without the registry", {0, true, false}, 50000}};
  for (const auto& r : refusals) {
    Host host;
    // Has to be set before Initialize, which is when the plug-in starts asking the host for
    // things.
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
    // Done whatever Initialize answered, so a plug-in that was refused something is released like
    // any other.
    plugin.Release();
  }
  ReportFixtureSector();
  std::printf("\nEnd of report.\n");
  return 0;
}

}  // namespace conformance
