// The main frame's close as its steps see it: deferrals while the
// listener is in an event, a close asked for by SIGTERM, a second close
// under the launcher, and a listener that does not end.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "clients/host/shell/close_sequence.h"

namespace {

// Stands in for the steps a close sequence calls: each one appends a word to one shared list, with
// its wait in milliseconds or its text where it has one, so a test compares the whole order of a
// close as plain strings. The two fields script the listener, one for refusing the close and one
// for ending in time, and are set before the sequence runs.
struct Recorder {
  std::vector<std::string> steps;
  int listener_busy = 0; // closes the listener still refuses
  bool listener_ends = true;

  // The steps capture this recorder by address, so it must outlive the sequence and stay where it
  // is; the tests declare it first for that reason.
  host::CloseSequence Make() {
    host::CloseSequence::Steps s;
    s.close_listen_socket = [this] {
      steps.push_back("socket");
      // Returns the count before lowering it: with 1 set, the first call gives 1 (busy) and the
      // next gives 0.
      return listener_busy > 0 ? listener_busy-- : 0;
    };
    s.close_bridge = [this] { steps.push_back("bridge"); };
    s.save = [this] { steps.push_back("save"); };
    s.shut_down_links = [this](bool shut_down) { steps.push_back(shut_down ? "links down" : "links up"); };
    s.wait_probes = [this](int ms) {
      steps.push_back("probes " + std::to_string(ms));
      return true;
    };
    s.wait_listener = [this](int ms) {
      steps.push_back("listener " + std::to_string(ms));
      return listener_ends;
    };
    s.abandon_listener = [this] { steps.push_back("abandon"); };
    s.show_box = [this](const std::string &text) { steps.push_back("box " + text); };
    s.repost_close = [this](int ms) { steps.push_back("repost " + std::to_string(ms)); };
    s.delete_probe_results = [this] { steps.push_back("results"); };
    return host::CloseSequence(std::move(s));
  }
};

using Steps = std::vector<std::string>;

} // namespace

TEST(CloseSequenceTest, ABusyListenerPutsTheCloseOffTwentyTimesAtMost) {
  Recorder r;
  r.listener_busy = 100;
  host::CloseSequence close = r.Make();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(close.Run(false, false, false), host::CloseSequence::kDeferred);
  EXPECT_EQ(r.steps[1], "repost 1000");
  r.steps.clear();
  // The 21st try: the listener still answers busy, with 80 left of its 100, yet the close goes
  // through.
  EXPECT_EQ(close.Run(false, false, false), host::CloseSequence::kClosed);
  EXPECT_EQ(r.steps, (Steps{"socket", "save", "links down", "probes 30000", "listener 10000", "links up", "results"}));
  EXPECT_EQ(close.Deferrals(), 0); // counted again from 0
}

TEST(CloseSequenceTest, ASigtermClosePutsNothingOffAndSavesBeforeItsWaits) {
  Recorder r;
  r.listener_busy = 100;
  host::CloseSequence close = r.Make();
  // The first flag adds the bridge step and cuts the listener's wait from 10000 to 1000; the third
  // is the SIGTERM close, which goes on at once despite the busy answer.
  EXPECT_EQ(close.Run(true, false, true), host::CloseSequence::kClosed);
  EXPECT_EQ(r.steps, (Steps{"socket", "bridge", "save", "links down", "probes 30000", "listener 1000", "links up", "results"}));
}

TEST(CloseSequenceTest, ASecondCloseUnderTheLauncherIsIgnored) {
  Recorder r;
  host::CloseSequence close = r.Make();
  EXPECT_EQ(close.Run(true, true, false), host::CloseSequence::kIgnored);
  // The listen socket's step runs even for an ignored close; nothing after it does.
  EXPECT_EQ(r.steps, (Steps{"socket"}));
}

TEST(CloseSequenceTest, AStuckListenerIsToldOfAndLetGo) {
  Recorder r;
  r.listener_ends = false;
  host::CloseSequence plain = r.Make();
  EXPECT_EQ(plain.Run(false, false, false), host::CloseSequence::kClosed);
  EXPECT_EQ(r.steps, (Steps{"socket", "save", "links down", "probes 30000", "listener 10000", "links up",
                            std::string("box ") + host::kNotRespondingText, "abandon", "results"}));
  // Under the launcher, which closes the window itself, no box.
  r.steps.clear();
  // A fresh sequence on the same recorder, whose listener still does not end.
  host::CloseSequence bridged = r.Make();
  EXPECT_EQ(bridged.Run(true, false, false), host::CloseSequence::kClosed);
  EXPECT_EQ(r.steps, (Steps{"socket", "bridge", "save", "links down", "probes 30000", "listener 1000", "links up",
                            "abandon", "results"}));
}

TEST(CloseSequenceTest, ASigtermCloseShowsNoBoxForAStuckListener) {
  // Nobody is there to answer it: the close goes on to its end.
  Recorder r;
  r.listener_ends = false;
  host::CloseSequence close = r.Make();
  EXPECT_EQ(close.Run(false, false, true), host::CloseSequence::kClosed);
  // The listener's wait stays at 10000, since the first flag is false, and the listener is
  // abandoned without a box.
  EXPECT_EQ(r.steps, (Steps{"socket", "save", "links down", "probes 30000", "listener 10000", "links up", "abandon",
                            "results"}));
}
