#include "clients/common/shell/text_fit.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

namespace common {
namespace {

constexpr int kSmallestPixels = 6;

} // namespace

QString ShownText(const QString &text) {
  QString shown;
  shown.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

int TextWidth(const QFont &font, const QString &text, int minimum) {
  return std::max(minimum, QFontMetrics(font).horizontalAdvance(ShownText(text)));
}

void PlaceLabel(QLabel &label, int x, int y, int minimum_width, int height) {
  const QMargins m = label.contentsMargins();
  const int needed = TextWidth(label.font(), label.text()) + 2 * label.margin() + m.left() + m.right();
  label.setGeometry(x, y, std::max(minimum_width, needed), height);
}

void FitColumnsToHeaders(QTreeView &view) {
  QHeaderView *header = view.header();
  for (int column = 0; column < header->count(); ++column) {
    const int needed = header->sectionSizeHint(column);
    if (view.columnWidth(column) < needed) view.setColumnWidth(column, needed);
  }
}

void FitColumnsToContents(QTreeView &view) {
  FitColumnsToHeaders(view);
  for (int column = 0; column < view.header()->count(); ++column) {
    const int needed = static_cast<const QAbstractItemView &>(view).sizeHintForColumn(column);
    if (view.columnWidth(column) < needed) view.setColumnWidth(column, needed);
  }
}

void FitColumnToText(QTreeView &view, int column, const QString &widest) {
  // An item's text stands between the focus frame's margins.
  const int margins = 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
  const int needed = view.fontMetrics().horizontalAdvance(widest) + margins;
  if (view.columnWidth(column) < needed) view.setColumnWidth(column, needed);
}

void ShowAllColumns(QTreeView &view) {
  int width = 2 * view.frameWidth() + view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
  for (int column = 0; column < view.header()->count(); ++column) width += view.columnWidth(column);
  view.setMinimumWidth(width);
}

QFont FontToFit(QFont font, const QString &text, QSize box) {
  if (font.pixelSize() <= 0) font.setPixelSize(QFontInfo(font).pixelSize());
  for (;;) {
    const QFontMetrics m(font);
    if (font.pixelSize() <= kSmallestPixels || (m.horizontalAdvance(text) <= box.width() && m.height() <= box.height()))
      return font;
    font.setPixelSize(font.pixelSize() - 1);
  }
}

void DrawCellLines(QPainter &painter, const QRect &cell, const QString &top, const QString &bottom) {
  const QFont font = painter.font();
  const QSize half(cell.width(), cell.height() / 2);
  painter.setFont(FontToFit(font, top, half));
  painter.drawText(cell, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, top);
  painter.setFont(FontToFit(font, bottom, half));
  painter.drawText(cell, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, bottom);
  painter.setFont(font);
}

} // namespace common
