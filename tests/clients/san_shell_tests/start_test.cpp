// rukcl's start-up in this process: the profile and its version stamp, the
// install directory, a start without a data folder, a socket library that
// cannot be loaded, an unwritable profile, and each edition's caption.
#include <QApplication>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include "clients/common/events/comm_channel.h"
#include "clients/platform/registry.h"
#include "clients/platform/sockets.h"
#include "clients/platform/system_error.h"
#include "tests/clients/san_shell_tests/shell_fixture.h"

using namespace santest;

TEST_F(ShellTest, TheProfileCarriesTheProductVersionAndKeepsItsOtherKeys) {
  Seed("USERNAME=operator\n[PROGRAM_PARAMETER]\nVERSION=0.9\nOTHER=kept\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->settings_context.path, Profile());
  EXPECT_EQ(Setting("PROGRAM_PARAMETER", "VERSION"), KIV_PROJECT_VERSION);
  EXPECT_EQ(Setting("PROGRAM_PARAMETER", "OTHER"), "kept");
  EXPECT_EQ(app->settings.user_name, "operator");
}

TEST_F(ShellTest, TheRegistrysPathMovesTheProfile) {
  const std::string elsewhere = dir.file("install");
  std::filesystem::create_directories(elsewhere);
  ASSERT_EQ(plat::RegistrySetString(data, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\rukcl.exe",
                                    "Path", elsewhere),
            0);
  // Its event listener on a free port, as Seed gives the file it writes.
  SeedFile(elsewhere + "/qeltcl.ini", "");
  ASSERT_TRUE(Start("", "/opt/ruk/qeltcl"));
  EXPECT_EQ(app->settings_context.path, elsewhere + "/qeltcl.ini");
  EXPECT_EQ(plat::GetProfileString(elsewhere + "/qeltcl.ini", "PROGRAM_PARAMETER", "VERSION", ""),
            KIV_PROJECT_VERSION);
  EXPECT_EQ(app->settings.event_log_file, elsewhere + "/qeltcl.log");
}

// The serial alert channel takes its COM devices from the data folder's
// "platform.ini", where mail takes its server, also when the registry
// moves the install directory.
TEST_F(ShellTest, ThePagerReadsPlatformIniOfTheDataFolder) {
  const std::string elsewhere = dir.file("install");
  std::filesystem::create_directories(elsewhere);
  ASSERT_EQ(plat::RegistrySetString(data, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\rukcl.exe",
                                    "Path", elsewhere),
            0);
  kivtest::write_file(data + "/platform.ini", "[SERIAL]\nCOM1=/dev/data-folder-com1\n");
  kivtest::write_file(elsewhere + "/platform.ini", "[SERIAL]\nCOM1=/dev/install-com1\n");
  // The settings file of the install directory, with a group to show.
  kivtest::write_file(elsewhere + "/rukcl.ini", "[APPLICATION]\nEVENT_PORT_ULMAR=" +
                                                   std::to_string(kivtest::free_loopback_port()) +
                                                   "\n[IPSERVERGROUP]\nLab=\n[IPSERVER]\nLab=\n");
  StartUp();
  EXPECT_EQ(common::TheCommChannel().environment.platform.com_devices[0], "/dev/data-folder-com1");
}

TEST_F(ShellTest, WithoutADataFolderNoProfileIsReadOrWritten) {
  san::AppStart start; // no data folder
  app = std::make_unique<san::CClientApp>(context, std::move(start));
  ASSERT_TRUE(app->InitInstance());
  EXPECT_EQ(app->settings_context.path, "");
  EXPECT_EQ(app->HandOverFile(), "");
  ASSERT_TRUE(app->m_pFrame);
  app->m_pFrame->SavePlacement();
  app->SaveSettingsOnClose();
  EXPECT_TRUE(std::filesystem::is_empty(data));
}

TEST_F(ShellTest, ASocketTableWithoutAnEntryEndsTheStart) {
  plat::SocketTable table = plat::BsdSocketTable();
  table.WSACancelBlockingCall = nullptr;
  boxes.ExpectBox("Failed to load WINSOCK library.", plat::IDOK);
  san::AppStart start;
  start.data_folder = data;
  start.sockets = &table;
  app = std::make_unique<san::CClientApp>(context, std::move(start));
  EXPECT_FALSE(app->InitInstance());
  EXPECT_FALSE(app->HandedOver());
  EXPECT_FALSE(app->m_pFrame);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// A folder or a FIFO where the settings file belongs: the box names the
// file and what stands there, nothing waits on the FIFO, and the start
// goes on.
TEST_F(ShellTest, AnUnwritableProfileIsReportedWithItsFileAndTheStartGoesOn) {
  const struct {
    int error;
    std::function<void(const std::string &)> plant;
    const char *cause;
  } cases[] = {
      {EISDIR, [](const std::string &path) { std::filesystem::create_directories(path); }, "a folder, not a file"},
      {EINVAL, [](const std::string &path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "a FIFO, not a regular file"},
  };
  for (const auto &c : cases) {
    Stop();
    std::filesystem::remove_all(Profile());
    c.plant(Profile());
    boxes.ExpectBox(plat::SystemErrorMessage("Can't initialize Profile for error #%d (%s)", c.error) + "\n" +
                        Profile() + ": " + c.cause + ".",
                    plat::IDOK);
    EXPECT_TRUE(Start()) << c.cause;
    EXPECT_TRUE(boxes.AllExpectedShown()) << c.cause;
    EXPECT_TRUE(app->m_pFrame) << c.cause;
  }
}

TEST_F(ShellTest, EachEditionCaptionsTheFrameWithItsTitle) {
  for (const san::BrandRecord &row : san::kBrandRecords) {
    Seed("");
    ASSERT_TRUE(Start("", dir.file(row.exeBaseName)));
    EXPECT_EQ(Frame().windowTitle().toStdString(), row.productTitle);
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), row.productTitle);
    EXPECT_EQ(app->Context().alert_prefix, row.alertPrefix);
    EXPECT_EQ(app->settings_context.path, data + "/" + row.exeBaseName + ".ini");
    Stop();
  }
}
