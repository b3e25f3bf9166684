// Sizes that follow their text (clients/common/shell/text_fit.h), the walk that
// finds cut texts in a window (the screens' check), and the programs' own
// pictures (clients/common/shell/app_pictures.h).
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

#include "clients/common/shell/app_pictures.h"
#include "clients/common/shell/text_fit.h"
#include "tests/clients/support/text_fit_check.h"

namespace {

// Heavier than the plain font the first test takes its starting width from, so the same text needs
// more room.
QFont Heading() {
  QFont font("Sans Serif");
  font.setPixelSize(13);
  font.setWeight(QFont::DemiBold);
  return font;
}

// Pixels that are not transparent.
int Drawn(const QImage &image) {
  // Counts every pixel with an alpha above zero, so half-transparent edges count as drawn.
  int drawn = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) drawn += qAlpha(image.pixel(x, y)) != 0;
  return drawn;
}

TEST(TextFit, LabelsAndColumnsGrowToTheirTextInTheirOwnFont) {
  QWidget window;
  // Twenty average characters of a lighter font are too few for the
  // heading's text: the label grows; a wider minimum stays.
  auto *label = new QLabel("Physical Devices (MB):", &window);
  label->setFont(Heading());
  // Measured in the plain font on purpose: the width passed in does not follow the label's own
  // font.
  const int twenty = 20 * QFontMetrics(QFont("Sans Serif")).averageCharWidth();
  common::PlaceLabel(*label, 4, 5, twenty, 15);
  EXPECT_EQ(label->pos(), QPoint(4, 5));
  EXPECT_EQ(label->height(), 15);
  EXPECT_GE(label->width(), QFontMetrics(Heading()).horizontalAdvance(label->text()));
  common::PlaceLabel(*label, 4, 5, 400, 15);
  EXPECT_EQ(label->width(), 400);
  // The ampersand only marks the shortcut letter and is not drawn, so it must add no width.
  EXPECT_EQ(common::TextWidth(Heading(), "&Logical"), QFontMetrics(Heading()).horizontalAdvance("Logical"));

  auto *list = new QTreeWidget(&window);
  list->setHeaderLabels({"Server", "Logical Drive"});
  // One column wider than its heading and one far narrower: fitting may widen a column but must
  // not shrink it.
  list->setColumnWidth(0, 300);
  list->setColumnWidth(1, 10);
  common::FitColumnsToHeaders(*list);
  EXPECT_EQ(list->columnWidth(0), 300) << "a wide column stays";
  EXPECT_EQ(list->columnWidth(1), list->header()->sectionSizeHint(1));
  common::ShowAllColumns(*list);
  // Strictly more than the two columns together, since the list's frame needs room as well.
  EXPECT_GT(list->minimumWidth(), 300 + list->columnWidth(1));
}

TEST(TextFit, AFontShrinksUntilTheTextFitsItsBox) {
  QFont font("Sans Serif");
  font.setPixelSize(13);
  // Both sides limit the font: the text's width must stay within 36 pixels and the line height
  // within 13.
  const QSize box(36, 13);
  const QFont fitted = common::FontToFit(font, "Linux", box);
  EXPECT_LE(QFontMetrics(fitted).horizontalAdvance("Linux"), box.width());
  EXPECT_LE(QFontMetrics(fitted).height(), box.height());
  EXPECT_LE(fitted.pixelSize(), 13);
  EXPECT_EQ(common::FontToFit(font, "OS", QSize(200, 40)).pixelSize(), 13) << "what fits keeps its size";
  // No size fits this text into 10 pixels, so the search ends at its lower limit and the text
  // stays too wide.
  EXPECT_EQ(common::FontToFit(font, "a name no box of 10 pixels holds", QSize(10, 10)).pixelSize(), 6)
      << "never below six pixels";
}

TEST(TextFit, TheWalkFindsEveryCutTextAndOnlyThose) {
  QWidget window;
  window.resize(400, 400);
  auto *cut_label = new QLabel("Logical Drives (MB):", &window);
  cut_label->setGeometry(0, 0, 40, 20);
  auto *whole_label = new QLabel("OK", &window);
  whole_label->setGeometry(0, 20, 200, 20);
  auto *wrapped = new QLabel("A long explanation that wraps onto further lines", &window);
  wrapped->setWordWrap(true);
  // At 60 pixels wide the text breaks into several lines, and 20 pixels hold too few of them. This
  // one is cut in height, not in width.
  wrapped->setGeometry(0, 40, 60, 20);
  auto *hidden = new QLabel("Hidden and far too long for its room", &window);
  hidden->setGeometry(0, 120, 10, 20);
  // Hidden explicitly, so showing the window later leaves it hidden and the walk must pass over
  // it.
  hidden->hide();
  auto *check = new QCheckBox("Launch once", &window);
  check->setGeometry(0, 140, 30, 20);
  auto *group = new QGroupBox(" Logical Drive(s) with bad data blocks", &window);
  group->setGeometry(0, 160, 50, 40);
  auto *list = new QTreeWidget(&window);
  list->setGeometry(0, 200, 300, 90);
  list->setHeaderLabels({"Server", "Logical Drive", "Controller"});
  list->setColumnWidth(0, 100);
  list->setColumnWidth(1, 20);
  // A closed list and a field that only shows, each too narrow; a field the
  // user types into scrolls its text.
  auto *combo = new QComboBox(&window);
  combo->addItem("RAID 0+1");
  combo->setGeometry(300, 0, 40, 24);
  auto *shown = new QLineEdit("Channel 0 - Target 15", &window);
  shown->setReadOnly(true);
  shown->setGeometry(300, 30, 40, 24);
  auto *typed = new QLineEdit("Channel 0 - Target 15", &window);
  typed->setGeometry(300, 60, 40, 24);
  // A list narrower than its columns: the heading its edge cuts shows cut;
  // one wholly beyond the edge is scrolled to.
  auto *edge = new QTreeWidget(&window);
  // The columns start at 0, 80, 160 and 280. The 200-pixel edge therefore runs through the third
  // heading, while the fourth lies wholly beyond it.
  edge->setGeometry(0, 300, 200, 90);
  edge->setHeaderLabels({"Model", "Channel", "Transfer Width", "Tag Value"});
  for (int column : {0, 1}) edge->setColumnWidth(column, 80);
  edge->setColumnWidth(2, 120);
  window.show();

  const std::vector<std::string> cut = clienttest::CutTexts(window);
  std::string all;
  for (const std::string &line : cut) all += line + "\n";
  // Eight findings: a label, the wrapped text, the check box, the group box, a heading in each of
  // the two lists, the combo box and the read-only field. The exact count is what proves that the
  // whole, hidden, typed and scrolled-to texts are not reported.
  ASSERT_EQ(cut.size(), 8u) << all;
  EXPECT_NE(all.find("QHeaderView 'Transfer Width'"), std::string::npos) << all;
  EXPECT_NE(all.find("'Logical Drives (MB):'"), std::string::npos) << all;
  EXPECT_NE(all.find("'A long explanation that wraps onto further lines' needs a height"), std::string::npos) << all;
  EXPECT_NE(all.find("QCheckBox 'Launch once'"), std::string::npos) << all;
  EXPECT_NE(all.find("QGroupBox"), std::string::npos) << all;
  EXPECT_NE(all.find("QHeaderView 'Logical Drive'"), std::string::npos) << all;
  EXPECT_NE(all.find("QComboBox 'RAID 0+1'"), std::string::npos) << all;
  EXPECT_NE(all.find("QLineEdit 'Channel 0 - Target 15'"), std::string::npos) << all;

  // From here each cut text gets the room it lacks, and the same walk must then find nothing.
  common::PlaceLabel(*cut_label, 0, 0, 40, 20);
  check->resize(check->sizeHint());
  // The title is measured separately, with 20 pixels to spare, so the result does not depend on
  // the size hint covering it.
  group->resize(group->sizeHint().expandedTo(QSize(QFontMetrics(group->font()).horizontalAdvance(group->title()) + 20, 40)));
  common::FitColumnsToHeaders(*list);
  wrapped->resize(60, wrapped->heightForWidth(60));
  combo->resize(combo->sizeHint());
  // A line edit's size hint does not follow its text, hence the doubled width.
  shown->resize(shown->sizeHint().width() * 2, 24);
  common::ShowAllColumns(*edge);
  // ShowAllColumns raises only the minimum width that is read here; the resize gives the list that
  // width explicitly.
  edge->resize(edge->minimumWidth(), edge->height());
  all.clear();
  for (const std::string &line : clienttest::CutTexts(window)) all += line + "\n";
  EXPECT_EQ(all, "");
}

TEST(TextFit, ItemTextsAreCutByTheirColumnOrByAViewportThatCannotScroll) {
  QWidget window;
  window.resize(400, 300);
  auto *table = new QTableWidget(2, 2, &window);
  table->setGeometry(0, 0, 200, 120);
  table->setItem(0, 0, new QTableWidgetItem("Channel 0 - Target 15"));
  table->setItem(1, 1, new QTableWidgetItem("7"));
  table->setColumnWidth(0, 30);
  auto *tree = new QTreeWidget(&window);
  tree->setGeometry(0, 130, 150, 120);
  tree->setHeaderLabels({"Seq", "Message"});
  auto *root = new QTreeWidgetItem(tree, {"Launch Application"});
  new QTreeWidgetItem(root, {"Sense key 6 with a long message"});
  // Without this the child row would not be shown, and its text could not be found cut.
  tree->expandItem(root);
  window.show();
  std::string all;
  for (const std::string &line : clienttest::CutItemTexts(window)) all += line + "\n";
  EXPECT_NE(all.find("cell 'Channel 0 - Target 15'"), std::string::npos) << all;
  EXPECT_NE(all.find("cell 'Launch Application'"), std::string::npos) << all;
  EXPECT_NE(all.find("cell 'Sense key 6 with a long message'"), std::string::npos) << "the open branch's rows";
  // The short cell fits its column, so only texts that really are cut may be listed.
  EXPECT_EQ(all.find("'7'"), std::string::npos) << all;

  // Columns wide enough: a list that scrolls sideways may reach past its
  // viewport; one that cannot may not.
  table->resizeColumnsToContents();
  common::FitColumnsToContents(*tree);
  // Far wider than the 150-pixel tree. That is no finding as long as the user can scroll to the
  // rest.
  tree->setColumnWidth(1, 400);
  all.clear();
  for (const std::string &line : clienttest::CutItemTexts(window)) all += line + "\n";
  EXPECT_EQ(all, "");
  // No width changes here. Only the way to scroll is taken away, which turns the same row into a
  // cut one.
  tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  all.clear();
  for (const std::string &line : clienttest::CutItemTexts(window)) all += line + "\n";
  EXPECT_NE(all.find("cell 'Sense key 6 with a long message'"), std::string::npos) << all;
}

// A client's own painted view: drive cells of 40 x 24 pixels with the
// size at the top right, and a caption on no cell.
class DriveCells : public QWidget {
public:
  std::vector<QString> sizes;
  QString caption;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    QFont font("Sans Serif");
    font.setPixelSize(11);
    p.setFont(font);
    QImage cell(40, 24, QImage::Format_RGB32);
    cell.fill(Qt::gray);
    for (size_t i = 0; i < sizes.size(); ++i) {
      // Cells stand side by side from x = 4, so the second starts at 44, right where the first
      // ends.
      const int x = 4 + int(i) * 40;
      p.drawImage(x, 4, cell);
      // The box ends 3 pixels before the cell's right edge. A text that is too wide grows to the
      // left from there, and without clipping it is painted over the cell's left edge.
      p.drawText(QRect(x, 5, 37, 22), Qt::AlignRight | Qt::AlignTop | Qt::TextDontClip, sizes[i]);
    }
    // Lies below the cells, which end at y = 28, so the view itself is its only limit: 192 pixels
    // of text in a view 200 wide.
    p.drawText(QRect(4, 40, width() - 8, 16), Qt::AlignLeft | Qt::AlignVCenter, caption);
  }
};

TEST(TextFit, PaintedTextsAreMeasuredAgainstTheirCells) {
  QWidget window;
  window.resize(300, 80);
  auto *view = new DriveCells;
  view->setParent(&window);
  view->setGeometry(10, 10, 200, 60);
  // Must match the font set in DriveCells::paintEvent, or the widths worked out below say nothing
  // about the painted texts.
  QFont font("Sans Serif");
  font.setPixelSize(11);
  const QFontMetrics m(font);
  // The widest size that fits a cell's 37 pixels, and one that does not.
  QString fits = "1", wide = "1";
  while (m.horizontalAdvance(fits + "8") <= 36) fits += "8";
  while (m.horizontalAdvance(wide) <= 40) wide += "8";
  // The first text is at most 36 pixels wide and stays inside its 37-pixel box. The second is over
  // 40, wider than the whole cell.
  view->sizes = {fits, wide};
  view->caption = "A caption far too long for the view it is painted in, going on and on";
  window.show();
  std::string all;
  for (const std::string &line : clienttest::CutTexts(window)) all += line + "\n";
  // The quotes matter: the short size is the beginning of the wide one, and a search without the
  // closing quote would match the wide one's finding.
  EXPECT_EQ(all.find("'" + fits.toStdString() + "'"), std::string::npos) << all;
  EXPECT_NE(all.find("DriveCells painted '" + wide.toStdString() + "'"), std::string::npos) << all;
  EXPECT_NE(all.find("beyond its cell"), std::string::npos) << all;
  EXPECT_NE(all.find("painted 'A caption"), std::string::npos) << all;
  EXPECT_NE(all.find("beyond its window"), std::string::npos) << all;

  // Nothing asks for a repaint here, so the second walk has to pick up the new values by itself.
  view->sizes = {fits, fits};
  view->caption = "Disk Arrays";
  all.clear();
  for (const std::string &line : clienttest::CutTexts(window)) all += line + "\n";
  EXPECT_EQ(all, "");
}

// A client's own painted label on a cell picture of its own: a dark
// panel with a light inner line 2 pixels in, the label drawn at the
// cell's top, like an array's label over its picture.
class LabelOnPanel : public QWidget {
public:
  QColor panel{0, 0, 128}, line{Qt::white}, pen{Qt::white};
  int text_top = 1;         // where the label's box starts in the cell
  int line_inset = 2;       // the inner line's distance from the cell's edge
  bool line_after = false;  // the line drawn over the label
  QString text = "A0";

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(192, 192, 192));
    QImage cell(60, 30, QImage::Format_RGB32);
    cell.fill(panel);
    p.drawImage(10, 10, cell);
    QFont font("Sans Serif");
    font.setPixelSize(11);
    p.setFont(font);
    // Leaves the painter's pen in the line's colour, so the label must set its own pen after it.
    auto draw_line = [&] {
      p.setPen(line);
      // drawRect covers one pixel more than the width and height it is given, hence the -1. With
      // an inset of 2 the outline runs from x = 12 to 67 in a cell from 10 to 69, 2 pixels in on
      // either side.
      p.drawRect(10 + line_inset, 10 + line_inset, 60 - 2 * line_inset - 1, 30 - 2 * line_inset - 1);
    };
    // The order decides what survives where both meet: drawn first, the line lies under the ink;
    // drawn last, it covers it.
    if (!line_after) draw_line();
    p.setPen(pen);
    p.drawText(QRect(10, 10 + text_top, 60, 16), Qt::AlignHCenter | Qt::AlignTop, text);
    if (line_after) draw_line();
  }
};

// Moves the label's ink against the inner line row by row and swaps the colours, so that each case
// has one reason to be unreadable, or none.
TEST(TextFit, PaintedTextsAreReadOverWhatLiesUnderTheirInk) {
  struct Case {
    const char *what;
    int text_top, line_inset;
    QColor pen, line;
    bool line_after;
    const char *finding; // "" when readable
  };
  // The label's ink starts a few pixels below its box's top.
  const QFontMetrics m = [] {
    // The same font as LabelOnPanel::paintEvent uses; the offsets below hold for that one only.
    QFont font("Sans Serif");
    font.setPixelSize(11);
    return QFontMetrics(font);
  }();
  // The baseline lies one ascent below the box's top and the letters stand on it, so what their
  // height leaves over is the empty space above them. An ascent of 11 and letters 8 high would
  // give 3.
  const int ink_top = m.ascent() - m.tightBoundingRect("A0").height(); // from the box's top
  // Box offsets that put the ink's first row on cell row 2, where the line runs, or on row 5,
  // clear of it. With an ink_top of 3 they are -1 and 2, so the box may start above the cell while
  // its ink stays inside.
  const int on_line = 2 - ink_top, clear = 5 - ink_top;
  // One row below on_line the ink directly adjoins the line. That is a finding when both are
  // white, because they run together, but not when the line is black against white ink.
  const Case cases[] = {
      {"white on the panel, clear of the line", clear, 2, Qt::white, Qt::white, false, ""},
      {"its top row on a white line", on_line, 2, Qt::white, Qt::white, false, "show nothing"},
      {"a white line one pixel above it", on_line + 1, 2, Qt::white, Qt::white, false, "touches a line"},
      {"a dark line over it, drawn after", on_line, 2, Qt::white, Qt::black, true, "show nothing"},
      {"a dark line one pixel above white ink", on_line + 1, 2, Qt::white, Qt::black, false, ""},
      {"black on the dark panel", clear, 2, Qt::black, Qt::white, false, "contrasts"},
  };
  for (const Case &c : cases) {
    LabelOnPanel view;
    view.resize(80, 50);
    view.text_top = c.text_top;
    view.line_inset = c.line_inset;
    view.pen = c.pen;
    view.line = c.line;
    view.line_after = c.line_after;
    view.show();
    std::string all;
    for (const std::string &line : clienttest::UnreadableTexts(view)) all += line + "\n";
    // An empty finding means the label must be readable, and then the whole report has to be
    // empty, not merely free of one phrase.
    if (*c.finding) EXPECT_NE(all.find(c.finding), std::string::npos) << c.what << ": " << all;
    else EXPECT_EQ(all, "") << c.what;
    // Being hard to read and being cut are separate checks: none of these labels may be reported
    // as cut, whatever the first check found.
    EXPECT_EQ(clienttest::CutTexts(view), std::vector<std::string>{}) << c.what << ": the label lies in its cell";
  }
}

TEST(TextFit, ContrastRatioFollowsTheWcagFormula) {
  QImage image(10, 10, QImage::Format_RGB32);
  image.fill(QColor(192, 192, 192));
  // Text in the very colour of its ground gives 1, the lowest ratio there is.
  EXPECT_DOUBLE_EQ(clienttest::ContrastRatio(image, image.rect(), QColor(192, 192, 192)), 1.0);
  image.setPixelColor(5, 5, Qt::black);
  // One black pixel among a hundred decides the result, so the area is not averaged. Grey 192 has
  // a luminance of about 0.527 and black 0: (0.527 + 0.05) / 0.05 = 11.54.
  EXPECT_NEAR(clienttest::ContrastRatio(image, image.rect(), QColor(192, 192, 192)), 11.54, 0.01);
  // The black pixel at (5, 5) lies outside these 3 x 3 pixels and must not count.
  EXPECT_DOUBLE_EQ(clienttest::ContrastRatio(image, QRect(0, 0, 3, 3), QColor(192, 192, 192)), 1.0);
}

TEST(AppPictures, EachProgramHasItsOwnIconAtEveryInstalledSize) {
  for (int size : common::kInstalledIconSizes) {
    const QImage san = common::ApplicationPicture(common::ProgramPicture::kSan, size);
    const QImage host = common::ApplicationPicture(common::ProgramPicture::kHost, size);
    ASSERT_EQ(san.size(), QSize(size, size));
    // More than half of the area has to be drawn, for example over 128 of the 256 pixels at size
    // 16.
    EXPECT_GT(Drawn(san), size * size / 2) << size;
    EXPECT_NE(san, host) << size;
  }
  const QIcon icon = common::ApplicationIcon(common::ProgramPicture::kHost);
  // The icon must carry one picture for each installed size, so that none has to be scaled from
  // another.
  EXPECT_EQ(icon.availableSizes().size(), std::size(common::kInstalledIconSizes));
}

TEST(AppPictures, ToolbarCommandsAreDrawnAndStandardActionsNameTheirThemeIcon) {
  // Both toolbars' commands: the project's own pictures, no two alike.
  const uint32_t commands[] = {32865, 32982, 33000, 33001, 32821, 32996, 57667};
  // Each picture is compared with all those before it, so every pair among the seven is checked
  // once.
  std::vector<QImage> seen;
  for (uint32_t id : commands) {
    const QImage picture = common::ToolbarPicture(id);
    EXPECT_EQ(picture.size(), QSize(21, 19));
    // The picture has 21 x 19 = 399 pixels; more than 60 drawn ones rule out an empty or nearly
    // empty image.
    EXPECT_GT(Drawn(picture), 60) << id;
    for (const QImage &other : seen) EXPECT_NE(picture, other) << id;
    seen.push_back(picture);
    EXPECT_FALSE(common::ToolbarIcon(id).pixmap(21, 19).isNull()) << id;
  }
  EXPECT_GT(Drawn(common::ToolbarPicture(12345)), 60) << "an unknown command still gets a picture";
  const std::pair<uint32_t, const char *> standard[] = {{32839, "document-open"},  {32840, "document-save"},
                                                         {57607, "document-print"}, {57665, "application-exit"},
                                                         {57667, "help-contents"},  {32982, "view-refresh"}};
  // Compares the characters, not the pointers.
  for (auto [id, name] : standard) EXPECT_STREQ(common::ThemeIconName(id), name) << id;
  // This command has a toolbar picture but no theme name, and the answer is then a null pointer,
  // not an empty string.
  EXPECT_EQ(common::ThemeIconName(32865), nullptr);
}

} // namespace
