// "Flash Utility" (dialog 693): what the current controller's flash holds,
// an image file chosen and checked against the controller, and its flash
// after the question and the WARNING (code 1) with its typed "Yes".
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "clients/host/files/firmware_image.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace host {

struct CClientApp;

inline constexpr const char *kImageMismatch = "Image file doesn't match.";
inline constexpr const char *kNoDescriptor = "Can't read flash descriptor";
inline constexpr const char *kFlashQuestion =
    "Please pay attention to the following:\n(1) This operation may take a long time if the server is very busy.\n(2) "
    "The new image will take effect at the next server boot.\n\nDo you want to continue?";
inline constexpr const char *kFlashFailedText = "Selected image(s) update failed.\nError code = ";
inline constexpr const char *kFlashDoneQuestion =
    "Selected image(s) update completed successfully.\nNew code will be used after next controller reset.\n\n\nDo you "
    "want to flash more code to this controller?";

class CImageFlashDlg : public QDialog {
public:
  // options: multi-image, 256 KB layout, the third (off).
  CImageFlashDlg(QWidget *parent, CClientApp &app, int multi_image = 1, int layout_256k = 1, int third = 0);

  void LoadDescriptorList();
  void OnBrowse();
  void OnStartFlash();

  QTreeWidget *List() const { return list_; }
  QPushButton *StartButton() const { return start_; }
  QLabel *Description() const { return description_; }
  // The result of the last flash (0 success).
  int LastResult() const { return last_result_; }

private:
  int Ask(const std::string &text, bool question);

  CClientApp &app_;
  QTreeWidget *list_ = nullptr;
  QLineEdit *path_ = nullptr, *hidden_ = nullptr;
  QLabel *description_ = nullptr;
  QPushButton *start_ = nullptr;
  int controller_type_code_ = kOldInterfaceTypeCode;
  uint32_t controller_version_ = 0;
  int options_[3] = {1, 1, 0};
  int last_result_ = 0;
};

// The selected image file, kept for the run (one per application): its
// path, its first header and its bytes as Browse read and checked them.
struct SelectedImageFile {
  std::string path;
  ImgFirmwareHeader header;
  std::vector<uint8_t> bytes;
};
SelectedImageFile &TheSelectedImageFile();

// 33010: the dialog with its fixed options, modal.
void RunFlashUtility(CClientApp &app, int multi_image, int layout_256k, int third);

} // namespace host
