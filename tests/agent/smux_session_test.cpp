// The agent's SMUX connection against a scripted master: what a real master
// sends, and what it never does (split and coalesced PDUs, unexpected PDUs,
// refused registrations, malformed input, oversized answers).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

#include "agent/smux_agent.h"
#include "tests/agent/fixture_source.h"
#include "tests/agent/scripted_master.h"
#include "tests/support/process.h"

using namespace agent;
using namespace agent_test;

namespace {

using agent_fixture::column;
using agent_fixture::kEnterprise;
// The enterprise subtree. The agent names itself with it in the SimpleOpen and the coldStart trap,
// and registers and deregisters the same subtree.
const Oid kIdentity = {1, 3, 6, 1, 4, 1, kEnterprise};

// The agent's main loop on a thread of the test, connected to a scripted
// master, with a short idle time so reconnections come quickly.
class InProcessAgent {
public:
  // Sets everything up before the thread starts: the object definitions are loaded and the pipe
  // exists before SmuxAgent and its loop use them. If mib_init fails, no thread is started,
  // init_status keeps the failure and stop() returns -1.
  explicit InProcessAgent(uint16_t master_port, std::chrono::milliseconds idle = 200ms) {
    settings_.master_port = master_port;
    if (tree_.readobjects(KIV_AGENT_DEFINITIONS) != 0) throw std::runtime_error(tree_.error());
    if (::pipe(stop_pipe_) != 0) throw std::runtime_error("pipe");
    agent_ = std::make_unique<SmuxAgent>(settings_, kEnterprise, tree_, services, idle);
    init_status = agent_->mib_init();
    // The status is stored once run has returned, so -1 in status_ means the loop has not ended or
    // was never started.
    if (init_status == 0) thread_ = std::thread([this] { status_ = agent_->run(stop_pipe_[0]); });
  }
  // The loop is joined before the pipe is closed, because run works with its read end until it
  // returns.
  ~InProcessAgent() {
    stop();
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
  }
  // Signals the stop, waits for the loop; its exit status.
  int stop() {
    // A thread that was joined already is skipped, so a test can call stop() and the destructor
    // can call it again.
    if (thread_.joinable()) {
      [[maybe_unused]] ssize_t n = ::write(stop_pipe_[1], "x", 1);
      thread_.join();
    }
    return status_;
  }
  // Waits for the loop to end by itself.
  int finished(std::chrono::milliseconds timeout) {
    // Polls every 10 ms. At the timeout it returns -1 and leaves the thread running; the
    // destructor then stops it.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (status_ == -1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    // The status is the last thing the thread stores, so this join hardly waits.
    if (status_ != -1 && thread_.joinable()) thread_.join();
    return status_;
  }
  // Called from the test's thread while the loop runs on its own.
  TrapSender &traps() { return agent_->traps(); }

  // Declared before agent_, as tree_ and settings_ are, so it is destroyed after the agent that
  // was built on it. Tests read its poll_traps and poll_stops to see when polling starts and
  // stops.
  agent_fixture::FixtureServices services;
  int init_status = -1;

private:
  AgentSettings settings_;
  ObjectTree tree_;
  std::unique_ptr<SmuxAgent> agent_;
  int stop_pipe_[2] = {-1, -1};
  std::thread thread_;
  // Atomic because the loop's thread writes it while finished() reads it from the test's thread.
  std::atomic<int> status_{-1};
};

class SessionTest : public testing::Test {
protected:
  // Brings the connection to the state most tests start from. The next PDU they read is an answer,
  // so the handshake has to include the coldStart trap. A failed ASSERT here leaves this helper,
  // not the calling test.
  void registered() {
    std::string why;
    ASSERT_TRUE(master_.register_agent(0, &why)) << why;
  }
  // Sends a GetRequest for one name and reads the answer.
  std::optional<AgentPdu> get(const Oid &name, int32_t id = 9) {
    if (!master_.send(request_pdu(kSnmpGetRequest, id, {name}))) return std::nullopt;
    return master_.read();
  }
  // Shows that the current connection still serves requests; it does not reconnect, so after a
  // refused or oversized request it proves that the connection survived.
  void expect_answered() {
    auto answer = get(column(2, 2, {1}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, kSnmpGetResponse);
    EXPECT_EQ(answer->error_status, kNoError);
  }
  // The agent drops the connection without a Close and connects again.
  void expect_dropped_and_rebuilt() {
    auto pdu = master_.read(2s);
    EXPECT_FALSE(pdu) << "sent type " << int(pdu ? pdu->type : 0);
    EXPECT_TRUE(master_.wait_closed());
    std::string why;
    EXPECT_TRUE(master_.register_agent(0, &why)) << why;
  }

  // The master comes first: the agent needs its port to be constructed, and is stopped and
  // destroyed while the master still exists.
  ScriptedMaster master_;
  InProcessAgent agent_{master_.port()};
};

} // namespace

// Goes through the handshake PDU by PDU instead of using register_agent, so that the fields and
// their order can be checked.
TEST_F(SessionTest, OpensRegistersAndSendsColdStart) {
  ASSERT_TRUE(master_.accept());
  auto open = master_.read();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->type, kSmuxSimpleOpen);
  EXPECT_EQ(open->version, 0);
  EXPECT_EQ(open->identity, kIdentity);
  EXPECT_EQ(open->description, "Vexil kivagent");
  EXPECT_EQ(open->password, "tarnu");

  auto rreq = master_.read();
  ASSERT_TRUE(rreq);
  EXPECT_EQ(rreq->type, kSmuxRReq);
  EXPECT_EQ(rreq->subtree, kIdentity);
  EXPECT_EQ(rreq->priority, -1);
  EXPECT_EQ(rreq->operation, kRegisterReadWrite);
  // Read before the RRsp is sent: until the master has answered the registration, polling for
  // traps must not have begun.
  EXPECT_EQ(agent_.services.poll_traps.load(), nullptr);

  ASSERT_TRUE(master_.send(rrsp_pdu(0)));
  auto trap = master_.read();
  ASSERT_TRUE(trap);
  EXPECT_EQ(trap->type, kSnmpTrap);
  EXPECT_EQ(trap->enterprise, kIdentity);
  EXPECT_EQ(trap->agent_addr, (Bytes{127, 0, 0, 1}));
  EXPECT_EQ(trap->generic, kTrapColdStart);
  EXPECT_EQ(trap->specific, 0);
  EXPECT_EQ(trap->time_stamp, 0u);
  ASSERT_EQ(trap->varbinds.size(), 1u);
  // This name is sysUpTime.0, sent with the value 0 to match the time stamp of the trap.
  EXPECT_EQ(trap->varbinds[0].oid, (Oid{1, 3, 6, 1, 2, 1, 1, 3, 0}));
  EXPECT_EQ(trap->varbinds[0].value, Value::integer(0, kAsnTimeTicks));
  // Polling starts on the agent's side at its own pace after the trap, so the test waits for it; a
  // single check here could come too early.
  EXPECT_TRUE(kivtest::wait_until([&] { return agent_.services.poll_traps != nullptr; }, 2s))
      << "the poll thread starts after the registration";
  expect_answered();
}

TEST_F(SessionTest, TrapsGoOutOnlyWhileRegistered) {
  ASSERT_TRUE(master_.accept());
  ASSERT_TRUE(master_.read());   // SimpleOpen
  ASSERT_TRUE(master_.read());   // RReq
  // The RReq is still unanswered, so the trap is refused with false and, as the quiet period
  // shows, not kept for later or sent.
  EXPECT_FALSE(agent_.traps().smux_trap(kTrapEnterpriseSpecific, 0x40, {}));
  EXPECT_TRUE(master_.quiet(200ms));

  ASSERT_TRUE(master_.send(rrsp_pdu(0)));
  ASSERT_TRUE(master_.read());   // coldStart
  VarBind code{column(9, 2), false, {}, Value::integer(0x40)};
  // The coldStart trap has been read, so the registration is complete and this trap must be
  // accepted.
  EXPECT_TRUE(agent_.traps().smux_trap(kTrapEnterpriseSpecific, 0x40, {code}));
  auto trap = master_.read();
  ASSERT_TRUE(trap);
  EXPECT_EQ(trap->generic, kTrapEnterpriseSpecific);
  EXPECT_EQ(trap->specific, 0x40);
  ASSERT_EQ(trap->varbinds.size(), 1u);
  EXPECT_EQ(trap->varbinds[0].oid, column(9, 2));

  // Once the master closes, traps are lost until the next registration.
  ASSERT_TRUE(master_.send({kSmuxClose, 1, kCloseGoingDown}));
  EXPECT_TRUE(master_.wait_closed());
  // The agent notices the close on its own thread, so the call is repeated until it returns false.
  // It stays false while the agent reconnects, since the master does not answer a registration
  // before register_agent below.
  EXPECT_TRUE(kivtest::wait_until([&] { return !agent_.traps().smux_trap(kTrapEnterpriseSpecific, 1, {}); }, 2s));
  std::string why;
  ASSERT_TRUE(master_.register_agent(0, &why)) << why;
  EXPECT_TRUE(agent_.traps().smux_trap(kTrapEnterpriseSpecific, 2, {}));
}

TEST_F(SessionTest, SplitAndCoalescedPdusAreFramed) {
  registered();
  // One request, one octet at a time.
  Bytes one = request_pdu(kSnmpGetRequest, 21, {column(2, 1, {0})});
  // The pauses make the agent see many partial reads, so it has to collect the header and contents
  // over several of them and answer once the last octet is in.
  for (uint8_t octet : one) {
    ASSERT_TRUE(master_.send({octet}));
    std::this_thread::sleep_for(2ms);
  }
  auto answer = master_.read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->request_id, 21);
  EXPECT_EQ(answer->error_status, kNoError);

  // Two requests and half of a third in one send, then the rest.
  Bytes both = request_pdu(kSnmpGetRequest, 22, {column(2, 1, {0})});
  Bytes second = request_pdu(kSnmpGetNextRequest, 23, {column(2, 1, {0})});
  Bytes third = request_pdu(kSnmpGetRequest, 24, {column(3, 6, {0, 1})});
  both.insert(both.end(), second.begin(), second.end());
  // The send holds requests 22 and 23 whole and the first 10 octets of 24. The agent must answer
  // the two in order and keep the 10 octets until the rest arrives.
  both.insert(both.end(), third.begin(), third.begin() + 10);
  ASSERT_TRUE(master_.send(both));
  for (int32_t id : {22, 23}) {
    answer = master_.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->request_id, id);
  }
  // No answer may come for request 24 while it is incomplete, and the waiting part must not be
  // taken for an error either.
  EXPECT_TRUE(master_.quiet(100ms));
  ASSERT_TRUE(master_.send(Bytes(third.begin() + 10, third.end())));
  answer = master_.read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->request_id, 24);
  ASSERT_EQ(answer->varbinds.size(), 1u);
  // Rows are three numbers with unused indexes set to 0, so instance 0.1 is the row {0, 1, 0}.
  EXPECT_EQ(answer->varbinds[0].value.number, agent_fixture::fixture_number(3, 6, {0, 1, 0}));
}

TEST_F(SessionTest, AnswersCarryTheRequestIdAndValues) {
  registered();
  // Two GetNext steps in one request. From the root of the subtree the next object is the first
  // one, column 1 of group 2 at instance 0. Instance 1 is the last of that column, so the second
  // name moves on to column 2 at instance 0. The large request-id needs all four octets and must
  // come back unchanged.
  auto answer = master_.send(request_pdu(kSnmpGetNextRequest, 0x7ffffff0, {kIdentity, column(2, 1, {1})}))
                    ? master_.read()
                    : std::nullopt;
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->request_id, 0x7ffffff0);
  EXPECT_EQ(answer->error_status, kNoError);
  EXPECT_EQ(answer->error_index, 0);
  ASSERT_EQ(answer->varbinds.size(), 2u);
  EXPECT_EQ(answer->varbinds[0].oid, column(2, 1, {0}));
  EXPECT_EQ(answer->varbinds[0].value, Value::integer(0));
  EXPECT_EQ(answer->varbinds[1].oid, column(2, 2, {0}));

  // sysUpTime.0 lies outside the agent's subtree. The error index counts from 1, and the name is
  // returned with a Null value.
  answer = get({1, 3, 6, 1, 2, 1, 1, 3, 0});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error_status, kNoSuchName);
  EXPECT_EQ(answer->error_index, 1);
  ASSERT_EQ(answer->varbinds.size(), 1u);
  EXPECT_EQ(answer->varbinds[0].value.type, kAsnNull);
}

TEST_F(SessionTest, SetIsRefusedAndTheConnectionStays) {
  registered();
  // An INTEGER, an OCTET STRING and an IpAddress: the refusal must be the same whether or not the
  // value's type fits the column.
  for (const Bytes &value : {Bytes{0x02, 0x01, 0x05}, Bytes{0x04, 0x02, 'h', 'i'}, Bytes{0x40, 0x04, 1, 2, 3, 4}}) {
    ASSERT_TRUE(master_.send(request_pdu(kSnmpSetRequest, 31, {column(2, 1, {0})}, value)));
    auto answer = master_.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error_status, kNoSuchName);
    EXPECT_EQ(answer->error_index, 1);
    // The master's commit-or-rollback that follows is taken silently.
    ASSERT_TRUE(master_.send({kSmuxSOut, 0x01, 0x01}));
    // A reply to the SOut would be read as the answer to the next request, so silence matters
    // here.
    EXPECT_TRUE(master_.quiet(100ms));
  }
  expect_answered();
}

TEST_F(SessionTest, OversizedAnswerIsTooBig) {
  registered();
  // The values alone would take 15 * 255 = 3825 octets. Fifteen names is also as many as a request
  // may carry, since sixteen are treated as malformed input below, so the size of the answer is
  // what fails here.
  std::vector<Oid> names(15, column(2, 31, {0}));   // 15 texts of 255 characters
  ASSERT_TRUE(master_.send(request_pdu(kSnmpGetRequest, 41, names)));
  auto answer = master_.read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->request_id, 41);
  // tooBig concerns the answer as a whole, so the index is 0 and the names come back with Null
  // values, which keeps the reply small.
  EXPECT_EQ(answer->error_status, kTooBig);
  EXPECT_EQ(answer->error_index, 0);
  ASSERT_EQ(answer->varbinds.size(), 15u);
  for (const VarBind &vb : answer->varbinds) {
    EXPECT_EQ(vb.oid, column(2, 31, {0}));
    EXPECT_EQ(vb.value.type, kAsnNull);
  }
  EXPECT_EQ(agent_.services.poll_stops, 0);
  expect_answered();
}

// These PDUs are well framed but have no place in an established session. The agent answers with a
// Close, unlike malformed input, which it drops without a word. An RRsp belongs here too, as it is
// expected only during registration.
TEST_F(SessionTest, UnexpectedPdusGetCloseProtocolError) {
  registered();
  const Bytes open_pdu = {kSmuxSimpleOpen, 0x03, 0x02, 0x01, 0x00};
  // The contents are empty, yet a Close is expected: the type alone decides, before the contents
  // are decoded.
  const Bytes rreq = {kSmuxRReq, 0x00};
  const Bytes response = request_pdu(kSnmpGetResponse, 1, {column(2, 1, {0})});
  const Bytes trap = {kSnmpTrap, 0x00};
  for (const Bytes &pdu : {open_pdu, rreq, response, trap, rrsp_pdu(0)}) {
    ASSERT_TRUE(master_.send(pdu));
    auto close = master_.read();
    ASSERT_TRUE(close) << "type " << int(pdu[0]);
    EXPECT_EQ(close->type, kSmuxClose);
    EXPECT_EQ(close->reason, kCloseProtocolError);
    EXPECT_TRUE(master_.wait_closed());
    std::string why;
    ASSERT_TRUE(master_.register_agent(0, &why)) << why;   // the agent comes back
  }
  // Five sessions ended and were rebuilt, but the polling for traps was not stopped in between.
  EXPECT_EQ(agent_.services.poll_stops, 0);
}

TEST_F(SessionTest, RefusedRegistrationStillCompletes) {
  // The agent runs in this process, so its message can be captured. The capture has to start
  // before register_agent sends the refusal that causes the message.
  testing::internal::CaptureStderr();
  std::string why;
  ASSERT_TRUE(master_.register_agent(-1, &why)) << why;
  // The agent serves requests even though the RRsp said -1. Its answer also shows that it is past
  // the registration before the captured text is read.
  expect_answered();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("kivagent:doit_smux: registration of vexil failed at the SNMP "
                                                        "master agent 127.0.0.1:" +
                                                        std::to_string(master_.port())),
            std::string::npos);
}

TEST_F(SessionTest, CloseFromTheMasterIsFollowedByANewConnection) {
  registered();
  ASSERT_TRUE(master_.send({kSmuxClose, 0x01, kCloseGoingDown}));
  // The agent closes its own end as well, and only then opens the next connection.
  EXPECT_TRUE(master_.wait_closed());
  std::string why;
  ASSERT_TRUE(master_.register_agent(0, &why)) << why;
  expect_answered();
}

TEST_F(SessionTest, MalformedInputDropsTheConnectionWithoutClose) {
  // In the first case 0x85 announces five length octets. In the second, 0x05d9 is 1497 octets of
  // contents, and with 4 octets of header the PDU has 1501, one too many; only the header is sent,
  // so the length alone must cause the drop. The bad request-id is an OCTET STRING where an
  // INTEGER is due.
  struct Case {
    const char *what;
    Bytes octets;
  } cases[] = {
      {"length form of five octets", {kSnmpGetRequest, 0x85, 0, 0, 0, 0, 5}},
      {"PDU above 1500 octets", {kSnmpGetRequest, 0x82, 0x05, 0xd9}},
      {"sixteen var-binds", request_pdu(kSnmpGetNextRequest, 5, std::vector<Oid>(16, column(2, 1)))},
      {"get with a value", request_pdu(kSnmpGetRequest, 5, {column(2, 1, {0})}, {0x02, 0x01, 0x01})},
      {"bad request-id", {kSnmpGetRequest, 0x03, 0x04, 0x01, 0x00}},
      {"bad RRsp", {kSmuxRRsp, 0x00}},
      {"unknown type", {0x99, 0x01, 0x00}},
  };
  std::string why;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // After a registration, an RRsp would be answered with a Close for its type, as in the test
    // above, and its contents would not matter.
    if (std::string(c.what) == "bad RRsp") {
      // Only an RRsp awaited during registration is decoded.
      ASSERT_TRUE(master_.accept());
      ASSERT_TRUE(master_.read());
      ASSERT_TRUE(master_.read());
    } else {
      // Registering again in each round also shows that the agent came back after the case before.
      ASSERT_TRUE(master_.register_agent(0, &why)) << why;
    }
    ASSERT_TRUE(master_.send(c.octets));
    auto pdu = master_.read(1s);
    // An empty result can mean a timeout as well as the end of the connection; wait_closed below
    // tells the two apart.
    EXPECT_FALSE(pdu) << "sent type " << int(pdu ? pdu->type : 0);
    EXPECT_TRUE(master_.wait_closed());
  }
  ASSERT_TRUE(master_.register_agent(0, &why)) << why;
  expect_answered();
  EXPECT_EQ(agent_.services.poll_stops, 0);
}

TEST_F(SessionTest, StopDeregistersAndCloses) {
  registered();
  // Returns once the loop has ended, so the PDUs read below were sent before that. The master has
  // not answered the deregistration: the agent does not need an RRsp to finish.
  EXPECT_EQ(agent_.stop(), 0);
  auto rreq = master_.read();
  ASSERT_TRUE(rreq);
  EXPECT_EQ(rreq->type, kSmuxRReq);
  EXPECT_EQ(rreq->subtree, kIdentity);
  EXPECT_EQ(rreq->priority, -1);
  EXPECT_EQ(rreq->operation, kRegisterDelete);
  auto close = master_.read();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->type, kSmuxClose);
  EXPECT_EQ(close->reason, kCloseGoingDown);
  EXPECT_TRUE(master_.wait_closed());
  // Polling stops at the end of the loop, not at a lost connection, where the other tests still
  // find 0.
  EXPECT_EQ(agent_.services.poll_stops, 1);
}

TEST(SessionEnd, RefusedReconnectionEndsTheLoopWithStatusOne) {
  ScriptedMaster master;
  InProcessAgent agent(master.port());
  ASSERT_EQ(agent.init_status, 0);
  std::string why;
  ASSERT_TRUE(master.register_agent(0, &why)) << why;
  // Listening ends before the connection is closed; otherwise the agent could connect again and
  // the loop would go on.
  master.stop_listening();
  master.close_connection();
  testing::internal::CaptureStderr();
  // A result of -1 would mean that the loop was still running after 5 seconds.
  EXPECT_EQ(agent.finished(5s), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("kivagent connect failure: SNMP master agent 127.0.0.1:"),
            std::string::npos);
}
