/*
 * Opens the modal options sheet on a controller with the new interface and falls back to the
 * classic dialog otherwise. The constructor reads the parameter block once, copies it as the
 * reference, gathers the controller's type and capabilities, and only then builds the tabs, since
 * the pages take both blocks and that context. The pages report back through one callback that
 * switches the Apply button. Apply hands both blocks and any SCSI channel settings to
 * ApplyControllerOptions, then ends the sheet.
 */
#include "clients/san/admin/ctrl_opt_sheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "clients/san/admin/ctrl_opt_classic.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/command_rules.h"
#include "clients/san/shell/main_frame.h"

namespace san {
namespace {

// Pairs of control id and help topic, closed by a pair of zeros; 12321 is Apply and 2 is Cancel.
constexpr uint32_t kSheetHelp[] = {12321, 0x21800, 2, 0x21839, 0, 0};

} // namespace

UlmarCtrlOptSheet::UlmarCtrlOptSheet(const std::string &caption, QWidget *parent, int first_page, CClientApp &app)
    : QDialog(parent), app_(app) {
  setObjectName("UlmarCtrlOptSheet");
  setWindowTitle(QString::fromStdString(caption));
  CServerConnection &link = app.Connection();
  edited_ = std::make_unique<ControllerParamBlock>(link);
  reference_ = std::make_unique<ControllerParamBlock>(link);
  read_result_ = edited_->Read();
  // After a failed read no tabs or buttons exist and tabs_ and apply_ stay null, so a caller must
  // check ReadResult() before showing the sheet.
  if (read_result_ != 0) return;
  edited_->changeCount = 0;
  edited_->groupChanged = {};
  // Copied rather than read a second time, so both blocks start out identical and a difference can
  // only come from an edit.
  reference_->block = edited_->block;

  const ControllerDescription &d = TheControllerDescription();
  context_.firmware_number = d.FirmwareNumber;
  context_.capability_word = d.ControllerCapabilityWord;
  // Without a frame the type code and link type stay 0, and the choice of optional tabs below is
  // made for type 0.
  if (app.m_pFrame) {
    context_.type_code = app.m_pFrame->GetCurrentControllerType();
    context_.link_type = app.m_pFrame->GetCurrentControllerLinkType();
  }

  auto *layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  // OK and Help are not offered: Cancel stands where Help would, beside Apply.
  auto *cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("idc2");
  apply_ = new QPushButton("Apply", this);
  apply_->setObjectName("idc12321");
  apply_->setEnabled(false);
  // A QDialog presses an auto-default button on Enter; with this off for both buttons, Enter in a
  // number field neither closes the sheet nor writes.
  cancel->setAutoDefault(false);
  apply_->setAutoDefault(false);
  buttons->addWidget(cancel);
  buttons->addWidget(apply_);
  layout->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, [this] { OnApplyNow(); });

  // The pages share this callback, so apply_ has to exist before the first page is built.
  auto enable = [this](bool on) { apply_->setEnabled(on); };
  ControllerParamBlock &e = *edited_, &r = *reference_;
  tabs_->addTab(new UlmarCtrlOptBasic(e, r, context_, enable), "Basic");
  tabs_->addTab(new UlmarCtrlOptAdvanced(e, r, context_, enable), "Advanced");
  tabs_->addTab(new UlmarCtrlOptExpert(e, r, context_, enable), "Expert");
  const SheetPages pages = PagesForType(context_.type_code);
  if (pages.fibre) tabs_->addTab(new UlmarCtrlOptFibre(e, r, context_, enable), "Fibre");
  if (pages.scsi) {
    scsi_ = new CUlmarCtrlOptScsiParms(link, enable);
    tabs_->addTab(scsi_, "SCSI Parameters");
  }
  if (pages.speeds) tabs_->addTab(new UlmarCtrlOptSpeed(e, r, context_, enable, link), "Speeds");
  // The number of tabs depends on the controller type, so an index past the last one is ignored
  // and the sheet opens on Basic.
  if (first_page >= 0 && first_page < tabs_->count()) tabs_->setCurrentIndex(first_page);
  new common::ContextHelp(this, kSheetHelp, OptionsHelp());
}

UlmarCtrlOptSheet::~UlmarCtrlOptSheet() = default;

void UlmarCtrlOptSheet::OnApplyNow() {
  // scsi_ is null when the type has no SCSI page; default channel settings are passed then.
  ApplyControllerOptions(app_.Connection(), *edited_, *reference_, context_.type_code,
                         scsi_ ? scsi_->Settings() : ChannelSettings{});
  reject(); // every Apply ends the sheet as Cancel would
}

void OnControllerOptions(CClientApp &app) {
  if (app.Connection().m_NewInterface) {
    UlmarCtrlOptSheet sheet("Controller Options", nullptr, 0, app);
    if (sheet.ReadResult() != 0) return;
    app.RunDialog(sheet);
    return;
  }
  RunClassicControllerOptions(app);
}

void InstallControllerOptions(CClientApp &app) {
  RegisterRuled(app, cmd::kControllerOptions, [&app] { OnControllerOptions(app); });
}

} // namespace san
