/*
 * Draws the programs' icons and the toolbar pictures with QPainter, so no image files are read for
 * them. Application icons are laid out on a 64-unit grid and scaled to the requested size; toolbar
 * pictures are drawn directly in 21 x 19 pixels. ToolbarIcon joins the two sources of a button's
 * icon: the theme name looked up by command id, and the drawn picture as its fallback. Each
 * toolbar drawing function gets a fresh painter and sets its own pens and brushes.
 */
#include "clients/common/shell/app_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace common {
namespace {

constexpr QSize kToolbarSize(21, 19);
constexpr double kDesignSize = 64.0; // the program icon is drawn on a 64-unit grid

struct ThemeName {
  uint32_t command;
  const char *name;
};
// Command ids of both clients' menus (the framework's standard ids where
// they exist) and the freedesktop names of their actions.
constexpr ThemeName kThemeNames[] = {
    {32839, "document-open"},    // Open Configuration...
    {32840, "document-save"},    // Save Configuration...
    {57607, "document-print"},   // Print...
    {57665, "application-exit"}, // Exit
    {57667, "help-contents"},    // Help Contents
    {57670, "help-contents"},    // Help
    {32982, "view-refresh"},     // Scan Devices: the device list read again
};

// Works in 64-unit coordinates, so the caller must scale the painter first; program picks the
// colours and what is drawn under the bays.
void DrawApplication(QPainter &p, ProgramPicture program) {
  const bool san = program == ProgramPicture::kSan;
  p.setRenderHint(QPainter::Antialiasing);
  // The plate.
  QLinearGradient ground(0, 2, 0, 62);
  ground.setColorAt(0, san ? QColor(40, 110, 200) : QColor(30, 150, 100));
  ground.setColorAt(1, san ? QColor(12, 40, 105) : QColor(8, 75, 50));
  p.setPen(QPen(san ? QColor(8, 28, 80) : QColor(5, 55, 35), 1.5));
  p.setBrush(ground);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 11, 11);
  // Three drive bays, each with its activity light.
  for (int bay = 0; bay < 3; ++bay) {
    // Tops fall at 9, 21.5 and 34, so the last bay ends at 44 and leaves the strip from 46 down
    // for the link or card edge.
    const QRectF drive(11, 9 + bay * 12.5, 42, 10);
    p.setPen(QPen(QColor(90, 96, 110), 1));
    p.setBrush(QColor(236, 239, 244));
    p.drawRoundedRect(drive, 2, 2);
    p.setPen(QPen(QColor(150, 156, 170), 1.2));
    p.drawLine(QPointF(drive.left() + 4, drive.center().y()), QPointF(drive.right() - 12, drive.center().y()));
    p.setPen(Qt::NoPen);
    // The lowest bay gets the amber light, the other two green.
    p.setBrush(bay == 2 ? QColor(245, 170, 20) : QColor(40, 200, 70));
    p.drawEllipse(QPointF(drive.right() - 5.5, drive.center().y()), 2.6, 2.6);
  }
  if (san) {
    // A fibre link: two hosts joined to the cage.
    p.setPen(QPen(QColor(255, 255, 255), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(32, 46), QPointF(32, 51));
    p.drawLine(QPointF(16, 51), QPointF(48, 51));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QPointF(16, 53), 4, 4);
    p.drawEllipse(QPointF(48, 53), 4, 4);
  } else {
    // The edge of a controller card with its gold contacts.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 110, 60));
    p.drawRect(QRectF(11, 46, 42, 6));
    p.setBrush(QColor(235, 190, 50));
    // Contacts start every 5 units from 13 to 48; the last ends at 51, inside the card edge that
    // runs from 11 to 53.
    for (int pin = 0; pin < 8; ++pin) p.drawRect(QRectF(13 + pin * 5, 52, 3, 5));
  }
}

QImage Blank() {
  QImage image(kToolbarSize, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it must be cleared before anything is painted over
  // it.
  image.fill(Qt::transparent);
  return image;
}

void Wizard(QPainter &p) {
  p.setPen(QPen(QColor(110, 70, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(4, 16), QPointF(13, 7));
  QPainterPath star;
  for (int i = 0; i < 10; ++i) {
    // Ten points 36 degrees apart, starting straight up since y grows downwards; even ones lie on
    // the 5.6 radius as tips, odd ones on 2.4 as notches. The first is at (15, 0).
    const double angle = -M_PI / 2 + i * M_PI / 5;
    const double r = i % 2 ? 2.4 : 5.6;
    const QPointF point(15 + r * std::cos(angle), 5.6 + r * std::sin(angle));
    if (i == 0) star.moveTo(point);
    else star.lineTo(point);
  }
  star.closeSubpath();
  p.setPen(QPen(QColor(170, 120, 0), 0.8));
  p.setBrush(QColor(255, 210, 40));
  p.drawPath(star);
}

void ScanDevices(QPainter &p) {
  p.setPen(QPen(QColor(70, 76, 90), 1));
  p.setBrush(QColor(220, 224, 232));
  p.drawRoundedRect(QRectF(1.5, 3.5, 13, 6), 1.5, 1.5);
  p.drawRoundedRect(QRectF(1.5, 10.5, 13, 6), 1.5, 1.5);
  p.setPen(QPen(QColor(30, 100, 190), 2));
  // Alpha 200 lets the drives drawn before it show through the lens.
  p.setBrush(QColor(200, 230, 255, 200));
  p.drawEllipse(QPointF(13.5, 9), 4.2, 4.2);
  p.setPen(QPen(QColor(30, 60, 120), 2.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(16.6, 12.2), QPointF(19.5, 16.5));
}

void Information(QPainter &p) {
  p.setPen(QPen(QColor(20, 60, 140), 1));
  p.setBrush(QColor(40, 100, 200));
  p.drawEllipse(QPointF(10.5, 9.5), 8, 8);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(10.5, 5.5), 1.5, 1.5);
  p.drawRoundedRect(QRectF(9.2, 8, 2.6, 7), 1, 1);
}

void ErrorTable(QPainter &p) {
  p.setPen(QPen(QColor(80, 80, 90), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(2.5, 2.5, 16, 14));
  p.setBrush(QColor(190, 200, 215));
  p.drawRect(QRectF(2.5, 2.5, 16, 3.5));
  for (double y : {9.5, 13.0}) p.drawLine(QPointF(2.5, y), QPointF(18.5, y));
  p.drawLine(QPointF(8.5, 2.5), QPointF(8.5, 16.5));
  p.setPen(QPen(QColor(210, 30, 30), 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(11.5, 7.8), QPointF(16, 11.2));
  p.drawLine(QPointF(16, 7.8), QPointF(11.5, 11.2));
}

void SignOn(QPainter &p) {
  p.setPen(QPen(QColor(140, 100, 0), 1.2));
  p.setBrush(QColor(240, 190, 40));
  p.drawEllipse(QPointF(6, 9.5), 4.2, 4.2);
  p.drawRect(QRectF(9.5, 8.4, 10, 2.4));
  p.drawRect(QRectF(15, 10.8, 1.8, 3));
  p.drawRect(QRectF(17.6, 10.8, 1.8, 2.2));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(5.4, 9.5), 1.3, 1.3);
}

void Settings(QPainter &p) {
  QPainterPath gear;
  const QPointF c(10.5, 9.5);
  for (int i = 0; i < 16; ++i) {
    const double angle = i * M_PI / 8;
    // i / 2 pairs the points, so two in a row share a radius: 0 and 1 lie at 8.2, 2 and 3 at 6.0.
    // Sixteen points thus make four teeth.
    const double r = (i / 2) % 2 ? 6.0 : 8.2;
    const QPointF point(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
    if (i == 0) gear.moveTo(point);
    else gear.lineTo(point);
  }
  gear.closeSubpath();
  // The path's default odd-even fill turns this circle, lying inside the outline, into the hole of
  // the gear.
  gear.addEllipse(c, 2.6, 2.6);
  p.setPen(QPen(QColor(60, 64, 72), 1));
  p.setBrush(QColor(150, 156, 168));
  p.drawPath(gear);
}

void Help(QPainter &p) {
  p.setPen(QPen(QColor(20, 100, 130), 1));
  p.setBrush(QColor(30, 150, 190));
  p.drawEllipse(QPointF(10.5, 9.5), 8, 8);
  QPainterPath mark;
  mark.moveTo(7.6, 7.2);
  // Two curves form the hook, bowing up over the top and then back to the disc's centre line at x
  // = 10.5; the dot is drawn separately below.
  mark.cubicTo(7.6, 3.2, 13.6, 3.2, 13.6, 7.0);
  mark.cubicTo(13.6, 9.4, 10.5, 9.4, 10.5, 12.0);
  p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(mark);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(10.5, 15), 1.4, 1.4);
}

void Plate(QPainter &p) {
  p.setPen(QPen(QColor(70, 76, 90), 1));
  p.setBrush(QColor(200, 206, 216));
  p.drawRoundedRect(QRectF(2.5, 2.5, 16, 14), 3, 3);
}

} // namespace

QImage ApplicationPicture(ProgramPicture program, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // kDesignSize is a double, so the division keeps fractions: size 16 scales by 0.25, and pen
  // widths shrink with the shapes.
  p.scale(size / kDesignSize, size / kDesignSize);
  DrawApplication(p, program);
  return image;
}

QIcon ApplicationIcon(ProgramPicture program) {
  QIcon icon;
  // Each size is drawn anew rather than resampled from one picture. QPixmap needs a
  // QGuiApplication, so the icon cannot be made before that exists.
  for (int size : kInstalledIconSizes) icon.addPixmap(QPixmap::fromImage(ApplicationPicture(program, size)));
  return icon;
}

const char *ThemeIconName(uint32_t command_id) {
  for (const ThemeName &t : kThemeNames)
    if (t.command == command_id) return t.name;
  return nullptr;
}

QImage ToolbarPicture(uint32_t command_id) {
  QImage image = Blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  switch (command_id) {
  case 32865: Wizard(p); break;      // configuration wizard
  case 32982: ScanDevices(p); break; // scan devices
  case 33000: Information(p); break; // controller information
  case 33001: ErrorTable(p); break;  // error table
  case 32821: SignOn(p); break;      // sign on
  case 32996: Settings(p); break;    // settings
  case 57667:
  case 57670: Help(p); break;        // help
  default: Plate(p); break;
  }
  return image;
}

// The picture is drawn even for standard actions, because fromTheme must be handed its fallback in
// the call, before it is known whether the theme has the name.
QIcon ToolbarIcon(uint32_t command_id) {
  const QIcon own(QPixmap::fromImage(ToolbarPicture(command_id)));
  const char *name = ThemeIconName(command_id);
  return name ? QIcon::fromTheme(name, own) : own;
}

} // namespace common
