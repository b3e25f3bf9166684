/*
 * Plays the user of a Qt window in tests: it opens menus, presses buttons, picks list items, types
 * and drags with simulated input, and records a gtest failure where its checks find that a user
 * could not do so. Menu commands and toolbar buttons are found by the object name "idc" plus the
 * number, then reached through the opened pop-ups or through Press. Geometry checks work in window
 * coordinates, narrowing the room from parent to child until a scrolled area lifts the limit.
 * SaveOpened joins the two halves: it runs ExpectWhole on a shown window and then stores its
 * picture.
 */
#include "tests/clients/support/user_path.h"

#include "tests/clients/support/font_pin.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QStyleOptionTitleBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "clients/common/shell/text_fit.h"
#include "tests/clients/support/text_fit_check.h"
#include "tests/support/process.h"

namespace clienttest {
namespace {

using common::ShownText;

// Names a widget for failure messages: its class, then its text, or its object name where there is
// no text. An empty label named idc5 reads "QLabel 'idc5'".
std::string Describe(const QWidget &w) {
  std::string what = w.metaObject()->className();
  QString text;
  if (auto *button = qobject_cast<const QAbstractButton *>(&w)) text = ShownText(button->text());
  else if (auto *label = qobject_cast<const QLabel *>(&w)) text = label->text();
  else if (auto *box = qobject_cast<const QGroupBox *>(&w)) text = box->title();
  if (text.isEmpty()) text = w.objectName();
  if (!text.isEmpty()) what += " '" + text.toStdString() + "'";
  return what;
}

// Gives position and size as "x,y WxH", so a rectangle at 10,20 that is 30 wide and 40 high reads
// "10,20 30x40".
std::string RectText(const QRect &r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// The part of the window (in its coordinates) that w's ancestors leave
// for it; an invalid rectangle inside a scrolled area's contents.
QRect RoomOf(const QWidget &w) {
  const QWidget *window = w.window();
  QRect room = window->rect();
  for (const QWidget *a = w.parentWidget(); a && a != window; a = a->parentWidget()) {
    // A scroll area's contents are children of its viewport, so meeting a viewport on the way up
    // means w can be scrolled. The null rectangle returned then fails isValid(), which callers
    // take as "no limit".
    const auto *area = qobject_cast<const QAbstractScrollArea *>(a->parentWidget());
    if (area && area->viewport() == a) return {};
    // The ancestor's rectangle is moved into window coordinates before it is intersected. In a
    // 200x100 window, a parent at 10,10 sized 80x50 leaves exactly 10,10 80x50.
    room &= QRect(a->mapTo(window, QPoint(0, 0)), a->size());
  }
  return room;
}

// A widget whose size says nothing by itself: a plain container, an empty
// label.
bool Measured(const QWidget &w) {
  // The exact class name is compared because a qobject_cast to QFrame would also match QLabel and
  // other controls derived from it. A subclass without Q_OBJECT reports its base's name and so
  // counts as plain here.
  const char *name = w.metaObject()->className();
  if (!qstrcmp(name, "QWidget") || !qstrcmp(name, "QFrame") || !qstrcmp(name, "QStackedWidget")) return false;
  // A label with neither text nor picture has nothing to lose, so its size is not judged.
  if (auto *label = qobject_cast<const QLabel *>(&w)) return !label->text().isEmpty() || !label->pixmap().isNull();
  return true;
}

// Checks w against the room its parent passed down, then recurses with that room narrowed to w's
// own rectangle. Coordinates are those of window throughout, so rectangles from different depths
// can be compared directly.
void WalkControls(const QWidget &w, const QWidget &window, QRect room, std::vector<std::string> &found) {
  const QRect at(w.mapTo(&window, QPoint(0, 0)), w.size());
  if (Measured(w)) {
    // Size is tested before position, and also inside scrolled areas: scrolling cannot bring a
    // control without width or height into view.
    if (w.width() <= 0 || w.height() <= 0)
      found.push_back(Describe(w) + " has no room (" + RectText(at) + ")");
    else if (room.isValid() && !room.contains(at))
      found.push_back(Describe(w) + " at " + RectText(at) + " reaches past " + RectText(room));
  }
  const auto *area = qobject_cast<const QAbstractScrollArea *>(&w);
  // Composite controls draw their own parts; what they hold is theirs.
  if (qobject_cast<const QComboBox *>(&w) || qobject_cast<const QAbstractSpinBox *>(&w)) return;
  // children() gives direct children only, which the recursion needs to narrow the room level by
  // level. Hidden children, such as the back pages of a tab widget, and windows of their own, such
  // as dialogs, are passed over.
  for (const QObject *child : w.children()) {
    const auto *c = qobject_cast<const QWidget *>(child);
    if (!c || c->isHidden() || c->isWindow()) continue;
    // An invalid room is passed on as it is, so once a scrolled area has lifted the limit it stays
    // lifted for everything deeper in that branch.
    QRect inner = room.isValid() ? room & at : room;
    // The viewport itself does not scroll, so it is still held to the area's room. The limit falls
    // one level further down, when w is the viewport and its children are walked.
    if (area && c == area->viewport()) {
      WalkControls(*c, window, inner, found);
      // The contents scroll: the user brings them into view.
      continue;
    }
    const auto *parent_area = qobject_cast<const QAbstractScrollArea *>(w.parentWidget());
    if (parent_area && parent_area->viewport() == &w) inner = QRect();
    WalkControls(*c, window, inner, found);
  }
}

// Records a non-fatal failure and returns false, so a helper can report and leave in one return
// statement while the test itself goes on.
bool Fail(const std::string &what) {
  ADD_FAILURE() << what;
  return false;
}

// The pop-ups from the menu bar down to the menu that holds action.
std::vector<QMenu *> MenuPath(QMainWindow &frame, QAction *action) {
  // Depth-first search that keeps in path only the menus leading to the current one: each is
  // pushed on entry and popped when its branch holds no match. It is a std::function because the
  // lambda has to call itself.
  std::function<bool(QMenu *, std::vector<QMenu *> &)> find = [&](QMenu *menu, std::vector<QMenu *> &path) {
    path.push_back(menu);
    for (QAction *a : menu->actions()) {
      // The match is tested before the submenu is entered, so an action that opens a submenu
      // itself yields the path to the menu it stands in.
      if (a == action) return true;
      if (a->menu() && find(a->menu(), path)) return true;
    }
    path.pop_back();
    return false;
  };
  for (QAction *top : frame.menuBar()->actions()) {
    std::vector<QMenu *> path;
    if (top->menu() && find(top->menu(), path)) return path;
  }
  // An empty path means the menu bar does not lead to the action; MenuItem relies on this to pass
  // over it.
  return {};
}

// Several actions may carry the same object name, for instance one that stands only on a toolbar,
// so the first one reachable from the menu bar is taken. On success path holds at least one menu,
// which ChooseItem needs for path.back().
QAction *MenuItem(QMainWindow &frame, uint32_t id, std::vector<QMenu *> &path) {
  for (QAction *a : frame.findChildren<QAction *>(QString("idc%1").arg(id))) {
    path = MenuPath(frame, a);
    if (!path.empty()) return a;
  }
  return nullptr;
}

// Opens the pop-ups of path in turn, as the user's pointer does.
void OpenPath(QMainWindow &frame, const std::vector<QMenu *> &path) {
  QPoint at = frame.mapToGlobal(QPoint(0, 0));
  for (QMenu *menu : path) {
    // popup() returns at once, where exec() would wait for a choice. The events are then run so
    // that the pop-up is up before its width places the next one: after a menu 120 wide, the next
    // opens 120 to the right.
    menu->popup(at);
    QApplication::processEvents();
    at += QPoint(menu->width(), 0);
  }
}

void ClosePath(const std::vector<QMenu *> &path) {
  // Closes the deepest pop-up first, so no submenu outlasts the menu it hangs from.
  for (auto m = path.rbegin(); m != path.rend(); ++m) (*m)->hide();
}

// What holds of command id's item while its pop-up is open (the rules run
// as it opens); the pop-ups close again without running anything.
bool ItemOnOpen(QMainWindow &frame, uint32_t id, const std::function<bool(const QAction &)> &holds) {
  std::vector<QMenu *> path;
  QAction *item = MenuItem(frame, id, path);
  if (!item) return Fail("no menu item for command " + std::to_string(id));
  OpenPath(frame, path);
  // The answer is taken while the pop-ups are still open, since the state set on opening is what
  // the user sees.
  const bool result = holds(*item);
  ClosePath(path);
  return result;
}

} // namespace

void Idle() {
  // A loop of its own that waits: processEvents() alone never waits, so the
  // dispatcher's aboutToBlock (where the frames run their rules) never comes.
  QEventLoop loop;
  // The timer has to be set before exec(), which returns only once quit() is called. One
  // millisecond is enough to make the loop wait once.
  QTimer::singleShot(1, &loop, &QEventLoop::quit);
  loop.exec();
}

namespace {

// ChooseMenuItem's work; a hidden or grey item fails it only when
// must_offer.
bool ChooseItem(QMainWindow &frame, uint32_t id, bool must_offer) {
  std::vector<QMenu *> path;
  QAction *item = MenuItem(frame, id, path);
  if (!item) return Fail("no menu item for command " + std::to_string(id));
  // The pop-ups open before the item's text and state are read, because the rules that run on
  // opening may change both.
  OpenPath(frame, path);
  QMenu *menu = path.back();
  const std::string name = ShownText(item->text()).toStdString();
  if (!item->isVisible() || !item->isEnabled()) {
    ClosePath(path);
    return must_offer ? Fail("menu item '" + name + (item->isVisible() ? "' is grey" : "' is hidden")) : false;
  }
  const QPoint at = menu->actionGeometry(item).center();
  // The menu tracks the item under the pointer, so the move makes this item the current one before
  // the press arrives. The point is in the menu's own coordinates, as actionGeometry() gives it.
  QTest::mouseMove(menu, at);
  // The command runs inside this call, so a dialog it opens with exec() keeps the call from
  // returning until that dialog closes.
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
  // A menu that did not take the click stays open: that is a failure, not
  // a command run some other way.
  if (menu->isVisible()) {
    ClosePath(path);
    return Fail("menu item '" + name + "' did not take the click");
  }
  return true;
}

} // namespace

bool ChooseMenuItem(QMainWindow &frame, uint32_t id) { return ChooseItem(frame, id, true); }

// A hidden or grey item gives a quiet false here, but a command with no menu item at all still
// fails the test.
bool ChooseMenuItemIfOffered(QMainWindow &frame, uint32_t id) { return ChooseItem(frame, id, false); }

bool MenuItemEnabled(QMainWindow &frame, uint32_t id) {
  // A hidden item counts as not enabled, whatever its enabled flag says, since a user cannot
  // choose it. A missing item also gives false, but with a failure recorded by ItemOnOpen.
  return ItemOnOpen(frame, id, [](const QAction &a) { return a.isVisible() && a.isEnabled(); });
}

bool MenuItemChecked(QMainWindow &frame, uint32_t id) {
  return ItemOnOpen(frame, id, [](const QAction &a) { return a.isVisible() && a.isChecked(); });
}

bool MenuItemShown(QMainWindow &frame, uint32_t id) {
  return ItemOnOpen(frame, id, [](const QAction &a) { return a.isVisible(); });
}

bool ClickToolbarButton(QMainWindow &frame, uint32_t id) {
  // Lets the frames run their rules first, so that Press sees the button's current state and not
  // the one from before the last change.
  Idle();
  for (QToolBar *bar : frame.findChildren<QToolBar *>())
    for (QAction *a : bar->actions())
      if (a->objectName() == QString("idc%1").arg(id))
        if (auto *button = qobject_cast<QAbstractButton *>(bar->widgetForAction(a))) return Press(*button);
  return Fail("no toolbar button for command " + std::to_string(id));
}

// Finds the first button whose shown text equals text, so the caller passes the text as the user
// reads it. Returns null without a failure, leaving the report to the caller.
QAbstractButton *FindButton(const QWidget &window, const QString &text) {
  for (QAbstractButton *b : window.findChildren<QAbstractButton *>()) {
    // findChildren() also descends into dialogs owned by the window, hence the comparison of
    // windows. isVisibleTo() asks only about the widgets between button and window, so the window
    // itself need not be on screen.
    if (b->window() != window.window() || !b->isVisibleTo(&window)) continue;
    if (ShownText(b->text()) == text) return b;
  }
  return nullptr;
}

// Clicks only where a user could: the button must be shown, enabled, of some size, whole inside
// its room and uncovered at the click point. True means the click was sent, not that it had an
// effect.
bool Press(QAbstractButton &button) {
  const std::string name = Describe(button);
  if (!button.isVisible()) return Fail(name + " is not shown");
  if (!button.isEnabled()) return Fail(name + " is grey");
  const QWidget *window = button.window();
  const QRect room = RoomOf(button);
  const QRect at(button.mapTo(window, QPoint(0, 0)), button.size());
  if (button.width() <= 0 || button.height() <= 0) return Fail(name + " has no room");
  if (room.isValid() && !room.contains(at))
    return Fail(name + " at " + RectText(at) + " is not whole inside " + RectText(room));
  // What lies under the pointer gets the click: the button, or a control
  // that covers it. A check box or radio button takes it on its indicator.
  QPoint middle = button.rect().center();
  // The middle of a wide check box may lie beyond its label, where a click does nothing: in one
  // 300 wide whose box and label take 80, the middle is at 150. The style knows where the
  // indicator is.
  if (qobject_cast<QCheckBox *>(&button) || qobject_cast<QRadioButton *>(&button)) {
    QStyleOptionButton option;
    option.initFrom(&button);
    const bool check = qobject_cast<QCheckBox *>(&button);
    middle = button.style()
                 ->subElementRect(check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option,
                                  &button)
                 .center();
  }
  QWidget *under = window->childAt(button.mapTo(window, middle));
  // A child of the button under the pointer is accepted as part of it. Null, meaning no child
  // widget at that point, counts as covered too.
  if (under != &button && !button.isAncestorOf(under)) return Fail(name + " is covered");
  // The button is not used after this, as the click may close and delete its window.
  QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, middle);
  return true;
}

bool Press(QWidget &window, const QString &text) {
  QAbstractButton *button = FindButton(window, text);
  if (!button) return Fail("no button '" + text.toStdString() + "' in " + Describe(window));
  return Press(*button);
}

bool PressId(QWidget &window, int id) {
  // Unlike FindButton this does not skip hidden buttons, so a hidden one is reported by Press as
  // "not shown" instead of as missing.
  auto *button = window.findChild<QAbstractButton *>(QString("idc%1").arg(id));
  if (!button) return Fail("no button idc" + std::to_string(id) + " in " + Describe(window));
  return Press(*button);
}

bool IsGrey(const QWidget &window, const QString &text) {
  QAbstractButton *button = FindButton(window, text);
  // The false returned here does not mean the button is enabled; the recorded failure tells the
  // two cases apart.
  if (!button) return Fail("no button '" + text.toStdString() + "' in " + Describe(window));
  return !button->isEnabled();
}

bool ChooseComboItem(QComboBox &combo, int index) {
  const std::string name = Describe(combo);
  if (!combo.isVisible()) return Fail(name + " is not shown");
  if (!combo.isEnabled()) return Fail(name + " is grey");
  if (index < 0 || index >= combo.count()) return Fail(name + " has no item " + std::to_string(index));
  combo.showPopup();
  QAbstractItemView *list = combo.view();
  // The index is built from the combo's own column and root, since a combo box may show one column
  // or branch of a larger model.
  const QModelIndex at = combo.model()->index(index, combo.modelColumn(), combo.rootModelIndex());
  // The user scrolls a long list until the item shows (its rows laid out
  // first: the popup lays them out only when it next paints).
  list->doItemsLayout();
  list->scrollTo(at);
  QRect item = list->visualRect(at);
  // Moves the bar one step at a time until the item's centre is inside the viewport or the bar is
  // at its end. The rectangle is read again after every step, because scrolling moves it.
  for (QScrollBar *bar = list->verticalScrollBar();
       !list->viewport()->rect().contains(item.center()) && bar->value() < bar->maximum();
       item = list->visualRect(at))
    bar->setValue(bar->value() + 1);
  if (!list->viewport()->rect().contains(item.center())) {
    combo.hidePopup();
    return Fail(name + ": item " + std::to_string(index) + " not shown in its list");
  }
  // Emptiness needs its own test: a null QRect has its centre at (0,0), which lies inside the
  // viewport and so passes the check above.
  if (!list->isVisible() || item.isEmpty()) return Fail(name + ": item " + std::to_string(index) + " not shown");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
  // A popup that took the choice closes itself, so one still open means the click went nowhere. It
  // is closed here to keep it from catching later input.
  if (list->isVisible()) {
    combo.hidePopup();
    return Fail(name + ": the list did not take the click");
  }
  // Choosing the item that was already current also succeeds, as only the final index is compared.
  return combo.currentIndex() == index || Fail(name + ": item " + std::to_string(index) + " not chosen");
}

bool ClickTab(QTabWidget &tabs, int index) {
  QTabBar *bar = tabs.tabBar();
  const std::string name = Describe(tabs);
  if (!bar->isVisible()) return Fail(name + ": its tabs are not shown");
  if (index < 0 || index >= bar->count()) return Fail(name + " has no tab " + std::to_string(index));
  if (!bar->isTabEnabled(index) || !bar->isTabVisible(index))
    return Fail(name + ": tab " + std::to_string(index) + " is grey or hidden");
  // True means the click was sent; which page is now current is left to the caller to check.
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
  return true;
}

bool TypeInto(QLineEdit &box, const QString &text) {
  const std::string name = Describe(box);
  if (!box.isVisible()) return Fail(name + " is not shown");
  if (!box.isEnabled() || box.isReadOnly()) return Fail(name + " takes no typing");
  box.window()->activateWindow();
  QApplication::setActiveWindow(box.window());
  // The click gives the box the focus and comes before selectAll(), since a click would drop the
  // selection. The first key then replaces the old text. An empty text sends no key, so the old
  // content stays.
  QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, box.rect().center());
  box.selectAll();
  QTest::keyClicks(&box, text);
  // What the box now holds is not compared with text, as a validator or a length limit may have
  // refused some keys.
  return true;
}

void PressKey(QWidget &widget, int key, Qt::KeyboardModifiers modifiers) {
  // The user types into the window in front: its shortcuts hear the key.
  if (QApplication::activeWindow() != widget.window()) {
    widget.window()->activateWindow();
    QApplication::setActiveWindow(widget.window());
  }
  QTest::keyClick(&widget, Qt::Key(key), modifiers);
}

void Click(QWidget &widget, QPoint point, Qt::KeyboardModifiers modifiers) {
  QTest::mouseClick(&widget, Qt::LeftButton, modifiers, point);
}

// Fills in the option the way the bar would for painting, because its own initStyleOption() is
// protected. Range and position matter as they place the slider: at 50 of 0 to 100 it lies midway.
// The result is in the bar's coordinates.
QRect ScrollBarPart(QScrollBar &bar, QStyle::SubControl part) {
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.orientation = bar.orientation();
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = bar.sliderPosition();
  option.sliderValue = bar.value();
  option.singleStep = bar.singleStep();
  option.pageStep = bar.pageStep();
  option.upsideDown = bar.invertedAppearance();
  if (bar.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
  return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
}

bool CloseByTitleBar(QMdiSubWindow &window) {
  if (!window.isVisible()) return Fail(Describe(window) + " is not shown");
  QStyleOptionTitleBar bar;
  bar.initFrom(&window);
  // A sub window paints its title bar itself, so there is no button widget to press. The style is
  // asked where the close button lies in a strip as wide as the window and as high as a title bar.
  bar.rect = QRect(0, 0, window.width(), window.style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &window));
  bar.titleBarFlags = window.windowFlags();
  bar.titleBarState = int(window.windowState());
  bar.subControls = QStyle::SC_All;
  const QRect close = window.style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarCloseButton, &window);
  if (close.isEmpty()) return Fail(Describe(window) + " has no close button");
  // The sub window notes on pointer moves which title bar button is under the pointer and acts on
  // that one when pressed, so a move without buttons has to come before the click.
  QMouseEvent hover(QEvent::MouseMove, close.center(), window.mapToGlobal(close.center()), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &hover);
  Click(window, close.center());
  return true;
}

bool ClickHeader(QAbstractItemView &list, QHeaderView &header, int section) {
  if (header.isSectionHidden(section)) return Fail("section " + std::to_string(section) + " is hidden");
  const int left = header.sectionViewportPosition(section), width = header.sectionSize(section);
  // Scrolls only when the section is not whole in view. With a viewport 250 wide, a section at 300
  // sets the bar to 300, or to its maximum if that is lower.
  if (header.orientation() == Qt::Horizontal && (left < 0 || left + width > header.viewport()->width())) {
    QScrollBar &bar = *list.horizontalScrollBar();
    bar.setValue(std::min(bar.maximum(), header.sectionPosition(section)));
    QApplication::processEvents();
  }
  // The position is read again because scrolling may have moved the section. One now at 40 and 80
  // wide is clicked at 80.
  const int middle = header.sectionViewportPosition(section) + header.sectionSize(section) / 2;
  Click(*header.viewport(), QPoint(middle, header.viewport()->height() / 2));
  return true;
}

void ContextClick(QWidget &widget, QPoint point) {
  // Through the window system's window, which turns the right press into
  // the context menu request (a click sent to the widget itself would not).
  QWidget &window = *widget.window();
  // The handle is null until the window has been created on the platform. As nothing is returned,
  // the recorded failure is the caller's only sign.
  QWindow *handle = window.windowHandle();
  if (!handle) {
    Fail(Describe(window) + " is not shown");
    return;
  }
  QTest::mouseClick(handle, Qt::RightButton, Qt::NoModifier, widget.mapTo(&window, point));
}

void DoubleClick(QWidget &widget, QPoint point) {
  // A user's double click reaches a widget as an ordinary press and release followed by the
  // double-click event, so the plain click is sent first.
  QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, point);
  QTest::mouseDClick(&widget, Qt::LeftButton, Qt::NoModifier, point);
}

// Sends the right button straight to the widget, for widgets that handle it themselves;
// ContextClick is the way to a context menu request.
void RightClick(QWidget &widget, QPoint point) { QTest::mouseClick(&widget, Qt::RightButton, Qt::NoModifier, point); }

// Turns a point of the scrolled contents into one of the viewport: with the bars at 0 and 450,
// (100,500) becomes (100,50).
QPoint ContentsPoint(const QAbstractScrollArea &area, QPoint at) {
  return at - QPoint(area.horizontalScrollBar()->value(), area.verticalScrollBar()->value());
}

void ClickCell(QTableWidget &table, int row, int column) {
  // visualRect() is in viewport coordinates, so the viewport gets the click. Nothing is scrolled
  // or checked here: the cell must exist and be in view.
  Click(*table.viewport(), table.visualRect(table.model()->index(row, column)).center());
}

void Drag(QWidget &widget, QPoint from, QPoint to) {
  QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, from);
  // A move halfway comes before the one to the end, so the widget sees the drag under way: from
  // (10,10) to (50,30) it passes (30,20).
  QTest::mouseMove(&widget, (from + to) / 2);
  QTest::mouseMove(&widget, to);
  QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, to);
}

std::vector<std::string> OffWindowControls(const QWidget &window) {
  std::vector<std::string> found;
  // A widget inside a window starts with the room its ancestors leave it, so part of a window can
  // be checked alone. In scrolled contents that room is invalid, and only missing size is
  // reported.
  const QRect room = window.isWindow() ? window.rect() : RoomOf(window);
  WalkControls(window, *window.window(), room, found);
  return found;
}

void ExpectWhole(const QWidget &window, const std::string &what) {
  // Pending layout changes are carried out first, or the checks would measure sizes about to
  // change. The findings are non-fatal, so one run lists them all.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  for (const std::string &cut : CutTexts(window)) ADD_FAILURE() << what << ": text cut: " << cut;
  for (const std::string &off : OffWindowControls(window)) ADD_FAILURE() << what << ": control not whole: " << off;
  for (const std::string &touch : TouchingTexts(window)) ADD_FAILURE() << what << ": texts touch: " << touch;
  for (const std::string &cut : CutItemTexts(window)) ADD_FAILURE() << what << ": item cut: " << cut;
  for (const std::string &unreadable : UnreadableTexts(window)) ADD_FAILURE() << what << ": unreadable: " << unreadable;
}

std::filesystem::path ScreensFolder(const std::string &client) {
  // The pictures of another font set than the default lie apart.
  std::filesystem::path folder = std::filesystem::path(kivtest::bin_dir()).parent_path() / "screens";
  // With the default set the pictures go to screens/<client>; with a set named x they go to
  // screens/fonts-x/<client>.
  if (FontSet() != "dejavu") folder /= "fonts-" + FontSet();
  folder /= client;
  std::error_code error;
  // The form with an error code does not throw. If the folder cannot be made, saving the picture
  // into it fails and SaveOpened returns false.
  std::filesystem::create_directories(folder, error);
  return folder;
}

// The window must already have been shown by the program; it is not shown from here, as that would
// hide a window that never opened.
bool SaveOpened(QWidget &window, const std::string &client, const std::string &name) {
  if (!window.isVisible()) return Fail(name + ": not shown by the program");
  ExpectWhole(window, name);
  // The picture is saved even when ExpectWhole found faults, so they can be looked at. A failed
  // save only returns false, so the caller has to check the result.
  return window.grab().save(QString::fromStdString((ScreensFolder(client) / (name + ".png")).string()));
}

} // namespace clienttest
