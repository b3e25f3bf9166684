// The Enclosure Information sheet of a signed-on user (no administrator
// right) in the edition that reads vital product data: kivserv serves the
// environment report but refuses the enclosure information pages, so the
// report's pages are full and the Vital Product Data page stays empty; the
// refusal is told once.
#include <QTreeWidget>

#include "clients/san/admin/enclosure_pages.h"
#include "clients/san/admin/enclosure_sheet.h"
#include "tests/clients/san_admin_tests/enclosure_frame_fixture.h"

namespace enclosuretest {
namespace {

class EnclosureUser : public EnclosureFrame {
protected:
  void SetUp() override {
    user_ = true;
    AsEdition2();
    EnclosureFrame::SetUp();
  }
};

TEST_F(EnclosureUser, SeesTheReportWithoutVitalProductData) {
  Pick(kEnc106);
  // The first refused page is told once; the scan ends there.
  boxes.ExpectBox("Error returned by the server. Error code : 0xf080.", plat::IDOK);
  const size_t mark = Mark();
  int info_rows = -1, vpd_rows = -1;
  std::vector<std::string> pages;
  boxes.ExpectDialog("EnclosureSheet", [&](QDialog &d) {
    auto &sheet = dynamic_cast<san::EnclosureSheet &>(d);
    QTabWidget &tabs = *sheet.Tabs();
    for (int i = 0; i < tabs.count(); ++i) {
      tabs.setCurrentIndex(i);
      QCoreApplication::processEvents();
      QWidget &page = *tabs.widget(i);
      pages.push_back(page.objectName().toStdString());
      auto *list = page.findChild<QTreeWidget *>(QString("idc%1").arg(san::kEnclosureListId));
      if (page.objectName() == "EnclosureInfoTab") info_rows = list->topLevelItemCount();
      if (page.objectName() == "EnclosureVpdInfoTab") vpd_rows = list->topLevelItemCount();
    }
    d.reject();
    return d.result();
  });
  Run(san::cmd::kEnclosureInformation);
  EXPECT_EQ(pages, (std::vector<std::string>{"EnclosureInfoTab", "EnclosureDetailsTab", "EnclosureVpdInfoTab"}));
  EXPECT_EQ(info_rows, 3);
  EXPECT_EQ(vpd_rows, 0);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
  const std::vector<std::string> sent = Commands(mark);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 216"), 0) << "kivserv refused it before the controller";
}

} // namespace
} // namespace enclosuretest
