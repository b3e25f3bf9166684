// The controls the Controller Options windows share: widgets named after
// their control ids, scroll bars that step by 1 and 10 and take the thumb
// where it is released, and number edits that refuse entries outside
// their range with the range box.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <functional>

#include "clients/common/shell/context_help.h"

namespace san {

QString IdcName(int id);
template <class W> W *Named(W *w, int id) {
  w->setObjectName(IdcName(id));
  return w;
}
QCheckBox *CheckBox(QWidget *parent, int id, const char *text);
// Radios stay out of automatic exclusion: the windows decide what is
// checked, also "none".
QRadioButton *Radio(QWidget *parent, int id, const char *text);
QComboBox *Combo(QWidget *parent, int id, const QStringList &items);
// A horizontal scroll bar over low-high at position: line 1, page 10,
// the thumb's position when it is released; moved calls back with the
// new position (clamped by the bar).
QScrollBar *OptionScrollBar(QWidget *parent, int id, int low, int high, int position,
                            std::function<void(int)> moved);
// Puts the bar at position without calling back.
void SetBarQuietly(QScrollBar *bar, int position);
// The range box: "Please enter an integer between %d and %d.".
void ShowRangeBox(int low, int high);
// The application's help routine for ContextHelp.
common::HelpFunction OptionsHelp();

// A number edit over low-high. Each change of its text calls valid with
// the number, or shows the range box and calls invalid; an empty text
// waits for the next keystroke. SetNumber changes the text without either.
class RangeEdit : public QLineEdit {
public:
  RangeEdit(QWidget *parent, int id, int low, int high);
  void SetNumber(int value);
  int Number() const { return text().toInt(); }
  std::function<void(int)> valid;
  std::function<void()> invalid;

private:
  void Changed(const QString &text);
  int low_, high_;
  bool quiet_ = false;
};

} // namespace san
