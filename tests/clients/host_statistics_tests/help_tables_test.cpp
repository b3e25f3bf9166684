// Every help context of the Statistics View's pages and dialogs has its
// page in kiv2cl's topic table, and no two controls of a window share one.
#include <gtest/gtest.h>

#include <set>

#include "clients/host/statistics/statistics_help.h"
#include "launcher/help_topics.h"

namespace {

TEST(StatisticsHelp, EveryContextHasATopicPage) {
  struct Window {
    const char *name;
    const uint32_t *pairs;
    const char *page;
  };
  const Window windows[] = {
      {"Settings", host::kSettingsPageHelp, "hidd_statistics_settings.htm"},
      {"Line Graph", host::kLineGraphPageHelp, "hidd_line_graph.htm"},
      {"Graph Options", host::kGraphOptionsHelp, "hidd_graph_options.htm"},
      {"Bar Graph", host::kBarGraphPageHelp, "hidd_bar_graph.htm"},
      {"Pie Graph", host::kPieGraphPageHelp, "hidd_pie_graph.htm"},
      {"Capture Data", host::kCaptureDataHelp, "hidd_capture_data.htm"},
      {"Display Data", host::kDisplayDataHelp, "hidd_display_data.htm"},
  };
  std::set<uint32_t> contexts;
  for (const Window &w : windows) {
    for (const uint32_t *p = w.pairs; *p; p += 2) {
      EXPECT_TRUE(contexts.insert(p[1]).second) << w.name << " control " << p[0];
      const char *page = launcher::find_help_page(launcher::kiv2cl_help_topics(), p[1]);
      ASSERT_NE(page, nullptr) << w.name << " control " << p[0];
      EXPECT_EQ(launcher::help_page_file(page), w.page) << w.name << " control " << p[0];
    }
  }
}

} // namespace
