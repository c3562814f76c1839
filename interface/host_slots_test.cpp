// Every named operation of the host's objects sits at the host's slot.
#include <gtest/gtest.h>

#include "interface/host_app.h"
#include "interface/market_data.h"
#include "interface/pane.h"
#include "interface/registry.h"
#include "testing/slot_of.h"

namespace qm {
namespace {

using testing::SlotCase;
using testing::SlotOf;


// Checks the vtable layout that the host interfaces get from their declaration order. Each row
// pairs the slot that SlotOf reports for a member function pointer with the slot number written by
// hand, and one loop compares the two. A padding operation added, dropped or moved in a header
// still compiles, but the plug-in would then call a different operation of the host, so the
// mismatch has to show up here. Only positions are compared: a wrong parameter list or return type
// at the right slot passes.
TEST(HostSlots, NamedOperationsSitAtTheirSlots) {
  // Slots count from 0, so an operation's number equals the count of virtual operations declared
  // before it: GetDataRoot follows Unused0 to Unused6, seven of them, and sits at 7. The expected
  // numbers are literals because they state the host's layout; when a row fails, correct the
  // header's order or padding, not the number. A newly named operation needs its own row, since
  // nothing here finds it by itself.
  const SlotCase cases[] = {
      {"HostApp::GetDataRoot", SlotOf(&HostApp::GetDataRoot), 7},
      {"HostApp::GetService", SlotOf(&HostApp::GetService), 9},
      {"HostApp::GetSlot29Object", SlotOf(&HostApp::GetSlot29Object), 29},
      {"HostApp::GetScreenDpi", SlotOf(&HostApp::GetScreenDpi), 144},
      {"HostDataService::GetHostObject", SlotOf(&HostDataService::GetHostObject), 1},
      {"HostUiService::LoadText", SlotOf(&HostUiService::LoadText), 8},
      {"HostUiService::LoadIconImage", SlotOf(&HostUiService::LoadIconImage), 14},
      {"HostUiService::GetCharset", SlotOf(&HostUiService::GetCharset), 18},
      {"HostUiService::GetFaceName", SlotOf(&HostUiService::GetFaceName), 19},
      {"HostUiService::GetFontSizeBase", SlotOf(&HostUiService::GetFontSizeBase), 50},
      {"RegistryProvider::QueryByGuid", SlotOf(&RegistryProvider::QueryByGuid), 3},
      {"IndicatorRegistry::GetOutputTable", SlotOf(&IndicatorRegistry::GetOutputTable), 5},
      {"IndicatorRegistry::GetGroupCatalog", SlotOf(&IndicatorRegistry::GetGroupCatalog), 6},
      {"IndicatorRegistry::GetIndicatorCatalog", SlotOf(&IndicatorRegistry::GetIndicatorCatalog), 7},
      {"OutputTable::RegisterOutput", SlotOf(&OutputTable::RegisterOutput), 4},
      {"OutputTable::UnregisterOutput", SlotOf(&OutputTable::UnregisterOutput), 5},
      {"OutputTable::FindOutput", SlotOf(&OutputTable::FindOutput), 6},
      {"GroupCatalog::AddGroup", SlotOf(&GroupCatalog::AddGroup), 3},
      {"GroupCatalog::GetCategory", SlotOf(&GroupCatalog::GetCategory), 7},
      {"IndicatorCatalog::GetCategory", SlotOf(&IndicatorCatalog::GetCategory), 1},
      {"IndicatorCatalog::AddIndicator", SlotOf(&IndicatorCatalog::AddIndicator), 2},
      {"QuoteSource::FindStock", SlotOf(&QuoteSource::FindStock), 4},
      {"Stock::GetDaySeries", SlotOf(&Stock::GetDaySeries), 9},
      {"DaySeries::GetDate", SlotOf(&DaySeries::GetDate), 3},
      {"DaySeries::GetValue", SlotOf(&DaySeries::GetValue), 12},
      {"DaySeries::Release", SlotOf(&DaySeries::Release), 14},
      {"DaySeries::FindDate", SlotOf(&DaySeries::FindDate), 16},
      {"CalcContext::GetSecurity", SlotOf(&CalcContext::GetSecurity), 1},
      {"CalcContext::GetBarCount", SlotOf(&CalcContext::GetBarCount), 2},
      {"CalcContext::GetBarDate", SlotOf(&CalcContext::GetBarDate), 3},
      {"CalcContext::GetOutputBuffer", SlotOf(&CalcContext::GetOutputBuffer), 8},
      {"CalcContext::FindDate", SlotOf(&CalcContext::FindDate), 16},
      {"SecurityRef::GetCode", SlotOf(&SecurityRef::GetCode), 2},
      {"PaneChart::GetParamsContext", SlotOf(&PaneChart::GetParamsContext), 4},
      {"PaneChart::GetView", SlotOf(&PaneChart::GetView), 6},
      {"PaneView::IsReady", SlotOf(&PaneView::IsReady), 5},
      {"PaneStyle::GetColor", SlotOf(&PaneStyle::GetColor), 1},
      {"PaneStyle::GetFont", SlotOf(&PaneStyle::GetFont), 3},
      {"PaneStyle::IsDarkScheme", SlotOf(&PaneStyle::IsDarkScheme), 7},
      {"PaneWindow::GetHwnd", SlotOf(&PaneWindow::GetHwnd), 1},
      {"PaneWindow::FillBackground", SlotOf(&PaneWindow::FillBackground), 2},
      {"BarMapper::BarToX", SlotOf(&BarMapper::BarToX), 1},
  };
  // EXPECT_EQ does not stop the loop, so one run lists every shifted operation by name. One extra
  // padding operation ahead of HostUiService::GetCharset, for example, reports it at 19,
  // GetFaceName at 20 and GetFontSizeBase at 51; the first failing row of a class narrows down
  // where the shift begins.
  for (const SlotCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

}  // namespace
}  // namespace qm
