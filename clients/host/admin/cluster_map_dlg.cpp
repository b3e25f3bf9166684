/*
 * Shows the members of one controller's cluster, and the buses between them, in a modal dialog.
 * The dialog owns the model and sets it up before the widgets are built, because the list takes
 * its entries from it; the painter holds a reference to that same model. Choosing an entry reloads
 * the model and requests a repaint, and each paint works out the geometry afresh from the members
 * loaded at that moment.
 */
#include "clients/host/admin/cluster_map_dlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "clients/host/shell/bitmaps.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"

namespace host {

namespace {

constexpr int kList = 2547, kPicture = 2548, kClose = 2;
constexpr int kControllerBitmap = 751;
// Control id and help number in turn, closed by a pair of zeros.
constexpr uint32_t kHelpPairs[] = {kList, 0x00020F30, kClose, 0x00020F31, 0, 0};

constexpr QRgb kWhite = 0xFFFFFFFF, kSilver = 0xFFC0C0C0, kBlack = 0xFF000000, kYellow = 0xFFFFFF00;

QRect ToQRect(const ClusterRect &r) { return QRect(r.x, r.y, r.width, r.height); }

} // namespace

CClusterMapPainter::CClusterMapPainter(const ClusterMapModel &model, QWidget *parent)
    : QWidget(parent), model_(model), picture_(HostBitmap(kControllerBitmap)) {
  setObjectName(QString("idc%1").arg(kPicture));
  font_ = QFont("MS Sans Serif");
  // Set in pixels, like the fixed offsets of the layout, so the text does not grow with the
  // screen's resolution while the boxes stay the same.
  font_.setPixelSize(10);
}

QSize CClusterMapPainter::sizeHint() const {
  // Room for four members and a bus under each channel of the first.
  const int step = picture_.width() + 34;
  // With eight buses the lowest one runs at picture height + 170, so a height of + 200 leaves 30
  // pixels below it.
  return QSize(10 + int(kClusterMembers) * step + 10, picture_.height() + 100 + 10 * int(kClusterLinks) + 20);
}

void CClusterMapPainter::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QRect area = rect();
  painter.fillRect(area, QColor::fromRgb(kWhite));
  // A sunken frame: dark above and left, light below and right.
  painter.setPen(QColor::fromRgb(kBlack));
  painter.drawLine(area.topLeft(), area.topRight());
  painter.drawLine(area.topLeft(), area.bottomLeft());
  painter.setPen(QColor::fromRgb(kSilver));
  painter.drawLine(area.bottomLeft(), area.bottomRight());
  painter.drawLine(area.topRight(), area.bottomRight());
  painter.setFont(font_);
  painter.setBackgroundMode(Qt::TransparentMode);
  const QFontMetrics metrics(font_);
  const std::vector<ClusterMemberRecord> &members = model_.Members();
  // The layout is measured with the font set on the painter above; with another font the text
  // bands would no longer fit what is drawn in them.
  const ClusterDrawing drawing =
      LayOutClusterMap(members, picture_.width(), picture_.height(), metrics.height(), metrics.maxWidth());
  for (size_t p = 0; p < drawing.members.size(); ++p) {
    const ClusterMemberShape &shape = drawing.members[p];
    // The layout gives one shape per member in the same order, so p indexes both.
    const ClusterMemberRecord &member = members[p];
    painter.setPen(QColor::fromRgb(kBlack));
    painter.setBrush(QColor::fromRgb(kSilver));
    painter.drawRect(ToQRect(shape.box));
    painter.drawText(ToQRect(shape.server_band), Qt::AlignCenter | Qt::TextSingleLine,
                     QString::fromStdString(model_.ServerName(member.server)));
    painter.drawImage(shape.picture.x, shape.picture.y, picture_);
    // A member found on no server still has the default controller number 0, so its label is left
    // out rather than naming a controller C0.
    if (member.server >= 0)
      painter.drawText(ToQRect(shape.label_band), Qt::AlignCenter | Qt::TextSingleLine,
                       QString("C%1 (%2)").arg(member.controller).arg(QString::fromStdString(member.name)));
    for (size_t k = 0; k < shape.markers.size(); ++k) {
      painter.fillRect(ToQRect(shape.markers[k]), QColor::fromRgb(kYellow));
      painter.drawText(ToQRect(shape.marker_texts[k]), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QString("ch%1").arg(k));
    }
  }
  // Buses are drawn after the last box, so a neighbour's box cannot paint over a line that crosses
  // it.
  for (const ClusterBus &bus : drawing.buses) {
    const QColor colour = QColor::fromRgb(QRgb(0xFF000000 | bus.rgb));
    painter.setPen(QPen(colour, 2, Qt::SolidLine));
    painter.setBrush(colour);
    for (const auto &[from, to] : bus.lines) painter.drawLine(from.x, from.y, to.x, to.y);
    for (const ClusterPoint &dot : bus.dots) painter.drawEllipse(QPoint(dot.x, dot.y), 3, 3);
  }
}

CClusterMapDlg::CClusterMapDlg(CClientApp &app, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint), model_(app) {
  setObjectName("CClusterMapDlg");
  setWindowTitle("Cluster Map");
  model_.SetUp();

  list_ = new QComboBox;
  list_->setObjectName(QString("idc%1").arg(kList));
  for (const ClusterEntry &e : model_.Entries()) list_->addItem(QString::fromStdString(e.text));
  // One entry leaves nothing to choose, so the list is greyed then; with no entries it stays
  // enabled but empty.
  list_->setEnabled(model_.Entries().size() != 1);
  painter_ = new CClusterMapPainter(model_);
  auto *close = new QPushButton("Close");
  close->setObjectName(QString("idc%1").arg(kClose));
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  auto *top = new QHBoxLayout;
  top->addWidget(new QLabel("Cluster Controller List:"));
  top->addWidget(list_, 1);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(close);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(painter_, 1);
  layout->addLayout(bottom);

  if (!model_.Entries().empty()) list_->setCurrentIndex(0);
  // Connected only once the list is filled and set: filling it changes the current index, and an
  // earlier connection would read the first entry's map again after SetUp has loaded it.
  connect(list_, &QComboBox::currentIndexChanged, this, &CClusterMapDlg::OnSelChange);
  InstallDialogHelp(this, kHelpPairs);
}

void CClusterMapDlg::OnSelChange(int position) {
  // Qt reports -1 when the box has no current item.
  if (position < 0 || size_t(position) >= model_.Entries().size()) return;
  // The result can be ignored, because a failed load leaves no members and the repaint then shows
  // just the empty frame.
  model_.Load(model_.Entries()[size_t(position)].controller);
  painter_->update();
}

void RunClusterMap(CClientApp &app) {
  // The constructor already queries the controllers, so those requests are over before the dialog
  // appears.
  CClusterMapDlg dialog(app);
  if (app.m_Interaction) app.m_Interaction->RunDialog(dialog);
  else dialog.exec();
}

} // namespace host
