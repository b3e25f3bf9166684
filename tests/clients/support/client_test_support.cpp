#include "tests/clients/support/client_test_support.h"

#include "tests/clients/support/text_fit_check.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTableWidget>
#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include "tests/support/process.h"

namespace clienttest {

std::string Hex(unsigned v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

ScriptedBoxes::ScriptedBoxes() {
  on_unexpected = [](const std::string &what) { ADD_FAILURE() << what; };
}

bool SaveScreen(QWidget &widget, const std::string &client, const std::string &class_name, int width,
                int height) {
  const std::filesystem::path folder = std::filesystem::path(kivtest::bin_dir()).parent_path() / "screens" / client;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (width > 0 && height > 0) widget.resize(width, height);
  else widget.adjustSize();
  // Grabbing lays out a hidden widget's nested layouts, so the texts are
  // checked in the geometry the picture shows.
  const QPixmap picture = widget.grab();
  for (const std::string &cut : CutTexts(widget)) ADD_FAILURE() << class_name << ": text cut: " << cut;
  return picture.save(QString::fromStdString((folder / (class_name + ".png")).string()));
}

void ClickAt(QWidget &w, const QPoint &at) {
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, QPointF(at), w.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &event);
  }
}

void DoubleClickAt(QWidget &w, const QPoint &at) {
  // As the window system sends it: a click, then the second press as a
  // double click, then its release.
  ClickAt(w, at);
  for (QEvent::Type type : {QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, QPointF(at), w.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonDblClick ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &event);
  }
}

void Drag(QWidget &w, const QPoint &from, const QPoint &to) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), w.mapToGlobal(QPointF(from)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), w.mapToGlobal(QPointF(to)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &release);
}

void ClickCell(QTableWidget &table, int row, int column) {
  ClickAt(*table.viewport(), table.visualRect(table.model()->index(row, column)).center());
}

void PressKey(QWidget &w, Qt::Key key) {
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent event(type, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &event);
  }
}

} // namespace clienttest
