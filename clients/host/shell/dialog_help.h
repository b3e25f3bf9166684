// Help of the host client's dialogs: F1 and the context menu through the
// application's help routine, with each dialog's pairs of control id and
// help context (launcher/kiv2cl_help.def names their pages).
#pragma once

#include <cstdint>

class QWidget;

namespace host {

// Our help contexts of the Sign On, Define Server Groups and Adding Item
// dialogs, and the selection dialogs' own.
inline constexpr uint32_t kHelpSignOn = 0x000200AA;
inline constexpr uint32_t kHelpServerGroups = 0x00020130;
inline constexpr uint32_t kHelpAddItem = 0x0002023D;
inline constexpr uint32_t kHelpSelectGroupList = 132363, kHelpSelectGroupOk = 132364, kHelpSelectGroupCancel = 132365;
inline constexpr uint32_t kHelpSelectControllerList = 132376, kHelpSelectControllerOk = 132377,
                          kHelpSelectControllerCancel = 132378;

struct CClientApp;

// InstallDialogHelp: dialog answers F1 and the context menu with pairs (a
// zero-ended list of control id and help context) through app's DoWinHelp
// (TheApp()'s when none is given).
void InstallDialogHelp(QWidget *dialog, const uint32_t *pairs);
void InstallDialogHelp(QWidget *dialog, const uint32_t *pairs, CClientApp &app);

} // namespace host
