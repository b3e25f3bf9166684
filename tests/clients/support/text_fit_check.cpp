#include "tests/clients/support/text_fit_check.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace clienttest {
namespace {

// The text as drawn: a single '&' marks a mnemonic.
QString Shown(const QString &text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// Trailing spaces draw nothing, and Qt's layout gives them no room.
int WidestLine(const QFontMetrics &m, const QString &text) {
  int widest = 0;
  for (QString line : text.split('\n')) {
    while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
    widest = std::max(widest, m.horizontalAdvance(line));
  }
  return widest;
}

std::string Cut(const QWidget &w, const QString &text, int needs, int has) {
  return std::string(w.metaObject()->className()) + " '" + text.toStdString() + "' needs " + std::to_string(needs) +
         ", has " + std::to_string(has);
}

void CheckLabel(const QLabel &label, std::vector<std::string> &cut) {
  if (label.wordWrap() || label.text().isEmpty()) return;
  QString text = label.text();
  if (Qt::mightBeRichText(text) && label.textFormat() != Qt::PlainText) {
    QTextDocument document;
    document.setHtml(text);
    text = document.toPlainText();
  } else {
    text = Shown(text);
  }
  const int needs = WidestLine(label.fontMetrics(), text);
  const int has = label.contentsRect().width() - 2 * label.margin() - std::max(label.indent(), 0);
  if (needs > has) cut.push_back(Cut(label, text, needs, has));
}

void CheckButton(const QAbstractButton &button, std::vector<std::string> &cut) {
  const QString text = Shown(button.text());
  if (text.isEmpty()) return;
  // A toolbar button that shows its picture only shows no text.
  if (auto *tool = qobject_cast<const QToolButton *>(&button); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
    return;
  // The room the style gives the text: the button's contents less its
  // indicator and icon.
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  option.icon = button.icon();
  option.iconSize = button.iconSize();
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QCheckBox *>(&button)) contents = QStyle::SE_CheckBoxContents;
  else if (qobject_cast<const QRadioButton *>(&button)) contents = QStyle::SE_RadioButtonContents;
  int has = button.style()->subElementRect(contents, &option, &button).width();
  if (!button.icon().isNull() && contents == QStyle::SE_PushButtonContents) has -= button.iconSize().width() + 4;
  const int needs = WidestLine(button.fontMetrics(), text);
  if (needs > has) cut.push_back(Cut(button, text, needs, has));
}

void CheckGroupBox(const QGroupBox &box, std::vector<std::string> &cut) {
  const QString text = Shown(box.title());
  if (text.isEmpty()) return;
  const int needs = box.fontMetrics().horizontalAdvance(text) + (box.isCheckable() ? 20 : 0);
  if (needs > box.width()) cut.push_back(Cut(box, text, needs, box.width()));
}

void CheckHeader(const QHeaderView &header, std::vector<std::string> &cut) {
  if (!header.model()) return;
  for (int section = 0; section < header.count(); ++section) {
    if (header.isSectionHidden(section)) continue;
    const QString text = header.model()->headerData(section, header.orientation()).toString();
    if (text.isEmpty()) continue;
    const int needs = header.sectionSizeHint(section);
    const int has = header.sectionSize(section);
    if (needs > has) cut.push_back(Cut(header, text, needs, has));
  }
}

void Check(const QWidget &w, std::vector<std::string> &cut) {
  if (auto *label = qobject_cast<const QLabel *>(&w)) CheckLabel(*label, cut);
  else if (auto *button = qobject_cast<const QAbstractButton *>(&w)) CheckButton(*button, cut);
  else if (auto *box = qobject_cast<const QGroupBox *>(&w)) CheckGroupBox(*box, cut);
  else if (auto *header = qobject_cast<const QHeaderView *>(&w)) CheckHeader(*header, cut);
}

void Walk(const QWidget &w, std::vector<std::string> &cut) {
  Check(w, cut);
  for (const QObject *child : w.children()) {
    const auto *widget = qobject_cast<const QWidget *>(child);
    // Hidden widgets show nothing; a window of its own is measured alone.
    if (!widget || widget->isHidden() || widget->isWindow()) continue;
    Walk(*widget, cut);
  }
}

double Luminance(QColor c) {
  auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Ratio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

} // namespace

std::vector<std::string> CutTexts(const QWidget &root) {
  std::vector<std::string> cut;
  Walk(root, cut);
  return cut;
}

double ContrastRatio(const QImage &image, const QRect &area, QColor background) {
  const double ground = Luminance(background);
  double best = 1.0;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      best = std::max(best, Ratio(ground, Luminance(image.pixelColor(x, y))));
  return best;
}

} // namespace clienttest
