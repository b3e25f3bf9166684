/*
 * Runs a private X server with a window manager for a test and reads, over one xcb connection, how
 * the manager has framed a program's window. The constructor works in a fixed order: start the
 * server, learn its display number through a pipe, connect, then start the manager and wait until
 * it has taken the screen. A step that fails is recorded as a test failure and ends the set-up.
 * The queries read properties the manager and the program put on the root and client windows, so
 * an answer may be missing simply because it is too early, and callers ask again.
 */
#include "tests/clients/client_desktop_tests/x_desktop.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace desktoptest {
namespace {

using namespace std::chrono_literals;

// Generous: the machine may be busy with many tests.
constexpr auto kStartLimit = 20s;

// xcb hands out replies that the caller must free. A null reply is fine to own, since unique_ptr
// calls no deleter for it.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> Own(T *reply) { return Reply<T>(reply, &std::free); }

// A program found on PATH, as a shell finds it ("" when none).
std::string OnPath(const std::string &name) {
  const char *path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  // For "/usr/bin:/bin" the entries start at 0 and 9, then start becomes 14, past the size of 13,
  // and the loop ends. Empty entries are skipped by the test end > start.
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// The display number the server writes on fd once it listens; "" when it
// ends or stays silent until the limit.
std::string ReadDisplayNumber(int fd) {
  std::string text;
  // The deadline is fixed once, so partial reads and interrupted polls cannot stretch the wait.
  const auto until = std::chrono::steady_clock::now() + kStartLimit;
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return "";
    char buffer[32];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 is the end of the pipe: every write end is closed before a full line came.
    if (n <= 0) return "";
    text.append(buffer, size_t(n));
  }
  text.resize(text.find('\n'));
  return text;
}

} // namespace

XDesktop::XDesktop(QSize size) {
  const std::string server = OnPath("Xvfb"), manager = OnPath("openbox");
  if (server.empty() || manager.empty()) {
    ADD_FAILURE() << "Xvfb and openbox are needed (scripts/packages.d/clients.list)";
    return;
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  kivtest::SpawnOptions options;
  options.stdio_fd = pipe_fds[1];
  options.stderr_path = dir_.file("xvfb.log");
  const std::string screen = std::to_string(size.width()) + "x" + std::to_string(size.height()) + "x24";
  // With -displayfd the server picks a free display number itself and writes it to descriptor 1,
  // so desktops of tests running side by side do not clash.
  server_ = kivtest::ChildProcess(server, {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"}, options);
  ::close(pipe_fds[1]);
  // This process's write end is already closed. Were it still open, a server that died would never
  // give end of file, and the read would last the whole limit.
  const std::string number = ReadDisplayNumber(pipe_fds[0]);
  ::close(pipe_fds[0]);
  if (number.empty()) {
    ADD_FAILURE() << "Xvfb did not start: " << kivtest::read_file(dir_.file("xvfb.log"));
    return;
  }
  display_ = ":" + number;
  int screen_number = 0;
  xcb_connection_t *connection = xcb_connect(display_.c_str(), &screen_number);
  // xcb_connect reports failure through this check and not by a null pointer, and even a failed
  // connection has to be disconnected to free it.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    ADD_FAILURE() << "cannot reach the X server " << display_;
    return;
  }
  const xcb_setup_t *setup = xcb_get_setup(connection);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
  root_ = screens.data->root;
  connection_ = connection;

  // The manager keeps its settings and cache in the desktop's folder.
  kivtest::SpawnOptions wm;
  wm.env = {{"DISPLAY", display_},
            {"HOME", dir_.path()},
            {"XDG_CONFIG_HOME", dir_.file("config")},
            {"XDG_CACHE_HOME", dir_.file("cache")},
            {"XDG_DATA_HOME", dir_.file("data")}};
  wm.stdout_path = dir_.file("openbox.log");
  wm.stderr_path = wm.stdout_path;
  manager_ = kivtest::ChildProcess(manager, {"--sm-disable"}, wm);
  // Returning before the manager has taken the screen would let a program map its window with
  // nobody there to frame it.
  if (!kivtest::wait_until([&] { return ManagerRuns(); }, kStartLimit)) {
    ADD_FAILURE() << "openbox did not take the screen: " << kivtest::read_file(dir_.file("openbox.log"));
    xcb_disconnect(connection_);
    connection_ = nullptr;
  }
}

// The server goes last, so the connection and the manager are not cut off by its end.
XDesktop::~XDesktop() {
  if (connection_) xcb_disconnect(connection_);
  if (manager_.running()) manager_.stop(SIGTERM, 5s);
  if (server_.running()) server_.stop(SIGTERM, 5s);
}

// The 0 asks the server to create a name it does not know yet. A property the manager has not set
// is then just not found.
uint32_t XDesktop::Atom(const char *name) const {
  auto reply = Own(xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name),
                                         nullptr));
  return reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
}

std::optional<std::vector<uint32_t>> XDesktop::Property(uint32_t window, const char *name, uint32_t type) const {
  auto reply = Own(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, Atom(name), type, 0, 1024), nullptr));
  // A property that does not exist comes back with type none and format 0, so it fails here too.
  if (!reply || reply->type != type || reply->format != 32) return std::nullopt;
  const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
  // The length is in bytes: 16 bytes give 4 values. The request above counts in 32-bit units, so
  // at most 1024 values are read.
  return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

bool XDesktop::ManagerRuns() const {
  // The manager's check window names itself, once it has taken the screen.
  const auto check = Property(root_, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
  if (!check || check->empty()) return false;
  // The root's property can outlive the manager that set it, so the window it names must still
  // exist and name itself.
  const auto own = Property(check->front(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
  return own && !own->empty() && own->front() == check->front();
}

QRect XDesktop::WorkArea() const {
  // The first four values are x, y, width and height of the first desktop's area. Without them the
  // whole screen serves.
  if (const auto area = Property(root_, "_NET_WORKAREA", XCB_ATOM_CARDINAL); area && area->size() >= 4)
    return QRect(int((*area)[0]), int((*area)[1]), int((*area)[2]), int((*area)[3]));
  auto geometry = Own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
  return geometry ? QRect(0, 0, geometry->width, geometry->height) : QRect();
}

// An empty result covers both "not ready yet" and a window that vanished between two requests, so
// it is meant to be polled.
std::optional<ShownWindow> XDesktop::NormalWindowOf(pid_t pid) const {
  const auto clients = Property(root_, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
  if (!clients) return std::nullopt;
  const uint32_t normal = Atom("_NET_WM_WINDOW_TYPE_NORMAL");
  for (uint32_t window : *clients) {
    const auto owner = Property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    if (!owner || owner->empty() || pid_t(owner->front()) != pid) continue;
    const auto type = Property(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
    // Only the first type listed counts, and a window that states none is passed over.
    if (!type || type->empty() || type->front() != normal) continue;
    auto attributes = Own(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    // The manager's frame: the window's ancestor just below the root.
    uint32_t frame = window;
    // Managers may nest several windows, so the climb goes on until the parent is the root.
    for (;;) {
      auto tree = Own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, frame), nullptr));
      if (!tree) return std::nullopt;
      if (tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) break;
      frame = tree->parent;
    }
    if (frame == window) continue; // not framed yet
    // Framed once the manager has said its frame's extents and laid the
    // frame around the window by them.
    const auto extents = Property(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    if (!extents || extents->size() < 4) continue;
    // The window's own geometry is relative to its parent, so its place on the screen comes from
    // translating its corner to the root. Only the size is taken from inner.
    auto at = Own(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    auto inner = Own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    auto outer = Own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, frame), nullptr));
    if (!at || !inner || !outer) return std::nullopt;
    ShownWindow shown;
    shown.id = window;
    shown.client = QRect(at->dst_x, at->dst_y, inner->width, inner->height);
    const int border = outer->border_width;
    // X leaves the border out of width and height: 100 wide with a border of 1 covers 102.
    shown.frame = QRect(outer->x, outer->y, outer->width + 2 * border, outer->height + 2 * border);
    // The property's order is left, right, top, bottom, while QMargins takes left, top, right,
    // bottom. Extents 1, 1, 20, 5 around a 200x100 window at 11,30 call for a 202x125 frame at
    // 10,10.
    const QMargins said{int((*extents)[0]), int((*extents)[2]), int((*extents)[1]), int((*extents)[3])};
    // A mismatch means that the manager is still laying out the frame, and its numbers would
    // mislead the caller.
    if (said.isNull() || shown.frame != shown.client.marginsAdded(said)) continue;
    return shown;
  }
  return std::nullopt;
}

// The request goes to the root with the substructure masks, which is where a manager listens. It
// then asks the program to close, so the program's own closing code runs.
void XDesktop::Close(uint32_t window) const {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = Atom("_NET_CLOSE_WINDOW");
  message.data.data32[0] = XCB_CURRENT_TIME;
  message.data.data32[1] = 2; // asked by the user, through a pager or taskbar
  xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char *>(&message));
  // xcb only queues the event. Without the flush it could stay in the buffer while the caller
  // waits for the program to end.
  xcb_flush(connection_);
}

} // namespace desktoptest
