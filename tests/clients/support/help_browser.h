// A client's help as a user without the launcher meets it: the program's
// own pages in its data folder's "html/" (where an administrator may put
// them; the installed ones are not found in a build tree), and xdg-open
// handing each page to $BROWSER, here a recorder that writes one line a
// page.
#pragma once

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "launcher/help_topics.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/event_test_support.h"
#include "tests/clients/support/user_path.h"
#include "tests/support/process.h"

namespace clienttest {

class HelpBrowser {
public:
  // The client's pages (launcher/html/<client>: "ruk", "kiv") copied into
  // data's "html/"; the recorder in folder; table: the client's topics.
  HelpBrowser(const std::string &data, const std::string &folder, const std::string &client = "ruk",
              std::span<const launcher::HelpTopic> table = launcher::rukcl_help_topics())
      : html_(data + "/html"), pages_(folder + "/pages"), table_(table) {
    std::filesystem::create_directories(data);
    std::filesystem::copy(kivtest::source_dir() + "/launcher/html/" + client, html_,
                          std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
    const std::string browser = folder + "/browser.sh";
    kivtest::write_file(browser, "#!/bin/sh\necho \"$1\" >> '" + pages_ + "'\n");
    ::chmod(browser.c_str(), 0755);
    setenv("BROWSER", browser.c_str(), 1);
    // Without a desktop session xdg-open hands the page to $BROWSER.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  ~HelpBrowser() { unsetenv("BROWSER"); }
  HelpBrowser(const HelpBrowser &) = delete;
  HelpBrowser &operator=(const HelpBrowser &) = delete;

  // The pages the browser was given, one a line.
  std::vector<std::string> Pages() const { return clienttest::Lines(pages_); }
  // The pages once it has been given n (the event loop running meanwhile),
  // sorted: viewers started together hand theirs over in any order.
  std::vector<std::string> SortedPagesOnce(size_t n) const {
    EXPECT_TRUE(clienttest::WaitUntil([&] {
      QCoreApplication::processEvents();
      return Pages().size() >= n;
    })) << n << " pages, given: " << ::testing::PrintToString(Pages());
    std::vector<std::string> pages = Pages();
    std::sort(pages.begin(), pages.end());
    return pages;
  }
  // The browser's targets of topics, sorted as SortedPagesOnce gives them.
  std::vector<std::string> SortedPagesOf(std::initializer_list<uint32_t> topics) const {
    std::vector<std::string> pages;
    for (uint32_t topic : topics) pages.push_back(PageOf(topic));
    std::sort(pages.begin(), pages.end());
    return pages;
  }
  // The browser's target of the page of the window that topic belongs to.
  std::string WindowPageOf(uint32_t topic) const {
    const auto window = launcher::find_window_topic(table_, topic);
    EXPECT_TRUE(window) << topic;
    return window ? PageOf(*window) : std::string();
  }
  // The browser's target for the page of help topic.
  std::string PageOf(uint32_t topic) const {
    const char *page = launcher::find_help_page(table_, topic);
    EXPECT_NE(page, nullptr) << topic;
    return page ? launcher::help_page_target(html_, page) : std::string();
  }

private:
  std::string html_, pages_;
  std::span<const launcher::HelpTopic> table_;
};

// F1 pressed with widget in focus, as a user asks for help on it.
inline void PressF1On(QWidget *widget) {
  EXPECT_NE(widget, nullptr);
  if (!widget) return;
  widget->setFocus();
  clienttest::PressKey(*widget, Qt::Key_F1);
}

} // namespace clienttest
