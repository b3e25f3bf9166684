// rukcl's start-up in this process: the profile and its version stamp, the
// install directory, a start without a data folder, a socket library that
// cannot be loaded, an unwritable profile, and each edition's caption.
#include <QApplication>
#include <cerrno>
#include <filesystem>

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

TEST_F(ShellTest, AnUnwritableProfileIsReportedAndTheStartGoesOn) {
  std::filesystem::create_directories(Profile()); // a folder where the file belongs
  boxes.ExpectBox("Can't initialize Profile for error #" + std::to_string(EISDIR) + " (" +
                      plat::FormatSystemError(EISDIR) + ")",
                  plat::IDOK);
  EXPECT_TRUE(Start());
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_TRUE(app->m_pFrame);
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
