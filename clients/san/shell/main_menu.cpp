/*
 * Constant data for the main frame's menu bar and keyboard, with no logic: two tables that tie
 * command ids to menu texts and to key names.
 */
#include "clients/san/shell/main_menu.h"

namespace san {

// Each row names its menu by a title spelled as in kMenuTitles, ampersand included, and the rows
// stand grouped in that array's order. The size 33 is part of the type here and in the header, so
// a row added or removed changes both; with too few rows the table would still compile and end in
// blank ones.
const std::array<MenuItemRecord, 33> kMainMenu = {{
    {"&File", 32839, "&Open Configuration...   Ctrl+O"},
    {"&File", 32840, "&Save Configuration...   Ctrl+S"},
    {"&File", 32997, "&Clear Configuration"},
    {"&File", 57665, "&Exit "},
    {"&View", 32851, "&Global Status View..."},
    {"&View", 32874, "&Controller View..."},
    {"&View", 32799, "&Log Information Viewer"},
    {"&View", 32981, "&Initialize Status..."},
    {"&View", 32983, "&Rebuild Status..."},
    {"&View", 32984, "C&onsistency Check Status..."},
    {"&View", 32992, "&Expand Capacity Status..."},
    {"&View", 33024, "Lo&ng Op Status..."},
    {"&Administration", 32821, "&Sign On..."},
    {"&Administration", 32849, "&Define Server Groups..."},
    {"&Administration", 32865, "&Confyra..."},
    {"&Administration", 32993, "&Initialize Logical Drives..."},
    {"&Administration", 33000, "&Controller Information..."},
    {"&Administration", 33014, "Enc&losure Information..."},
    {"&Administration", 32869, "Controller &Options..."},
    {"&Administration", 33016, "&Physical Device Options..."},
    {"&Administration", 32998, "Intelligent &BBU..."},
    {"&Administration", 32982, "Sca&n Devices"},
    {"&Administration", 32996, "Se&ttings..."},
    {"&Administration", 33023, "&Preferences..."},
    {"Ad&vanced Functions", 33010, "&Flash Utility..."},
    {"Ad&vanced Functions", 33013, "Shutdown..."},
    {"Ad&vanced Functions", 33019, "SES Download ..."},
    {"Ad&vanced Functions", 33020, "Enclosure Discovery"},
    {"Ad&vanced Functions", 33022, "Retrieve Debug Dump ..."},
    {"&Window", 57651, "&Tile"},
    {"&Window", 57650, "&Cascade"},
    {"&Help", 57667, "&Contents...          F1"},
    {"&Help", 57664, "About %s ..."},
}};

// The menu texts spell their shortcuts by hand, so a new key for 32839 or 32840 needs its text in
// kMainMenu changed too.
const std::array<AcceleratorRecord, 10> kAccelerators = {{
    {"C", 32999},
    {"Ctrl+C", 32999},
    {"Ctrl+G", 32850},
    {"Ctrl+O", 32839},
    {"Ctrl+R", 33003},
    {"Ctrl+S", 32840},
    {"F1", 57670},
    {"Shift+F1", 57669},
    {"F6", 57680},
    {"Shift+F6", 57681},
}};

} // namespace san
