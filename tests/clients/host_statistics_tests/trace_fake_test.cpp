// The trace requests byte for byte and the fetch of trace pages against
// the scripted fake, for the replies kivserv never sends: pages the ring
// dropped, a header only in the newest page, lengths and page numbers out
// of range, and a timer tick that comes while a box of the last one is open.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "tests/clients/host_link_tests/fake_fixture.h"
#include "tests/clients/host_statistics_tests/trace_pages.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace stattest;
using hostlink::FakeServer;
using proto::get_u16le;
using proto::get_u32le;
using proto::put_u32le;

// Checks the client's trace requests, the error texts after a failed one, and the model's timer
// tick that fetches pages. FakeRing plays the server's ring: a test fills it with Hold and Drop,
// the fake's reply callback passes each request to Answer, and model.Tick() pulls the pages into
// the timeline counts and the history file. The model keeps its place between ticks, so the order
// of ring changes and ticks in a test is part of what it checks. ReentrantBoxes calls Tick from
// inside an open box.
class TraceRequests : public hostlink::FakeLink {};

TEST_F(TraceRequests, FramesByteForByte) {
  // The reply is as long as the request plus the data length the request asks for at offset 24: 84
  // + 4096 bytes for a page, 84 where that field is 0.
  Reply([](const Bytes &r) { return FakeServer::ReplyTo(r, get_u32le(&r[0]) + get_u32le(&r[24])); });
  ASSERT_EQ(c.EnablePerfTrace(5), 0);
  Bytes r = Last();
  ASSERT_EQ(r.size(), 84u);
  EXPECT_EQ(get_u32le(&r[0]), 84u);
  EXPECT_EQ(r[4], 46);
  EXPECT_EQ(get_u32le(&r[16]), 0x6034442Au);
  EXPECT_EQ(get_u16le(&r[20]), 0);
  EXPECT_EQ(r[32 + 17], 5);

  ASSERT_EQ(c.GetPerfTraceData(0x01020304), 0);
  r = Last();
  ASSERT_EQ(r.size(), 84u);
  EXPECT_EQ(get_u32le(&r[16]), 0x6034442Eu);
  EXPECT_EQ(get_u16le(&r[20]), 8);
  EXPECT_EQ(get_u32le(&r[24]), 4096u);
  EXPECT_EQ(get_u32le(&r[44]), 0x01020304u);

  ASSERT_EQ(c.FirstPerfTraceData(), 0);
  r = Last();
  EXPECT_EQ(get_u32le(&r[16]), 0x60344430u);
  EXPECT_EQ(get_u16le(&r[20]), 8);
  EXPECT_EQ(get_u32le(&r[24]), 0u);

  // The three calls take no argument and differ only in their code, so a table of member pointers
  // covers them.
  for (auto [call, code] : std::initializer_list<std::pair<int (host::CServerConnection::*)(), uint32_t>>{
           {&host::CServerConnection::DisablePerfTrace, 0x6034442B},
           {&host::CServerConnection::UnpausePerfTrace, 0x6034442C},
           {&host::CServerConnection::PausePerfTrace, 0x6034442D}}) {
    ASSERT_EQ((c.*call)(), 0);
    EXPECT_EQ(get_u32le(&Last()[16]), code);
    EXPECT_EQ(Last().size(), 84u);
  }

  ASSERT_EQ(c.SetTraceInterval(7), 0);
  r = Last();
  // The interval travels in a shorter frame of its own, with the seconds at offset 36, so the
  // offsets of the 84-byte requests do not apply.
  ASSERT_EQ(r.size(), 48u);
  EXPECT_EQ(get_u32le(&r[0]), 48u);
  EXPECT_EQ(get_u32le(&r[16]), 0x60104432u);
  EXPECT_EQ(get_u32le(&r[36]), 7u);
  EXPECT_TRUE(boxes.Boxes().empty()); // the trace requests never show a box
}

TEST_F(TraceRequests, FailuresAndTheStatisticsBox) {
  struct Case {
    const char *what;
    std::function<Bytes(const Bytes &)> reply;
    std::string text;
  };
  const Case cases[] = {
      {"refused in 16 bytes", [](const Bytes &r) {
         Bytes b = FakeServer::ReplyTo(r, 16);
         // The code is little-endian at offset 12: 0x24, 0xF2 reads as 0xF224, which is 61988 in
         // the text.
         b[12] = 0x24, b[13] = 0xF2;
         return b;
       }, "Performance Statistics can't proceed. Server error code = 61988"},
      {"error byte", [](const Bytes &r) {
         Bytes b = FakeServer::ReplyTo(r, 84);
         b[7] = 5;
         return b;
       }, "Performance Statistics can't proceed. Server error code = 5"},
      {"short", [](const Bytes &r) { return FakeServer::ReplyTo(r, 80); },
       "Performance Statistics can't proceed. Communication failure."},
      {"record status", [](const Bytes &r) {
         Bytes b = FakeServer::ReplyTo(r, 84);
         // The frame itself is good here and the failure sits in the record that starts at offset
         // 32: 0xF23E is 62014. That is why the text speaks of statistics data and not of the
         // server.
         put_u32le(&b[32], 0xF23E);
         return b;
       }, "Error in statistics data. Error code = 62014"},
      // Last: a reply that answers no request ends the connection.
      {"wrong command", [](const Bytes &r) {
         Bytes b = FakeServer::ReplyTo(r, 84);
         b[4] = 0xAF;
         return b;
       }, "Performance Statistics can't proceed. Communication failure."},
  };
  host::StatisticsModel model(c, &boxes);
  for (const Case &k : cases) {
    Reply(k.reply);
    // All five failures return the same -2, so the caller learns the cause only from the text,
    // which the model takes from what the failed call left in the connection. It must be read
    // before the next call.
    EXPECT_EQ(c.PausePerfTrace(), -2) << k.what;
    EXPECT_EQ(model.StatisticsErrorText(), k.text) << k.what;
    if (k.text.starts_with("Error in")) {
      EXPECT_EQ(c.m_TraceStatus, 0xF23Eu);
    }
  }
}

// A scripted trace ring: pages by number, the oldest and newest held.
class FakeRing {
public:
  // Holding a number again replaces its page, which is how a test lets an open page grow. A page
  // may have at most 4096 bytes, the room Answer leaves for it.
  void Hold(uint32_t number, Bytes page) {
    std::lock_guard hold(lock_);
    pages_[number] = std::move(page);
  }
  void Drop(uint32_t below) {
    std::lock_guard hold(lock_);
    // lower_bound keeps the given number itself: Drop(6) on pages 1 to 8 leaves 6, 7 and 8.
    pages_.erase(pages_.begin(), pages_.lower_bound(below));
  }
  // Every page number answers (page 0's bytes) with these fields.
  void AnswerAnyPage(uint32_t length, uint32_t newest) {
    std::lock_guard hold(lock_);
    // A length other than 0 is also the switch for this mode. At least one page must be held by
    // then, because Answer copies the first one without looking whether it exists.
    any_length_ = length;
    any_newest_ = newest;
  }
  int PageRequests() const {
    std::lock_guard hold(lock_);
    return page_requests_;
  }
  Bytes Answer(const Bytes &request) {
    std::lock_guard hold(lock_);
    const uint32_t code = get_u32le(&request[16]);
    // The map is ordered by page number, so its last key is the newest page and its first the
    // oldest.
    const uint32_t newest = pages_.empty() ? 0 : pages_.rbegin()->first;
    if (code == proto::QRCIOC_FIRSTPERFTRACEDATA) {
      Bytes r = FakeServer::ReplyTo(request, 84);
      put_u32le(&r[44], pages_.empty() ? 0 : pages_.begin()->first);
      put_u32le(&r[60], any_length_ ? any_newest_ : newest);
      return r;
    }
    // Reached only after the first-data request has returned, so that request is not counted.
    ++page_requests_;
    Bytes r = FakeServer::ReplyTo(request, 84 + 4096);
    const uint32_t number = get_u32le(&request[44]);
    if (any_length_) {
      const Bytes &page = pages_.begin()->second;
      std::copy(page.begin(), page.end(), r.begin() + 84);
      // The reply still carries 4096 bytes of data; only the length field claims more, such as
      // 9000.
      put_u32le(&r[36], any_length_);
      put_u32le(&r[60], any_newest_);
      return r;
    }
    const auto found = pages_.find(number);
    if (found == pages_.end()) {
      put_u32le(&r[32], 0xF082); // not held; the record says nothing more
      return r;
    }
    std::copy(found->second.begin(), found->second.end(), r.begin() + 84);
    put_u32le(&r[36], uint32_t(found->second.size()));
    put_u32le(&r[60], newest);
    return r;
  }

private:
  mutable std::mutex lock_;
  std::map<uint32_t, Bytes> pages_;
  uint32_t any_length_ = 0, any_newest_ = 0;
  int page_requests_ = 0;
};

class TraceFetch : public hostlink::FakeLink {
protected:
  // The base must be set up before the fake gets its script. The timeline then gets one item,
  // reads on controller 0, channel 0, target 1, the device the pages below count.
  void SetUp() override {
    FakeLink::SetUp();
    fake.Respond([this](const Bytes &r) { return FakeServer::One(ring.Answer(r)); });
    model.UseDataFolder(dir.path());
    ASSERT_EQ(model.OpenHistory(), 0);
    auto &t = model.timeline;
    t.items.push_back(Item(host::kOpReads, true, {host::DeviceSelector::Physical(0, 0, 1)}));
    t.graphKind = host::kGraphLine;
    t.samplePeriod = 100;
    t.Allocate(32);
  }
  uint32_t Counted() const { return model.timeline.items[0]->countA; }

  FakeRing ring;
  kivtest::TempDir dir;
  // Declared after dir, so the model is destroyed first and its history file goes before the
  // folder that holds it.
  host::StatisticsModel model{c, &boxes};
};

// The sum grows by new records alone: 4, then 4 + 6 = 10, then 10 + 1 + 100 = 111. Decoding page 5
// again from its start would count the 4 twice. An open page is decoded at once but reaches the
// history only when it is complete.
TEST_F(TraceFetch, SynchronisesOnTheNewestPageAndDecodesAGrowingPageOnce) {
  ring.Hold(4, Page({At(100), Reads(0, 0, 1, 50)}));
  ring.Hold(5, Page({proto::perf_header(), At(200), Reads(0, 0, 1, 4)}, false));
  EXPECT_FALSE(model.Tick());
  EXPECT_TRUE(model.timeline.flags & host::timeline_flags::kSynchronised);
  EXPECT_EQ(model.currentPage, 5u);
  EXPECT_EQ(Counted(), 4u); // page 4, before the header, is not taken
  ring.Hold(5, Page({proto::perf_header(), At(200), Reads(0, 0, 1, 4), Reads(0, 0, 1, 6)}, false));
  EXPECT_FALSE(model.Tick());
  EXPECT_EQ(Counted(), 10u);
  ring.Hold(5, Page({proto::perf_header(), At(200), Reads(0, 0, 1, 4), Reads(0, 0, 1, 6), Reads(0, 0, 1, 1)}));
  ring.Hold(6, Page({At(300), Reads(0, 0, 1, 100)}, false));
  EXPECT_FALSE(model.Tick());
  EXPECT_EQ(Counted(), 111u);
  EXPECT_EQ(model.history.Size(), 4096u); // page 5, now complete
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(TraceFetch, SkipsPagesTheRingDropped) {
  ring.Hold(1, Page({proto::perf_header(), At(100)}));
  ring.Hold(2, Page({At(200)}));
  ring.Hold(3, Page({At(300)}, false));
  model.Tick();
  EXPECT_EQ(model.history.Size(), 2 * 4096u);
  ring.Hold(3, Page({At(300)}));
  for (uint32_t i = 4; i <= 7; ++i) ring.Hold(i, Page({At(100 * i)}));
  ring.Hold(8, Page({At(800)}, false));
  // The model stopped on page 3 while it was open. Now 3, 4 and 5 are gone, so it has to go on at
  // 6, and the full page 3 never reaches the history.
  ring.Drop(6);
  model.Tick();
  EXPECT_EQ(model.currentPage, 8u);
  ASSERT_EQ(model.history.Size(), 4 * 4096u); // pages 1, 2, 6 and 7
  Bytes third(4096);
  model.history.ReadAt(2 * 4096, third);
  EXPECT_EQ(third, Page({At(600)}));
  EXPECT_FALSE(model.closeRequested);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(TraceFetch, LengthsAndPageNumbersOutOfRangeStayInTheBuffer) {
  ring.Hold(0, Page({proto::perf_header(), At(100), Reads(0, 0, 1, 1)}));
  ring.AnswerAnyPage(9000, 0xFFFFFFFF);
  // Marked as synchronised by hand, so the tick goes on from page 5 and needs no header first.
  model.timeline.flags |= host::timeline_flags::kSynchronised;
  model.currentPage = 5;
  EXPECT_FALSE(model.Tick());
  EXPECT_EQ(ring.PageRequests(), 20); // at most 20 pages a tick
  EXPECT_EQ(model.currentPage, 25u);
  // 81920 is 20 pages of 4096 bytes. With the claimed 9000 bytes a page, 20 pages would come to
  // 180000.
  EXPECT_LE(model.bufferKept, 81920u);
  EXPECT_EQ(model.history.Size(), 20 * 4096u);
  EXPECT_FALSE(model.Tick()); // and on from where it stopped
  EXPECT_EQ(model.currentPage, 45u);
  EXPECT_EQ(model.history.Size(), 40 * 4096u);
  EXPECT_TRUE(boxes.Boxes().empty());
}

// A box that lets the timer fire again before the user answers it.
struct ReentrantBoxes : clienttest::ScriptedBoxes {
  host::StatisticsModel *model = nullptr;
  size_t requestsBefore = 0, requestsAfter = 0;
  hostlink::FakeServer *fake = nullptr;
  // Starts as true so that the final check for false also proves that the inner tick ran.
  bool innerClosed = true;
  int ShowBox(const plat::BoxRequest &request) override {
    requestsBefore = fake->RequestCount();
    innerClosed = model->Tick();
    requestsAfter = fake->RequestCount();
    return ScriptedBoxes::ShowBox(request);
  }
};

TEST_F(TraceFetch, ATickDuringABoxDoesNothing) {
  ReentrantBoxes reentrant;
  reentrant.fake = &fake;
  host::StatisticsModel boxed(c, &reentrant);
  // Set after construction, since the model needs the boxes first and the boxes need the model.
  reentrant.model = &boxed;
  reentrant.ExpectBox("Error in statistics data. Error code = 62015", plat::IDOK);
  // No trace on the server: the first request fails.
  fake.Respond([](const Bytes &r) {
    Bytes b = FakeServer::ReplyTo(r, 84);
    put_u32le(&b[32], 0xF23F);
    return FakeServer::One(b);
  });
  EXPECT_TRUE(boxed.Tick());
  // Equal counts mean that the inner tick sent nothing while the box was open. It returns false,
  // and only the outer tick reports that the window is to close.
  EXPECT_EQ(reentrant.requestsAfter, reentrant.requestsBefore);
  EXPECT_FALSE(reentrant.innerClosed);
  EXPECT_TRUE(boxed.closeRequested);
  EXPECT_TRUE(reentrant.AllExpectedShown());
}

} // namespace
