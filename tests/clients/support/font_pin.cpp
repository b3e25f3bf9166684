/*
 * Points fontconfig at one chosen font set, then checks what it really loaded. The order matters:
 * the set's name comes from the arguments, the environment is set before anything starts
 * fontconfig, and the check runs on the configuration in use. That check scans the set's own files
 * for folders and families and holds fontconfig's font list against them. The chosen name stays in
 * a function-local static for later queries.
 */
#include "tests/clients/support/font_pin.h"

#include <filesystem>
#include <QRegularExpression>
#include <QString>
#include <fontconfig/fontconfig.h>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "tests/support/process.h"

namespace clienttest {
namespace {

std::string &CurrentSet() {
  static std::string set = "dejavu";
  return set;
}

std::filesystem::path FontsFolder() {
  return std::filesystem::path(kivtest::source_dir()) / "tests" / "clients" / "support" / "fonts";
}

std::filesystem::path SetFile(const std::string &set) { return FontsFolder() / (set + ".conf"); }

std::string ReadAll(const std::filesystem::path &file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a file of the project's names, with the files it includes (found
// beside it): the font folders, and the families it prefers.
struct Named {
  std::vector<std::string> folders, families;
};

// Appends to named, so the finds of a file and its includes add up. A file that cannot be read
// yields empty text and adds nothing, and the depth limit also ends includes that loop.
void NamedIn(const std::filesystem::path &file, Named &named, int depth = 0) {
  if (depth > 4) return; // the sets include one shared file; no deeper
  const std::string text = ReadAll(file);
  const QString content = QString::fromStdString(text);
  // Qt's expressions rather than <regex>: libstdc++'s regex does not build
  // warning-free under the sanitizer tree's -O1.
  static const QRegularExpression dir(R"(<dir>\s*([^<\s]+)\s*</dir>)"),
      include(R"(<include[^>]*>\s*([^<\s]+)\s*</include>)"), prefer(R"(<prefer>\s*<family>([^<]+)</family>)");
  for (auto m = dir.globalMatch(content); m.hasNext();) named.folders.push_back(m.next().captured(1).toStdString());
  for (auto m = prefer.globalMatch(content); m.hasNext();) {
    const std::string family = m.next().captured(1).toStdString();
    // Fontconfig resolves these generic names to a real family, so no font file need carry them
    // and the installed-family check must not ask for them.
    if (family != "sans-serif" && family != "serif" && family != "monospace") named.families.push_back(family);
  }
  for (auto m = include.globalMatch(content); m.hasNext();)
    NamedIn(FontsFolder() / m.next().captured(1).toStdString(), named, depth + 1);
}

// Resolves symlinks so that paths from fontconfig and from the sets compare as text.
// weakly_canonical also accepts a path whose end does not exist; on an error the path is used as
// it came.
std::string Canonical(const std::filesystem::path &path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return (error ? path : canonical).string();
}

bool Inside(const std::string &file, const std::string &folder) {
  // The closing slash stops a match on half a name: /fonts/dejavu does not hold
  // /fonts/dejavu-extra/a.ttf. The folder must not be empty, which the scan's pattern ensures by
  // asking for at least one character.
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  return file.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// Compacts argv in place: kept starts at 1 to spare the program name and never overtakes i. When
// the flag is given twice, the last one wins.
std::string FontSetArgument(int &argc, char **argv) {
  static const std::string flag = "--font-set=";
  std::string set = "dejavu";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.compare(0, flag.size(), flag) == 0) set = arg.substr(flag.size());
    else argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  return set;
}

void PinFonts(const std::string &set) {
  CurrentSet() = set;
  setenv("FONTCONFIG_PATH", FontsFolder().c_str(), 1);
  setenv("FONTCONFIG_FILE", SetFile(set).c_str(), 1);
}

std::string FontPinProblem(const std::string &set) {
  const std::string wanted = Canonical(SetFile(set));
  FcConfig *config = FcConfigGetCurrent();
  if (!config) return "fontconfig has no configuration";
  // The set's own file was read: fontconfig falls back to the machine's
  // configuration when it cannot load the one it was given.
  bool loaded = false;
  std::string first;
  int count = 0;
  if (FcStrList *files = FcConfigGetConfigFiles(config)) {
    while (FcChar8 *file = FcStrListNext(files)) {
      const std::string name = Canonical(reinterpret_cast<const char *>(file));
      loaded = loaded || name == wanted;
      if (count++ == 0) first = name;
    }
    FcStrListDone(files);
  }
  if (!loaded)
    return "fontconfig read " + (count ? first + (count > 1 ? " and " + std::to_string(count - 1) + " more" : "") : "nothing") +
           ", not " + wanted;
  Named named;
  NamedIn(wanted, named);
  for (std::string &folder : named.folders) folder = Canonical(folder);
  // A null font list skips the loop and leaves families empty, so a family the set prefers is then
  // reported as missing.
  FcFontSet *fonts = FcConfigGetFonts(config, FcSetSystem);
  std::set<std::string> families;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8 *file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    const std::string path = Canonical(reinterpret_cast<const char *>(file));
    bool inside = false;
    for (const std::string &folder : named.folders) inside = inside || Inside(path, folder);
    if (!inside) return "fontconfig offers " + path + ", which " + wanted + " does not name";
    FcChar8 *family = nullptr;
    // A font can carry several family names, and the set may prefer any one of them.
    for (int k = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &family) == FcResultMatch; ++k)
      families.insert(reinterpret_cast<const char *>(family));
  }
  // A set whose fonts are missing would quietly measure another one.
  for (const std::string &family : named.families)
    if (!families.count(family))
      return wanted + " maps to " + family + ", which is not installed (scripts/packages.d/clients.list)";
  return "";
}

const std::string &FontSet() { return CurrentSet(); }

} // namespace clienttest
