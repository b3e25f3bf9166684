/*
 * Builds the plain widgets of the option windows and names each one after its numeric id. Scroll
 * bars and number edits report user changes through callbacks; SetBarQuietly and SetNumber change
 * them from code without a callback, so a bar and an edit can follow each other without looping.
 */
#include "clients/san/admin/options_controls.h"

#include <QSignalBlocker>
#include <cstdio>

#include "clients/san/shell/client_app.h"
#include "clients/san/shell/preferences_dlg.h"

namespace san {

QString IdcName(int id) { return QString("idc%1").arg(id); }

QCheckBox *CheckBox(QWidget *parent, int id, const char *text) { return Named(new QCheckBox(text, parent), id); }

QRadioButton *Radio(QWidget *parent, int id, const char *text) {
  auto *r = Named(new QRadioButton(text, parent), id);
  r->setAutoExclusive(false);
  return r;
}

QComboBox *Combo(QWidget *parent, int id, const QStringList &items) {
  auto *c = Named(new QComboBox(parent), id);
  c->addItems(items);
  // Qt selects the first item when items enter an empty combo; -1 shows none until the window
  // picks one.
  c->setCurrentIndex(-1);
  return c;
}

QScrollBar *OptionScrollBar(QWidget *parent, int id, int low, int high, int position, std::function<void(int)> moved) {
  auto *bar = Named(new QScrollBar(Qt::Horizontal, parent), id);
  bar->setRange(low, high);
  bar->setSingleStep(1);
  bar->setPageStep(10);
  bar->setTracking(false); // a dragged thumb counts where it is released
  // Set before the connect below, so the starting position does not call moved.
  bar->setValue(position);
  bar->setMinimumWidth(120);
  QObject::connect(bar, &QScrollBar::valueChanged, bar, [moved](int v) { moved(v); });
  return bar;
}

void SetBarQuietly(QScrollBar *bar, int position) {
  QSignalBlocker block(bar);
  bar->setValue(position);
}

void ShowRangeBox(int low, int high) {
  char text[96];
  std::snprintf(text, sizeof text, kRangeText, low, high);
  App().ShowBox(text, plat::BoxIcon::Warning);
}

common::HelpFunction OptionsHelp() {
  return [](const plat::HelpRequest &r) { return App().DoWinHelp(r); };
}

RangeEdit::RangeEdit(QWidget *parent, int id, int low, int high) : QLineEdit(parent), low_(low), high_(high) {
  setObjectName(IdcName(id));
  setMaximumWidth(60);
  connect(this, &QLineEdit::textChanged, this, &RangeEdit::Changed);
}

void RangeEdit::SetNumber(int value) {
  quiet_ = true;
  setText(QString::number(value));
  quiet_ = false;
}

void RangeEdit::Changed(const QString &text) {
  if (quiet_ || text.isEmpty()) return;
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  // With a range of 0 to 100, " 42 " is trimmed and reaches valid; "abc" leaves ok false and 101
  // is too high, so both get the box.
  if (ok && v >= low_ && v <= high_) {
    if (valid) valid(v);
    return;
  }
  ShowRangeBox(low_, high_);
  if (invalid) invalid();
}

} // namespace san
