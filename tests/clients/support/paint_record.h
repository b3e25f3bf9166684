// What a widget paints itself, recorded call by call as its paint event
// draws it: the pictures (the cells texts are drawn on) and the texts, with
// the box, colour and font of each. The record replays into an image with
// every text, with none, or with one alone, so a check can compare a text's
// ink with what lies under it.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace clienttest {

class PaintRecord {
public:
  struct Text {
    QString text;
    QFont font;
    QColor colour;           // the pen it was drawn with
    QRectF box;              // its ascent and descent, in the widget's coordinates
    size_t pictures_before;  // the pictures drawn before it
  };
  // Which texts a replay draws.
  struct Texts {
    static constexpr int kAll = -1, kNone = -2;
    int only = kAll; // an index into texts, or kAll, kNone
  };

  // Of: what w's paint event draws (its children left out), at w's size.
  static PaintRecord Of(const QWidget &w);

  // Replay: the part area of the painting, with the texts chosen, on a
  // transparent image of area's size.
  QImage Replay(const QRect &area, Texts texts) const;

  std::vector<QRectF> pictures; // images and pixmaps, in the widget's coordinates, in the order drawn
  std::vector<Text> texts;      // in the order drawn

  using Step = std::function<void(QPainter &, const QTransform &base, Texts)>;
  std::vector<Step> steps; // every state change and drawing, in order
};

} // namespace clienttest
