// The Enclosure Information sheet of a controller whose enclosures are
// SAF-TE processors: a click keeps no selection without an SES enclosure
// and Locate stays disabled; an edition other than 2 reads no vital
// product data.
#include <QTreeWidget>

#include "clients/san/admin/enclosure_pages.h"
#include "clients/san/admin/enclosure_sheet.h"
#include "tests/clients/san_admin_tests/enclosure_frame_fixture.h"

namespace enclosuretest {
namespace {

class SafTeEnclosures : public EnclosureFrame {
protected:
  void Edit(nlohmann::json &s) override {
    nlohmann::json &c = s["controllers"][0];
    for (nlohmann::json &e : c["enclosures"]) e["type_bit"] = false;
  }
};

TEST_F(SafTeEnclosures, AClickKeepsNoSelectionAndLocateStaysOff) {
  Pick(kEnc106);
  EXPECT_FALSE(app->m_bEnclosureKind1);
  bool locate_enabled = true;
  int selected = -1, rows = -1;
  std::string first_type;
  const size_t mark = Mark();
  boxes.ExpectDialog("EnclosureSheet", [&](QDialog &d) {
    QCoreApplication::processEvents();
    auto &sheet = dynamic_cast<san::EnclosureSheet &>(d);

    QTreeWidget &list = *sheet.Tabs()->widget(0)->findChild<QTreeWidget *>(QString("idc%1").arg(san::kEnclosureListId));
    rows = list.topLevelItemCount();
    if (rows > 0) {
      first_type = list.topLevelItem(0)->text(1).toStdString();
      list.topLevelItem(0)->setSelected(true);
    }
    selected = int(list.selectedItems().size());
    locate_enabled = sheet.LocateButton()->isEnabled();
    d.reject();
    return d.result();
  });
  Run(san::cmd::kEnclosureInformation);
  EXPECT_FALSE(locate_enabled);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(first_type, "SAF-TE");
  EXPECT_EQ(selected, 0) << "the click's selection is cleared again";
  const std::vector<std::string> sent = Commands(mark);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 216"), 0) << "no vital product data in this edition";
}

} // namespace
} // namespace enclosuretest
