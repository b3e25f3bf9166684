// A client's data folder made to fail the files the program makes next, as
// a full disk or a folder that takes no new file does, and given back
// afterwards. Either works whoever runs the test, the super-user included
// (who writes into a folder whatever its mode says).
#pragma once

#include <csignal>
#include <string>
#include <sys/resource.h>

namespace kivtest::interference {

class DataFolderTrouble {
public:
  enum class Kind {
    // Every file this process writes stops short at a few hundred bytes
    // (RLIMIT_FSIZE, with SIGXFSZ ignored): a file is made and its writing
    // fails, as on a full disk.
    kFull,
    // The folder is moved aside and a plain file put at its path: no file
    // can be made in it, as in a folder the user may not write.
    kNoNewFile,
  };

  DataFolderTrouble() = default;
  DataFolderTrouble(const DataFolderTrouble &) = delete;
  DataFolderTrouble &operator=(const DataFolderTrouble &) = delete;
  ~DataFolderTrouble() { End(); }

  // Starts the trouble on folder; false (nothing changed) when it could
  // not be made or another one is active.
  bool Begin(Kind kind, const std::string &folder);
  // Gives the folder back as it was; does nothing when none is active.
  void End();
  bool Active() const { return full_ || !moved_.empty(); }

private:
  bool full_ = false;
  struct rlimit kept_limit_ {};
  void (*kept_signal_)(int) = SIG_DFL;
  std::string folder_, moved_;
};

} // namespace kivtest::interference
