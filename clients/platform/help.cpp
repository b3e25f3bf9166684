/*
 * Turns a help request into a topic number and then into a page, shown through a bridge callback
 * or an external viewer process. Show drives this: TopicOf picks the topic, the bridge takes over
 * when set, and otherwise ViewerTarget looks for the page on disk and StartViewer launches the
 * viewer without waiting for it. Failures seen at once and those the process reports later both
 * end in Tell. The interaction pointer sits in a shared cell, so viewer callbacks read its value
 * at the time they run, even after the router was moved.
 */
#include "clients/platform/help.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>

#include "clients/platform/interaction.h"

namespace plat {

namespace {

// The texts of xdg-open's exit codes.
const char *ViewerFailure(int exit_code) {
  switch (exit_code) {
  case 1: return "it was given a bad command line";
  case 2: return "the page does not exist";
  case 3: return "no program to show it was found";
  case 4: return "the program that shows it failed";
  }
  return "it failed";
}

void Tell(Interaction *ui, const std::string &text) {
  // A router starts with a null interaction; until one is set, messages are dropped.
  if (!ui) return;
  BoxRequest box;
  box.text = text;
  box.icon = BoxIcon::Error;
  ui->ShowBox(box);
}

} // namespace

// For HELP_CONTEXT data is the topic itself; for the two control commands it is the address of
// (control id, topic) pairs. With 5, 100, 7, 0, 0 control 5 gives 100, control 7 gives none
// because its topic is 0, and the last 0 ends the scan.
std::optional<uint32_t> HelpTopicFor(const HelpRequest &request) {
  switch (request.command) {
  case HELP_CONTEXT: return uint32_t(request.data);
  case HELP_FINDER: return 0u;
  case HELP_CONTEXTMENU:
  case HELP_WM_HELP: {
    if (request.control_id == 0 || request.data == 0) return std::nullopt;
    // The pair list ends at a control id of 0.
    for (auto *pair = reinterpret_cast<const uint32_t *>(request.data); pair[0] != 0; pair += 2) {
      if (pair[0] == request.control_id) {
        if (pair[1] == 0) return std::nullopt;
        return pair[1];
      }
    }
    return std::nullopt;
  }
  }
  return std::nullopt;
}

std::string HelpViewerFailureText(const std::string &target, int exit_code) {
  return "The help page " + target + " could not be shown: " + kHelpViewer + " ended with status " +
         std::to_string(exit_code) + " (" + ViewerFailure(exit_code) + ").";
}

HelpRouter::HelpRouter(std::span<const launcher::HelpTopic> table, std::string install_dir,
                       std::string installed_pages)
    : table_(table), install_dir_(std::move(install_dir)), installed_pages_(std::move(installed_pages)),
      ui_(std::make_shared<Interaction *>(nullptr)), viewers_(std::make_unique<QObject>()) {}

HelpRouter::~HelpRouter() {
  // Null after a move: the viewers now belong to the other router.
  if (!viewers_) return;
  // A viewer still handing its page over ends with the router (the browser
  // it started stays) and reports to nobody.
  for (QProcess *viewer : viewers_->findChildren<QProcess *>()) {
    // Disconnected before the kill, since waitForFinished would otherwise run the handlers of
    // StartViewer.
    viewer->disconnect();
    if (viewer->state() != QProcess::NotRunning) {
      viewer->kill();
      viewer->waitForFinished(1000);
    }
  }
}

HelpRouter::HelpRouter(HelpRouter &&) noexcept = default;
HelpRouter &HelpRouter::operator=(HelpRouter &&) noexcept = default;

// Built from the table alone, without a look at the disk; ViewerTarget is the one that checks for
// the file.
std::optional<std::string> HelpRouter::PagePath(uint32_t topic) const {
  const char *page = launcher::find_help_page(table_, topic);
  if (!page) return std::nullopt;
  return install_dir_ + "/html/" + page;
}

std::optional<std::string> HelpRouter::ViewerTarget(uint32_t topic) const {
  const char *page = launcher::find_help_page(table_, topic);
  if (!page) return std::nullopt;
  const std::string file = launcher::help_page_file(page);
  // The install folder wins over installed_pages_; an empty install_dir_ is skipped, as it would
  // otherwise become /html at the root.
  for (const std::string &folder : {install_dir_.empty() ? std::string() : install_dir_ + "/html", installed_pages_}) {
    std::error_code ec;
    // With ec passed, a folder that cannot be examined counts as having no page instead of
    // throwing.
    if (!folder.empty() && std::filesystem::is_regular_file(folder + "/" + file, ec))
      return launcher::help_page_target(folder, page);
  }
  return std::nullopt;
}

std::optional<uint32_t> HelpRouter::TopicOf(const HelpRequest &request) const {
  if (auto topic = HelpTopicFor(request)) return topic;
  // Other commands without a topic stay unanswered, and Show then does nothing.
  if (request.command != HELP_WM_HELP) return std::nullopt;
  // The pair list ends at a control id of 0.
  for (auto *pair = reinterpret_cast<const uint32_t *>(request.data); pair && pair[0] != 0; pair += 2) {
    if (pair[1] == 0) continue;
    // The control's own id no longer matters here: the first pair topic that find_window_topic
    // resolves decides.
    if (auto window = launcher::find_window_topic(table_, pair[1])) return window;
  }
  return 0u; // F1 is always answered: the contents page
}

std::string HelpRouter::PageFileOf(uint32_t topic) const {
  const char *page = launcher::find_help_page(table_, topic);
  // Falls back to topic 0 as Show does, so a message names the page that was really looked for.
  if (!page) page = launcher::find_help_page(table_, 0);
  return page ? launcher::help_page_file(page) : std::string("(none)");
}

int HelpRouter::Show(const HelpRequest &request) {
  auto topic = TopicOf(request);
  if (!topic) return 0;
  if (bridge_) {
    // The resolved topic goes out as HELP_CONTEXT, so the bridge gets a number in data and never
    // the address of a pair list.
    if (bridge_(HelpRequest{request.control_id, HELP_CONTEXT, *topic}) == kHelpPageRefused)
      Tell(*ui_, "The help page " + PageFileOf(*topic) + " was not found by the launcher.");
    return 0;
  }
  // A topic the table does not know opens the contents page.
  if (!launcher::find_help_page(table_, *topic)) topic = 0;
  if (auto target = ViewerTarget(*topic)) {
    StartViewer(*target);
    return 0;
  }
  std::string where = install_dir_ + "/html";
  if (!installed_pages_.empty()) where += " or " + installed_pages_;
  Tell(*ui_, "The help page " + PageFileOf(*topic) + " was not found in " + where + ".");
  return 0;
}

void HelpRouter::StartViewer(const std::string &target) {
  if (!viewers_) viewers_ = std::make_unique<QObject>();
  auto *viewer = new QProcess(viewers_.get());
  viewer->setProgram(kHelpViewer);
  viewer->setArguments({QString::fromStdString(target)});
  viewer->setStandardInputFile(QProcess::nullDevice());
  // The handlers hold the shared cell rather than this, which a move of the router would leave
  // stale.
  std::shared_ptr<Interaction *> ui = ui_;
  QObject::connect(viewer, &QProcess::errorOccurred, viewer, [ui, viewer](QProcess::ProcessError error) {
    // A process that failed to start never emits finished, so this handler reports and deletes it;
    // after a crash the finished handler does the deleting.
    if (error != QProcess::FailedToStart) return;
    Tell(*ui, std::string("The help viewer ") + kHelpViewer + " could not be started: " +
                  viewer->errorString().toStdString() + ".");
    viewer->deleteLater();
  });
  QObject::connect(viewer, &QProcess::finished, viewer, [ui, viewer, target](int code, QProcess::ExitStatus status) {
    // The exit code means something only after a normal exit, so a crashed viewer is not reported.
    if (status == QProcess::NormalExit && code != 0) Tell(*ui, HelpViewerFailureText(target, code));
    viewer->deleteLater();
  });
  // Started after both connections, because a failure to start may be signalled from within this
  // call.
  viewer->start();
}

} // namespace plat
