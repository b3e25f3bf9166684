// CConfyraDetails: the Finish page's "Details..." sheet, the proposal
// shown read-only on a Disk Arrays page of its own over the wizard's edit
// model, with OK and Cancel.
#pragma once

#include <QDialog>
#include <string>

class QTabWidget;

namespace host {

class CRaidPage;
class CRaidSheet;

class CConfyraDetails : public QDialog {
public:
  CConfyraDetails(const std::string &caption, CRaidSheet &sheet);
  CRaidPage *DiskArrays() const { return page_; }

private:
  CRaidPage *page_ = nullptr;
};

} // namespace host
