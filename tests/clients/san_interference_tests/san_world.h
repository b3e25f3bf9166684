// One world of rukcl's interference walks: kivdrvd on the walks' scenario
// of the simulated host (its clock stopped, so only the program's waits
// and the walk move it), kivserv through socat, kivevent forwarding the
// controllers' events to the program's listener, and rukcl as its main()
// builds it with the controller window open on one controller. Boxes and
// dialogs are answered as a user who goes on would answer them; a second
// client signed on to kivserv is the other writer. A world lives for one
// run of a walk, so every run starts from the scenario.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clients/platform/interaction.h"
#include "clients/san/link/client_context.h"
#include "clients/san/link/server_connection.h"
#include "tests/clients/san_wizard_tests/wizard_program.h"
#include "tests/support/controller_holding.h"

namespace evtest {
class ProgramGroup;
}

namespace saninterference {

namespace ki = kivtest::interference;

// A controller of the walks' scenario (interference.json).
struct SimController {
  const char *id;
  uint8_t number; // its place in the controller list
  bool fsi;       // driven through the new command interface
};
const std::vector<SimController> &Controllers();
std::string ScenarioPath();

// The user who answers what the program asks: every question that goes
// on is answered Yes (the reset's busy question as the step says), the
// WARNING dialog gets the step's word, the method dialogs the step's
// choice, the file dialogs the step's file; status windows are closed at
// once. Every box is recorded with whether the program's own thread
// showed it.
class Answers : public plat::Interaction {
public:
  struct Shown {
    plat::BoxRequest box;
    bool ui_thread = true;
  };
  Answers() : ui_(std::this_thread::get_id()) {}

  int ShowBox(const plat::BoxRequest &request) override;
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  std::optional<std::string> ChooseFile(const plat::FileChoice &choice) override;
  int RunDialog(QDialog &dialog) override;

  std::vector<Shown> Boxes() const;
  size_t BoxCount() const;
  std::vector<std::string> Dialogs() const;

  // What the current step answers.
  int busy_retry = plat::IDNO;      // "retry the reset now?"
  std::string word = "YES";         // typed into the WARNING dialog
  std::optional<std::string> file;  // the next file choice (taken by it)
  std::function<void(QDialog &)> method;    // CConfigMethodDlg: presses its button
  std::function<void(QDialog &)> expansion; // CExpansionMethodDlg
  // Called as the WARNING dialog is confirmed with a word that counts as
  // YES, before the program goes on.
  std::function<void()> on_confirm;
  bool confirmed = false;   // set by a confirmed WARNING dialog
  bool edit_warned = false; // the edit's warning that existing drives change was answered Yes

private:
  mutable std::mutex lock_;
  std::vector<Shown> shown_;
  std::vector<std::string> dialogs_;
  std::thread::id ui_;
};

// A client of kivserv of its own, signed on as the administrator: rukcl's
// server link on a context of its own, which writes beside the program
// (the other writer).
class OtherClient {
public:
  OtherClient(uint16_t data_port, const std::string &user, const std::string &password);
  ~OtherClient();
  bool SignedOn() const { return signed_on_; }
  // A logical drive of RAID 0 on the free disk, in a group of its own.
  int AddDrive(uint8_t controller, const ki::Address &disk, uint32_t blocks, int number);
  int DeleteDrive(uint8_t controller, int number);
  // The free disk made a hot spare, in a group of its own.
  int MakeSpare(uint8_t controller, const ki::Address &disk, uint32_t blocks);

private:
  san::ClientContext context_;
  std::unique_ptr<san::CServerConnection> link_;
  bool signed_on_ = false;
};

class World : public wizardtest::WizardProgram {
public:
  World();
  ~World() override;
  void TestBody() override {}

  // The stack, kivevent and the program with the controller window on
  // controller c. False (the test failed with why) when one did not start.
  bool Begin(const SimController &c);
  void End();

  // What the controllers hold now (fails the test when the host does not answer).
  ki::Holding Holding();
  // What the host's devices are (blocks by address).
  std::map<ki::Address, uint32_t> DiskBlocks();
  uint64_t JournalMark();
  std::vector<ki::JournalEntry> JournalSince(uint64_t mark);
  // kivsimctl with args; its exit status.
  int SimCtl(const std::vector<std::string> &args, std::string *out = nullptr) { return server.SimCtl(args, out); }
  // A request of the control socket.
  nlohmann::json Control(const nlohmann::json &request) { return server.Control(request); }
  // Moves the host's clock until no rebuild runs (a failed drive's spare
  // has taken its place), so that nothing moves by itself during a step;
  // true when a rebuild ran to its end.
  bool SettleOperations();
  // The events the program's log viewer shows.
  size_t EventRows() const;
  bool EventShown(uint32_t code, size_t after_rows) const;
  // The second client (signed on at its first use).
  OtherClient &Other();

  san::CClientApp &App() { return *app; }
  using WizardProgram::Frame;
  using WizardProgram::Pump;
  using WizardProgram::PumpFor;
  using WizardProgram::PumpGone;
  const SimController &Current() const { return *current_; }
  std::string DataFolder() const { return data; }
  std::string FileFolder() const { return files_.path(); }

  Answers answers;

private:
  void StartEvents();

  const SimController *current_ = nullptr;
  std::unique_ptr<evtest::ProgramGroup> kivevent_;
  std::unique_ptr<OtherClient> other_;
  kivtest::TempDir files_{"san-walk-files-"};
};

} // namespace saninterference
