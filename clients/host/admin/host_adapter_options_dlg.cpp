/*
 * Edits a controller's per-target transfer and spin-up options through a model that talks over the
 * dialog's own connection object. The constructor loads the model, and ShowTarget then copies one
 * target into the controls while StoreTarget copies them back. Picking another target stores the
 * shown one first, so edits gather in the model. OK stores the last target, closes the dialog,
 * commits the model and rescans the devices.
 */
#include "clients/host/admin/host_adapter_options_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "clients/host/engine/typed_integer.h"
#include "clients/host/link/last_error_text.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/configuration_commands.h"
#include "clients/host/shell/dialog_help.h"

namespace host {
namespace {

// Our help contexts of dialog 611's controls, after the Cluster Map's
// 0x20F30 and 0x20F31 (launcher/kiv2cl_help.def).
constexpr uint32_t kAdapterHelp[] = {1865, 0x00020F38, 1656, 0x00020F39, 12,   0x00020F39, 66, 0x00020F39,
                                     44,   0x00020F39, 1855, 0x00020F3A, 1852, 0x00020F3B, 1689, 0x00020F3C,
                                     567,  0x00020F3D, 1,    0x00020F3E, 2,    0x00020F3F, 0,  0};
// The rate buttons: id and the rate each stands for.
constexpr struct {
  int id;
  const char *text;
  // The rate's value also serves as the button's id in the group, so a rate finds its button and
  // the checked id converts back to a rate.
  TargetRate rate;
} kRateButtons[] = {{1656, "Asynchronous", TargetRate::kAsynchronous},
                    {12, "5 MHz", TargetRate::k5MHz},
                    {66, "10 MHz", TargetRate::k10MHz},
                    {44, "20 MHz", TargetRate::k20MHz}};

// Returns the widget it names, so creation and naming fit in one expression: id 1865 becomes
// "idc1865".
template <typename W> W *Named(W *widget, int id) {
  widget->setObjectName(QString("idc%1").arg(id));
  return widget;
}

} // namespace

// The model is built on *link_, so link_ has to be initialised before model_.
CHostAdapterOptionsDlg::CHostAdapterOptionsDlg(AdapterFamily family, QWidget *parent, CClientApp &app)
    : QDialog(parent, Qt::Dialog | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint), app_(app),
      link_(std::make_unique<CServerConnection>(app.Link())), model_(*link_, app.m_CurrentController, family) {
  setObjectName("CHostAdapterOptionsDlg");
  setWindowTitle("Controller Options");
  target_ = Named(new QComboBox, 1865);
  // Items are added in order from 0, so an item's index is the target number and is used as such
  // below.
  for (int t = 0; t < kAdapterTargets; ++t) target_->addItem(QString::number(t));
  rates_ = new QButtonGroup(this);
  auto *rate_box = new QGroupBox("Transfer Rate");
  auto *rate_layout = new QVBoxLayout(rate_box);
  for (const auto &b : kRateButtons) {
    auto *button = Named(new QRadioButton(b.text), b.id);
    rates_->addButton(button, int(b.rate));
    rate_layout->addWidget(button);
  }
  wide_ = Named(new QCheckBox("Enable Wide Negotiation"), 1855);
  disconnect_ = Named(new QCheckBox("Enable Disconnect"), 1852);
  spin_ = Named(new QComboBox, 1689);
  for (const char *mode : kSpinUpModes) spin_->addItem(mode);
  delay_ = Named(new QLineEdit, 567);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("idc1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("idc2");

  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel("SCSI ID:"), 0, 0);
  grid->addWidget(target_, 0, 1);
  grid->addWidget(rate_box, 1, 0, 1, 2);
  grid->addWidget(wide_, 2, 0, 1, 2);
  grid->addWidget(disconnect_, 3, 0, 1, 2);
  grid->addWidget(new QLabel("Spin up:"), 4, 0);
  grid->addWidget(spin_, 4, 1);
  grid->addWidget(new QLabel("Spin up delay (seconds):"), 5, 0);
  grid->addWidget(delay_, 5, 1);
  grid->addWidget(buttons, 6, 0, 1, 2);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Choosing the asynchronous rate clears wide negotiation. The clicked signal comes from the
  // user's clicks and not from setChecked, so ShowTarget can show a stored combination unaltered.
  connect(rates_->button(int(TargetRate::kAsynchronous)), &QAbstractButton::clicked, this,
          [this] { wide_->setChecked(false); });
  // The shown target's controls are kept before another target is shown;
  // a delay refused keeps the shown target in the list.
  connect(target_, &QComboBox::activated, this, [this](int t) {
    // The combo has already moved to the new item by now, so a refusal must put it back on shown_.
    // Setting the index in code does not emit activated, so this handler is not entered again.
    if (!StoreTarget()) {
      target_->setCurrentIndex(shown_);
      return;
    }
    ShowTarget(t);
  });
  InstallDialogHelp(this, kAdapterHelp);

  // On failure loaded_ stays false, and the code opening the dialog must check it before running
  // the dialog.
  if (model_.Load() != 0) {
    app_.ShowBox(LastErrorText(*link_), plat::BoxIcon::None);
    return;
  }
  loaded_ = true;
  delay_->setText(QString::number(model_.settings.Delay()));
  const int first = model_.FirstTarget();
  // This does not emit activated either, hence the explicit ShowTarget that follows.
  target_->setCurrentIndex(first);
  ShowTarget(first);
}

CHostAdapterOptionsDlg::~CHostAdapterOptionsDlg() = default;

// Fills the controls from the model and records which target they belong to. The adapter's own id
// gets default options, a blank delay and disabled controls, as it has nothing to edit.
void CHostAdapterOptionsDlg::ShowTarget(int t) {
  if (t < 0 || t >= kAdapterTargets) return;
  shown_ = t;
  const bool own = model_.IsOwnId(t);
  const TargetOptions o = own ? TargetOptions{} : model_.settings.Target(t);
  // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while each
  // button is set to match the rate.
  rates_->setExclusive(false);
  for (QAbstractButton *b : rates_->buttons()) {
    b->setChecked(rates_->id(b) == int(o.rate));
    b->setEnabled(!own);
  }
  rates_->setExclusive(true);
  wide_->setChecked(o.wide);
  disconnect_->setChecked(o.disconnect);
  spin_->setCurrentIndex(o.spin_up);
  // Kept so that StoreTarget can tell a spin-up item the user changed from one merely displayed.
  shown_spin_ = o.spin_up;
  // The delay is one value for the adapter, not one per target. Text already in the field is left
  // alone when moving between targets; it is refilled from the model only after the own id has
  // blanked it.
  if (own) delay_->clear();
  else if (delay_->text().isEmpty()) delay_->setText(QString::number(model_.settings.Delay()));
  for (QWidget *w : {static_cast<QWidget *>(wide_), static_cast<QWidget *>(disconnect_),
                     static_cast<QWidget *>(spin_), static_cast<QWidget *>(delay_)})
    w->setEnabled(!own);
}

TargetOptions CHostAdapterOptionsDlg::ShownOptions() const {
  TargetOptions o;
  o.rate = TargetRate(rates_->checkedId());
  o.wide = wide_->isChecked();
  o.disconnect = disconnect_->isChecked();
  o.spin_up = spin_->currentIndex();
  return o;
}

// Moves the controls into the model and returns false if the shown target must stay. For the last
// argument, a spin-up combo shown at index 1 and still there passes false, while one moved to 0
// passes true.
bool CHostAdapterOptionsDlg::StoreTarget() {
  // The adapter's own id shows no options and keeps what it has.
  if (model_.IsOwnId(shown_)) return true;
  int delay = 0;
  // An empty text means the typed number was accepted and delay now holds it. Otherwise the text
  // is the message to show, and the field is selected for retyping.
  if (const std::string refused = TypedIntegerRefusal(delay_->text().toStdString(), kMinSpinDelay, kMaxSpinDelay, delay);
      !refused.empty()) {
    app_.ShowBox(refused, plat::BoxIcon::Warning);
    delay_->setFocus();
    delay_->selectAll();
    return false;
  }
  // The adapter's spin-up mode changes only with a spin-up item the user
  // chose: the combo shows every spinning target as "Power On Sequential"
  // whatever mode the adapter keeps.
  return model_.StoreTarget(shown_, ShownOptions(), delay, spin_->currentIndex() != shown_spin_);
}

// The target on screen has not been stored yet, since storing otherwise happens only when another
// one is picked.
void CHostAdapterOptionsDlg::accept() {
  // A refused delay keeps the dialog open and sends nothing.
  if (!StoreTarget()) return;
  // The dialog closes before the commit, so a failed commit is reported in a box and cannot be
  // corrected here. The rescan runs only after a successful commit.
  QDialog::accept();
  if (model_.Commit() != 0) {
    app_.ShowBox(LastErrorText(*link_), plat::BoxIcon::None);
    return;
  }
  ScanSysDevsWithWaitCursor(app_);
}

// Without an interaction object nothing happens, not even the message for a type that has no
// options.
void RunHostAdapterOptions(CClientApp &app, int type_code) {
  const AdapterFamily family = AdapterFamilyOf(type_code);
  if (!app.m_Interaction) return;
  if (family == AdapterFamily::kNone) {
    app.ShowBox(NoAdapterOptionsText(type_code), plat::BoxIcon::Information);
    return;
  }
  CHostAdapterOptionsDlg dialog(family, app.m_ControllerViewWnd, app);
  // A failed load was already reported by the constructor, so the dialog is dropped without a
  // second message.
  if (dialog.Loaded()) app.m_Interaction->RunDialog(dialog);
}

} // namespace host
