// ChartSetupFor: the pane set-up that render and show make from an open
// chart session and the command's options.
#include <string>

#include "refhost/cli/chart_commands.h"
#include "refhost/cli/chart_options.h"
#include "refhost/cli/chart_session.h"
#include "refhost/pane/pane_geometry.h"

namespace qm::refhost {

// Fills in just the side that is still 0, so a --width given alone is kept and the height comes
// from the window's default. The mouse row can be judged only now: without --height,
// ReadChartOptions lets through rows up to 4095.
bool ResolvePaneSize(ChartOptions& options, HostUiService* ui, std::string& error) {
  if (options.width == 0 || options.height == 0) {
    const PaneSize size = ChartWindow::DefaultSize(ui, options.dpi);
    if (options.width == 0) options.width = size.width;
    if (options.height == 0) options.height = size.height;
  }
  // A hover of -1, no mouse, passes, as it is below the height.
  if (options.hover >= options.height) {
    error = "--hover '" + std::to_string(options.hover) + "' is not a whole number from 0 to " +
            std::to_string(options.height - 1);
    return false;
  }
  return true;
}

// Needs an open session and sizes already settled by ResolvePaneSize, because a 0 would go
// straight into the layout.
bool ChartSetupFor(const ChartSession& session, const ChartOptions& options, HostUiService* ui,
                   ChartWindow::Setup& setup, std::string& error) {
  RefCalcContext* series = session.series();
  const PaneLayout layout =
      LayOutPane(options.width, options.height, options.dpi, ScaleColumnWidth(0, options.dpi));
  BarView view;
  // The width left for the bars goes into the default view. `setup` is not touched until the view
  // is known.
  if (!ResolveBarView(options, series->days(), layout.bars.right - layout.bars.left, view, error))
    return false;
  setup.indicator = session.indicator();
  setup.series = series;
  setup.dates = series->days();
  setup.ui = ui;
  // An indicator without a name falls back to its short name in the title.
  const char* name = session.indicator()->GetName();
  setup.title = std::string(name != nullptr ? name : kAvgPriceShortName) + " " +
                session.sector().code + " " + session.sector().name;
  setup.light = options.light;
  setup.dpi = options.dpi;
  setup.view = view;
  return true;
}

}  // namespace qm::refhost
