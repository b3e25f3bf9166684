// The user's path through a client's windows: a menu item chosen from the
// frame's menu bar, a button pressed by its text with a real mouse click
// on the real widget, a key pressed on the window that has it, a double
// click on a point of a view; and what a user sees of a window the
// program opened, checked whole (no text cut, no control off its window)
// at the size the program gave it.
//
// Each action fails the running test (and returns false or null) when a
// user could not take it: the item or button is missing, grey, hidden, or
// not whole inside its window.
#pragma once

#include <QPoint>
#include <QRect>
#include <QStyle>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class QAbstractButton;
class QAbstractItemView;
class QAbstractScrollArea;
class QComboBox;
class QHeaderView;
class QLineEdit;
class QMainWindow;
class QMdiSubWindow;
class QScrollBar;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace clienttest {

// Idle: the event loop waits once for input, as the program's own loop
// does whenever the user pauses; what runs then (the frame's enabling
// rules of its toolbar and combos) has run.
void Idle();

// ChooseMenuItem: the pop-up of the frame's menu bar that holds command
// id's item opens (the client's enabling rules run as it opens), and a
// click on the item runs the command. False when the item is missing,
// hidden or grey.
bool ChooseMenuItem(QMainWindow &frame, uint32_t id);
// ChooseMenuItemIfOffered: the same where the item may be hidden or grey
// as the pop-up opens (the program may change its mind at any moment, as
// when an event arrives): false then, and no failure.
bool ChooseMenuItemIfOffered(QMainWindow &frame, uint32_t id);
// MenuItemEnabled: whether command id's item is enabled once its pop-up
// opens (the pop-up is closed again without running anything).
bool MenuItemEnabled(QMainWindow &frame, uint32_t id);
// MenuItemChecked: whether command id's item shows its check mark once
// its pop-up opens (closed again without running anything).
bool MenuItemChecked(QMainWindow &frame, uint32_t id);
// MenuItemShown: whether command id's item is in its pop-up once it opens.
bool MenuItemShown(QMainWindow &frame, uint32_t id);
// ClickToolbarButton: a click on command id's toolbar button; false when
// it is missing or grey.
bool ClickToolbarButton(QMainWindow &frame, uint32_t id);

// FindButton: the shown button of window (its own window's controls, not
// those of windows it owns) whose text, without its '&' mnemonic marks,
// is text; null when there is none. With several, the first in creation
// order.
QAbstractButton *FindButton(const QWidget &window, const QString &text);
// Press: a left click on the middle of the button with text in window.
// Fails the test when the button is missing, grey or not whole in its
// window (a user could not press it).
bool Press(QWidget &window, const QString &text);
bool Press(QAbstractButton &button);
// PressId: the same for the button named "idc<id>".
bool PressId(QWidget &window, int id);
// IsGrey: the button with text is shown and disabled (a missing button
// fails the test).
bool IsGrey(const QWidget &window, const QString &text);

// ChooseComboItem: the combo's list opens and a click on its item index
// chooses it. False when the combo is grey or hidden, or the item is not
// there.
bool ChooseComboItem(QComboBox &combo, int index);

// ClickTab: a click on tab index of the tab widget's bar, as a user turns
// to that page (the page that is left may keep it there). False when the
// tab is missing, grey or not shown.
bool ClickTab(QTabWidget &tabs, int index);

// TypeInto: a click into the box, its text selected and text typed over
// it, as the user replaces a box's value; the window is in front. False
// when the box is grey, hidden or read-only.
bool TypeInto(QLineEdit &box, const QString &text);

// PressKey: key (with modifiers) pressed and released on widget, as the
// window system sends it to the widget that has the keyboard.
void PressKey(QWidget &widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Click / DoubleClick: the left button at point of widget (a double
// click is a click, then the double-click press and its release).
void Click(QWidget &widget, QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void DoubleClick(QWidget &widget, QPoint point);
// ScrollBarPart: where a part of bar (its arrows, page areas, slider) lies,
// in the bar's coordinates, as its style draws it.
QRect ScrollBarPart(QScrollBar &bar, QStyle::SubControl part);
// RightClick: the right button pressed and released at point of widget.
void RightClick(QWidget &widget, QPoint point);
// ContextClick: the right button at point of widget as the window system
// delivers it, which also asks the window for its context menu (or help)
// over the control there.
void ContextClick(QWidget &widget, QPoint point);
// CloseByTitleBar: a click on the close button of the title bar of a
// frame's inner window (the pointer moved there first, as the title bar
// learns which button is under it). False when the window is not shown or
// its title bar has no close button.
bool CloseByTitleBar(QMdiSubWindow &window);
// ClickHeader: a click on the middle of section's heading in the list's
// header, the list scrolled sideways first when the heading is out of
// sight (as a user scrolls to it). False when the section is hidden.
bool ClickHeader(QAbstractItemView &list, QHeaderView &header, int section);
// ContentsPoint: where the point at of a scrolled area's contents shows on
// its viewport (the bars' values taken off), for a click on it.
QPoint ContentsPoint(const QAbstractScrollArea &area, QPoint at);
// ClickCell: a click on the middle of a table's cell, as a user picks it.
void ClickCell(QTableWidget &table, int row, int column);
// Drag: the left button pressed at from, the pointer moved to to and the
// button released there (points of widget).
void Drag(QWidget &widget, QPoint from, QPoint to);

// OffWindowControls: one line per shown control under window that a user
// cannot see whole: of no width or height, or reaching past the edge of
// its window or of a widget that holds it (a scrolled area's contents
// excepted: the user scrolls them). "<class> '<text or name>' ...".
std::vector<std::string> OffWindowControls(const QWidget &window);

// SaveOpened: the window as the program opened it (shown, at the size it
// has; never resized here) checked whole (ExpectWhole; each finding fails
// the test) and grabbed into ScreensFolder(client)/<name>.png. False when
// it was not shown or the picture could not be written.
bool SaveOpened(QWidget &window, const std::string &client, const std::string &name);

// ExpectWhole: the checks of every window picture, without the picture,
// also for a window again after the user changed what it shows; what names
// the step in failures: CutTexts (painted cells included), OffWindowControls,
// TouchingTexts, CutItemTexts and UnreadableTexts (text_fit_check.h).
void ExpectWhole(const QWidget &window, const std::string &what);

// ScreensFolder: "<build>/screens/<client>/", or "screens/fonts-<set>/<client>/"
// under a font set other than the default (font_pin.h); made when missing.
std::filesystem::path ScreensFolder(const std::string &client);

} // namespace clienttest
