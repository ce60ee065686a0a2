// The client-layer registry over the real bus: layer messages posted to the service's control
// task, and what a layer task "AUDLAYER" receives back (acknowledgements, heartbeats, events).
// A layer under a process name nobody runs, or whose task has left the bus, cannot be sent to.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "control/audio_engine_events.h"
#include "registry/audio_layer_registry.h"
#include "service_env.h"
#include "service_tasks.h"
#include "streams/audio_stream.h"

namespace audsvc {
namespace {

// Drives the registry from both sides. The fixture posts records as "AUDLAYER" to a control task
// that runs the real handler, and RecordLayer collects the replies in one inbox that all tests
// share. Both directions are asynchronous, so a test drains the control task before it reads
// registry state and waits on the inbox before it reads a reply. EngineEvents builds on the same
// fixture and feeds the control task through the scripted engine instead. The last tests check
// re-posted engine events with a recording control task, and the main output model by direct
// calls.
struct LayerMsg {
    AudSerMsg m;
    std::vector<uint8_t> data;
};
// Filled by the layer task's handler and read by the test body, so got is touched only with mu
// held.
struct LayerInbox {
    std::mutex mu;
    std::vector<LayerMsg> got;
};
LayerInbox &Inbox()
{
    // Never deleted, so a handler that still runs while the process exits cannot meet a destroyed
    // inbox.
    static LayerInbox *i = new LayerInbox;
    return *i;
}
int RecordLayer(TagMsgBlock *h)
{
    LayerMsg lm;
    AudSerParseOsMsg(h, &lm.m);
    // Copies the payload, so what a test reads later does not depend on the block living on after
    // the handler returns. A null pointer or a zero length leaves data empty.
    if (h->data != nullptr && h->dataLen != 0u) {
        const auto *p = static_cast<const uint8_t *>(h->data);
        lm.data.assign(p, p + h->dataLen);
    }
    std::lock_guard<std::mutex> lock(Inbox().mu);
    Inbox().got.push_back(lm);
    return 0;
}
// Returns copies in order of arrival, so callers can index the result without holding the lock.
std::vector<LayerMsg> Got(uint16_t id)
{
    std::lock_guard<std::mutex> lock(Inbox().mu);
    std::vector<LayerMsg> out;
    for (const LayerMsg &l : Inbox().got) {
        if (l.m.uwMsgID == id) {
            out.push_back(l);
        }
    }
    return out;
}

std::string OwnProc()
{
    // The call's result is dropped: with the buffer zeroed, a call that writes nothing yields an
    // empty string. Layers that must receive something connect under this name, because the
    // "AUDLAYER" task runs in this process.
    char own[OS_MSG_NAME_LEN] = {0};
    (void)OsMsgGetProcName(own, sizeof(own));
    return own;
}

class LayerRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ScriptedEngineScript ok = ReadyScript();
        Engine().set(&ok);
        // With the status at 0 a subscription to event 5 is stored but not answered; the start
        // event test raises it itself.
        AudSvcSetServerInitStatus(0u);
        // The tests count on their first connection being session 1, so the registry is set up
        // again before each of them.
        ASSERT_EQ(AudmCtrlInitLayerEventManage(), 0u);
        {
            std::lock_guard<std::mutex> lock(Inbox().mu);
            Inbox().got.clear();
        }
        AudioCtrlRecorderCreate();
        ctrl_.reset(new vyra::test::BusTask("AUDIOCTRL", 256, AudioCtrlMsgHandler));
        ASSERT_EQ(ctrl_->RegResult(), OS_MSG_OK);
        StartLayer();
    }
    void TearDown() override
    {
        // The reverse of SetUp: both tasks leave the bus before the recorder that was created
        // ahead of them is destroyed.
        layer_.reset();
        ctrl_.reset();
        AudioCtrlRecorderDestroy();
        AudSvcSetServerInitStatus(0u);
    }
    void StartLayer()
    {
        // reset() builds the new task before it deletes the old one. A test that restarts the
        // layer has to empty layer_ first, or two tasks of the same name would exist for a moment.
        layer_.reset(new vyra::test::BusTask("AUDLAYER", 256, RecordLayer));
        ASSERT_EQ(layer_->RegResult(), OS_MSG_OK);
    }
    // Posts a layer record from "AUDLAYER" as the data block of message id.
    void PostRecord(uint16_t id, const void *rec, uint32_t len)
    {
        // The record's address and length travel as the two parameters, and the trailing 1 goes
        // with messages whose first parameter points to a block. A failed assertion here ends only
        // this helper, not the test that called it.
        ASSERT_EQ(PostToCtrl(TASKIDX_AUDLAYER, Msg(id, 0, reinterpret_cast<intptr_t>(rec), static_cast<int32_t>(len)), 1),
                  0u);
    }
    // The default len sends a whole record; a smaller one sends the same bytes cut short. On
    // return the control task has been drained, so the registry can be read at once.
    void Connect(const std::string &proc, uint32_t cpu = 0, uint32_t len = AUD_LAYER_CONNECT_DATA_LEN)
    {
        uint8_t rec[AUD_LAYER_CONNECT_DATA_LEN] = {0};
        memcpy(rec, &cpu, 4);
        // The processor number takes bytes 0 to 3 and the name follows from byte 4. Shorter names
        // are padded by the zeroed array; a name of 64 characters fills its field and leaves no
        // NUL.
        memcpy(rec + 4, proc.data(), proc.size() < 64 ? proc.size() : 64);
        PostRecord(AUD_SER_MSG_LAYER_CONNECT, rec, len);
        DrainCtrl();
    }
    void Subscribe(uint32_t session, uint32_t event, uint32_t value, uint32_t len = AUD_LAYER_SUBSCRIBE_DATA_LEN)
    {
        // Three words make 12 bytes, so a len of 11 cuts into the value.
        const uint32_t rec[3] = {session, event, value};
        PostRecord(AUD_SER_MSG_LAYER_SUBSCRIBE_EVENT, rec, len);
        DrainCtrl();
    }
    // One heartbeat round of the control task, waited for.
    void Tick() { DrainCtrl(); }
    // Gives null for an unknown session and also for a layer marked offline, whose slot still
    // holds its data. Look the node up again after a Connect, because growing the table moves the
    // nodes.
    AudmCtrlLayerNode *Node(uint32_t session) { return AudmCtrlGetNodeByClientId(AudmGetEventManage(), session); }
    std::unique_ptr<vyra::test::BusTask> ctrl_;
    std::unique_ptr<vyra::test::BusTask> layer_;
};

TEST_F(LayerRegistry, FourthConnectionGrowsTheNodesAndGetsIndexFour)
{
    const std::string own = OwnProc();
    Connect(own);
    Connect("AUDTESTPROCB");
    Connect("AUDTESTPROCC");
    // layerCnt is 3 after three connections and 6 after the fourth, so it counts slots and not
    // connected layers.
    EXPECT_EQ(AudmGetEventManage()->layerCnt, 3u);
    Connect("AUDTESTPROCD");
    EXPECT_EQ(AudmGetEventManage()->layerCnt, 6u);
    AudmCtrlLayerNode *d = Node(4);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->layerProcName, "AUDTESTPROCD");
    EXPECT_EQ(d->timeoutThrd, 10u);
    // The first layer, the one that runs here, was acknowledged with its session and keeps it
    // after the array moved.
    ASSERT_TRUE(vyra::test::WaitFor([] { return !Got(AUD_LYAER_E_MSG_CONNECT_ACK).empty(); }));
    EXPECT_EQ(Got(AUD_LYAER_E_MSG_CONNECT_ACK)[0].m.sdwParam1, 1);
    ASSERT_NE(Node(1), nullptr);
    EXPECT_EQ(Node(1)->layerProcName, own);
}

// Follows one identity through both ways of losing a layer. An explicit disconnect ends session 1,
// and the same name then gets the new session 3. Going offline through failed heartbeats keeps
// session 3 for the same name, together with its subscriptions.
TEST_F(LayerRegistry, SixFailedHeartbeatsMarkOfflineAndReconnectionKeepsIndexAndSubscriptions)
{
    const std::string own = OwnProc();
    Connect(own);
    Connect(own, 0, AUD_LAYER_CONNECT_DATA_LEN);  // the same identity again: the same session
    EXPECT_EQ(AudmGetEventManage()->historyConnectCnt, 1u);
    // Takes session 2 and a second slot, so the later reconnection shows that the freed slot 0 is
    // used again while the session number moves on to 3.
    Connect(own + "X");
    ASSERT_NE(Node(2), nullptr);
    ASSERT_EQ(PostToCtrl(TASKIDX_AUDLAYER, Msg(AUD_SER_MSG_LAYER_DISCONNECT, 0, 1)), 0u);
    DrainCtrl();
    Connect(own);  // a new session in the freed slot
    ASSERT_NE(Node(3), nullptr);
    EXPECT_STREQ(AudmGetEventManage()->nodes[0].layerProcName, own.c_str());
    Subscribe(3, 9, 1);
    Tick();
    // At least one heartbeat has to arrive while the layer is still on the bus, or the count of
    // successful ones read below could be 0.
    ASSERT_TRUE(vyra::test::WaitFor([] { return !Got(AUD_LYAER_E_MSG_HEARTBEAT).empty(); }));
    // The layer's task leaves the bus: every heartbeat now fails; the sixth makes it offline.
    layer_.reset();
    ASSERT_NE(Node(3), nullptr);
    const uint32_t sentBefore = Node(3)->sndHeartbeatCnt;
    EXPECT_GE(sentBefore, 1u);
    // Every drain is a heartbeat round, the ones inside Connect and Subscribe included. An extra
    // drain in this stretch would make the sixth failure come early and break the exact counts.
    for (int i = 0; i < 5; ++i) {
        Tick();
    }
    ASSERT_NE(Node(3), nullptr);
    EXPECT_EQ(Node(3)->sndFailInRow, 5u);
    Tick();
    EXPECT_EQ(Node(3), nullptr);
    // Node() no longer finds the session, so the slot is read directly. Its counters outlive the
    // loss: six failures, and a success count that the failures did not raise.
    EXPECT_EQ(AudmGetEventManage()->nodes[0].inUse, 0u);
    EXPECT_EQ(AudmGetEventManage()->nodes[0].sndHeartbeatFailCnt, 6u);
    EXPECT_EQ(AudmGetEventManage()->nodes[0].sndHeartbeatCnt, sentBefore);

    StartLayer();
    {
        std::lock_guard<std::mutex> lock(Inbox().mu);
        // Emptied before the reconnection, so the acknowledgement and the event found below cannot
        // be left over from the first part.
        Inbox().got.clear();
    }
    Connect(own);
    AudmCtrlLayerNode *back = Node(3);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->sndFailInRow, 0u);
    // Nothing subscribed again after the reconnection; this is the subscription made before the
    // layer went offline.
    EXPECT_NE(back->subscribe[9], 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return !Got(AUD_LYAER_E_MSG_CONNECT_ACK).empty(); }));
    EXPECT_EQ(Got(AUD_LYAER_E_MSG_CONNECT_ACK).back().m.sdwParam1, 3);
    const uint8_t tts[4] = {0};
    AudioNotifyEvent(9, tts, 4);
    ASSERT_TRUE(vyra::test::WaitFor([] { return !Got(AUD_LYAER_E_MSG_EVENT).empty(); }));
    EXPECT_EQ(Got(AUD_LYAER_E_MSG_EVENT)[0].m.uwSubMsgID, 9u);
    EXPECT_EQ(Node(3)->sentCnt[9], 1u);
}

TEST_F(LayerRegistry, StartEventAnsweredOnlyAfterInit)
{
    Connect(OwnProc());
    Subscribe(1, 5, 1);
    EXPECT_NE(Node(1)->subscribe[5], 0u);
    AudSvcSetServerInitStatus(1u);
    // The value is not looked at: an unsubscription still gets the text.
    Subscribe(1, 5, 0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return !Got(AUD_LYAER_E_MSG_EVENT).empty(); }));
    const auto ev = Got(AUD_LYAER_E_MSG_EVENT);
    // Exactly one event: the subscription made before the status was raised got no answer, then or
    // later.
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].m.uwSubMsgID, 5u);
    // 15 characters and the closing NUL. The size is asserted first because the next line reads
    // the block as a C string.
    ASSERT_EQ(ev[0].data.size(), 16u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(ev[0].data.data())), "AUDIO START OK.");
    EXPECT_EQ(ev[0].data[15], 0u);
}

TEST_F(LayerRegistry, CapabilityCacheTakesOnlyExactRecords)
{
    Connect(OwnProc());
    Subscribe(1, 13, 1);
    uint8_t cap[64];
    for (int i = 0; i < 64; ++i) {
        // The bytes run from 1 to 64 with no zero among them, so a cleared or partly filled cache
        // cannot compare equal.
        cap[i] = static_cast<uint8_t>(i + 1);
    }
    uint8_t cached[64];
    EXPECT_EQ(AudmCtrlGetCapCache(cached), 0u);
    AudioNotifyEvent(13, cap, 63);  // delivered, not cached
    // Each notification is awaited before the next is raised, which keeps the sizes and positions
    // in the inbox certain.
    ASSERT_TRUE(vyra::test::WaitFor([] { return Got(AUD_LYAER_E_MSG_EVENT).size() == 1u; }));
    EXPECT_EQ(Got(AUD_LYAER_E_MSG_EVENT)[0].data.size(), 63u);
    EXPECT_EQ(AudmCtrlGetCapCache(cached), 0u);
    AudioNotifyEvent(13, cap, 64);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Got(AUD_LYAER_E_MSG_EVENT).size() == 2u; }));
    ASSERT_EQ(AudmCtrlGetCapCache(cached), 1u);
    EXPECT_EQ(memcmp(cached, cap, 64), 0);
    // A new subscription is answered from the cache.
    Subscribe(1, 13, 1);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Got(AUD_LYAER_E_MSG_EVENT).size() == 3u; }));
    const auto ev = Got(AUD_LYAER_E_MSG_EVENT);
    EXPECT_EQ(ev[2].m.uwSubMsgID, 13u);
    ASSERT_EQ(ev[2].data.size(), 64u);
    EXPECT_EQ(memcmp(ev[2].data.data(), cap, 64), 0);
    // Events without data are not sent; the node's count is that of the deliveries.
    AudioNotifyEvent(13, nullptr, 64);
    AudioNotifyEvent(13, cap, 0);
    DrainCtrl();
    // Two, for the 63-byte and the 64-byte notification. The answer from the cache reached the
    // layer as a third event but is not part of this count.
    EXPECT_EQ(Node(1)->sentCnt[13], 2u);
}

TEST_F(LayerRegistry, RefusedSubscriptionsAndShortRecords)
{
    const std::string own = OwnProc();
    // A connection record one byte short is refused: no node, no acknowledgement.
    Connect(own, 0, AUD_LAYER_CONNECT_DATA_LEN - 1u);
    EXPECT_EQ(Node(1), nullptr);
    Connect(own);
    // Session 1 is still free here: the refused record used up no number.
    ASSERT_NE(Node(1), nullptr);
    struct Case {
        const char *name;
        uint32_t event;
        uint32_t len;
        bool stored;
    };
    // The rows share one node, so each uses an event number of its own and cannot see what another
    // row stored.
    const Case cases[] = {
        {"23 has no name but is accepted", 23, 12, true},
        {"24 is refused", 24, 12, false},
        {"short record", 3, 11, false},
        {"unknown session", 4, 12, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The session is chosen by the row's text, so renaming that row would turn it into an
        // ordinary accepted subscription.
        const uint32_t session = std::string(c.name) == "unknown session" ? 9u : 1u;
        Subscribe(session, c.event, 1, c.len);
        // Events run from 0 to 23, and for 24 there is no entry to read. The row with the unknown
        // session is checked on session 1, which must not have taken the subscription.
        if (c.event < 24u) {
            EXPECT_EQ(Node(1)->subscribe[c.event] != 0u, c.stored);
        }
    }
    // Asking for the master with a short record gets no answer; with the full record 20 zero bytes.
    uint8_t who[AUD_LAYER_WHOIS_DATA_LEN] = {0};
    // The name starts at byte 4 and is cut to 15 characters, so the last of the 20 bytes stays a
    // NUL.
    memcpy(who + 4, own.data(), own.size() < 15 ? own.size() : 15);
    PostRecord(AUD_SER_MSG_LAYER_WHOIS_MASTER, who, 19);
    DrainCtrl();
    EXPECT_TRUE(Got(AUD_LYAER_E_MSG_IAMMASTER).empty());
    PostRecord(AUD_SER_MSG_LAYER_WHOIS_MASTER, who, 20);
    ASSERT_TRUE(vyra::test::WaitFor([] { return !Got(AUD_LYAER_E_MSG_IAMMASTER).empty(); }));
    EXPECT_EQ(Got(AUD_LYAER_E_MSG_IAMMASTER)[0].data, std::vector<uint8_t>(20, 0));
    // Cancel-all clears the subscriptions, the sent counts stay.
    ASSERT_EQ(PostToCtrl(TASKIDX_AUDLAYER, Msg(AUD_SER_MSG_LAYER_CANCEL_ALL_EVENT, 0, 1)), 0u);
    DrainCtrl();
    // The table's first row had set event 23, so the zero comes from the cancellation.
    EXPECT_EQ(Node(1)->subscribe[23], 0u);
}

// The name fills the record's 64 bytes without a NUL; the node keeps 63 characters and ends them
// with its own.
TEST_F(LayerRegistry, SixtyFourCharacterNameIsCutInsideItsField)
{
    const std::string longName(64, 'Q');
    Connect(longName);
    AudmCtrlLayerNode *n = Node(1);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(strnlen(n->layerProcName, sizeof(n->layerProcName)), 63u);
}


// Engine events raised through the scripted engine's subscribe callback reach the control task
// as posted copies and take their effect there: stashes, caches, and notifications to the
// layers that subscribed.
class EngineEvents : public LayerRegistry {
protected:
    // Session 1 subscribes to events 13, 16, 18 and 20. Event 17 is left out on purpose: a test
    // below raises it and expects nothing to arrive.
    void SetUp() override
    {
        LayerRegistry::SetUp();
        AudResetMainOutModel();
        ASSERT_EQ(AudEngineSubscribe(OnIAEEvent, nullptr), 0);
        Connect(OwnProc());
        for (uint32_t ev : {13u, 16u, 18u, 20u}) {
            Subscribe(1, ev, 1);
        }
    }
    // The block is a local copy that is gone when Raise returns, while the control task may handle
    // the event later. The subscribed callback therefore has to post a copy. An empty block is
    // raised as a null pointer with length 0.
    void Raise(uint32_t type, uint32_t sub, std::vector<uint8_t> block, uint32_t a1 = 0, uint32_t a2 = 0)
    {
        IAEEvent e{};
        e.type = type;
        e.subType = sub;
        e.arg1 = a1;
        e.arg2 = a2;
        e.data = block.empty() ? nullptr : block.data();
        e.dataLen = static_cast<uint32_t>(block.size());
        Engine().raise(&e);
    }
    // Fills the record with one byte value and writes the port over bytes 4 to 7; a record shorter
    // than 8 bytes gets no port.
    static std::vector<uint8_t> Record(size_t len, uint32_t port, uint8_t fill)
    {
        std::vector<uint8_t> r(len, fill);
        if (len >= 8) {
            memcpy(r.data() + 4, &port, 4);
        }
        return r;
    }
};

TEST_F(EngineEvents, TypeTableWithExactLengths)
{
    const uint32_t encPort = 0xBB000003u, decPort = 0xAA000004u;
    // The third argument, 3 for the encoder and 4 for the decoder, is the index the reports are
    // fetched by below.
    ASSERT_EQ(AudioSetCodecReportInfo(encPort, 1, 3, 1), encPort);
    ASSERT_EQ(AudioSetCodecReportInfo(decPort, 0, 4, 1), decPort);
    struct Case {
        const char *name;
        uint32_t type;
        std::vector<uint8_t> data;
    };
    const std::vector<uint8_t> stats(32, 0x5A);
    const Case cases[] = {
        {"encoder report one byte short", 5, Record(103, encPort, 0x11)},
        {"encoder report", 5, Record(104, encPort, 0x22)},
        {"decoder report one byte long", 6, Record(305, decPort, 0x33)},
        {"decoder report", 6, Record(304, decPort, 0x44)},
        {"statistics short", 16, std::vector<uint8_t>(31, 0x66)},
        {"statistics", 16, stats},
        {"nothing for 3", 3, std::vector<uint8_t>(40, 1)},
        {"nothing for 4", 4, std::vector<uint8_t>(40, 1)},
        {"unknown type", 18, std::vector<uint8_t>(8, 1)},
        {"sco play short", 14, std::vector<uint8_t>(3, 1)},
        {"output type status short", 15, std::vector<uint8_t>(7, 1)},
        {"output mode sync short", 12, std::vector<uint8_t>(3, 1)},
        {"config key without NUL", 8, std::vector<uint8_t>(9, 'K')},
    };
    // The rows are not checked one by one; their effects are read together after the drain.
    for (const Case &c : cases) {
        Raise(c.type, 0, c.data);
    }
    ClearTraceLines();
    Raise(18, 0, {});
    DrainCtrl();
    uint8_t enc[AUD_ENC_REPORT_LEN];
    AudioGetEncReportInfo(enc, 3);
    // Compared from byte 8 on, because the port lies over the fill in bytes 4 to 7.
    EXPECT_EQ(std::vector<uint8_t>(enc + 8, enc + sizeof(enc)), std::vector<uint8_t>(sizeof(enc) - 8, 0x22));
    uint8_t dec[AUD_DEC_REPORT_LEN];
    AudioGetDecReportInfo(dec, 4);
    EXPECT_EQ(std::vector<uint8_t>(dec + 8, dec + sizeof(dec)), std::vector<uint8_t>(sizeof(dec) - 8, 0x44));
    EXPECT_TRUE(TraceHas("invalid sub type: 18, IAE_SUB_EVENT_BUTT:18"));
}

TEST_F(EngineEvents, MainOutputCapabilitiesCachedOnlyForPortZero)
{
    uint8_t cache[AUD_MAIN_OUT_CAPS_LEN];
    // The first record has the right length but port 3, the second has port 0 but lacks a byte.
    // Neither may reach the cache.
    Raise(13, 0, Record(AUD_MAIN_OUT_CAPS_LEN, 3, 0x10));
    Raise(13, 0, Record(AUD_MAIN_OUT_CAPS_LEN - 1, 0, 0x20));
    DrainCtrl();
    EXPECT_EQ(AudGetMainOutCapsCache(cache, sizeof(cache)), 0u);
    std::vector<uint8_t> caps = Record(AUD_MAIN_OUT_CAPS_LEN, 0, 0);
    // Eight bytes: the seven letters and their NUL, which the string comparison at the end needs.
    memcpy(caps.data() + 8, "Speaker", 8);
    caps[AUD_MAIN_OUT_CAPS_LEVEL_AT] = 9;
    Raise(13, 0, caps);
    DrainCtrl();
    ASSERT_EQ(AudGetMainOutCapsCache(cache, sizeof(cache)), 1u);
    EXPECT_EQ(cache[AUD_MAIN_OUT_CAPS_LEVEL_AT], 9u);
    EXPECT_STREQ(reinterpret_cast<const char *>(cache + 8), "Speaker");
}

TEST_F(EngineEvents, ClientNotificationsReachSubscribedLayers)
{
    // The default output device changed: event 18 with the new device's port.
    const uint32_t port = 7;
    std::vector<uint8_t> dev(4);
    memcpy(dev.data(), &port, 4);
    Raise(7, 18, dev);
    // A gain change without data reaches nobody; event 17 nobody subscribed to.
    Raise(7, 16, {});
    Raise(7, 17, dev);
    // The output mode record with its name from byte 14, without a NUL inside the block.
    std::vector<uint8_t> mode(20, 'N');
    memset(mode.data(), 0, 14);
    Raise(7, 20, mode);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Got(AUD_LYAER_E_MSG_EVENT).size() >= 2u; }));
    // The wait ends at two events; the drain lets the control task finish whatever else was raised
    // before the exact count is taken.
    DrainCtrl();
    const auto ev = Got(AUD_LYAER_E_MSG_EVENT);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].m.uwSubMsgID, 18u);
    EXPECT_EQ(ev[0].data, dev);
    EXPECT_EQ(ev[1].m.uwSubMsgID, 20u);
    EXPECT_EQ(ev[1].data, mode);
}

// The service's own notifications travel the engine events' road to the subscribed layers.
TEST_F(EngineEvents, SelfReportedEventsReachSubscribedLayers)
{
    AudReportVolumeEvent();
    AudReportAlgorithCap();
    AudReportBtActive(3, 5);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Got(AUD_LYAER_E_MSG_EVENT).size() >= 3u; }));
    DrainCtrl();
    const auto ev = Got(AUD_LYAER_E_MSG_EVENT);
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].m.uwSubMsgID, 16u);
    EXPECT_EQ(ev[0].data, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(ev[1].m.uwSubMsgID, 13u);
    EXPECT_EQ(ev[1].data, std::vector<uint8_t>(64, 0));
    EXPECT_EQ(ev[2].m.uwSubMsgID, 20u);
    std::vector<uint8_t> mode(528, 0);
    // Neither argument of AudReportBtActive, 3 or 5, appears in the record: bytes 8 and 526 are 1
    // and the rest is zero.
    mode[8] = 1;
    mode[526] = 1;
    EXPECT_EQ(ev[2].data, mode);
}

// The engine's own configuration changes and its quit, re-posted to a recording control task.
TEST(EngineEventsRepost, ConfigurationChangesAndQuitFanOut)
{
    CtrlInbox().Clear();
    vyra::test::BusTask ctrl("AUDIOCTRL", 256, RecordCtrl);
    ASSERT_EQ(ctrl.RegResult(), OS_MSG_OK);
    // 0xFFFFFFFD is -3 as a signed 32-bit value, which is how the second parameter is expected
    // below.
    uint32_t eq[2] = {4, 0xFFFFFFFDu};
    AudIaeEventCopy gain{1, 2, AudSerMsg2IAEMsg(AUD_SER_MSG_OUTPUT_GAIN), 11, nullptr, 0};
    AudIaeEventCopy eqSet{1, 2, AudSerMsg2IAEMsg(AUD_SER_MSG_EQ_SET), 0, eq, sizeof(eq)};
    // Seven bytes do not hold both words, so this event posts nothing and the four events give
    // three messages.
    AudIaeEventCopy eqShort{1, 2, AudSerMsg2IAEMsg(AUD_SER_MSG_EQ_SET), 0, eq, 7};
    AudIaeEventCopy quit{1, 1, 0, 0, nullptr, 0};
    for (const AudIaeEventCopy *e : {&gain, &eqSet, &eqShort, &quit}) {
        AudOnIAEEvent(e);
    }
    // The quit is raised last, so once it has arrived the messages before it are in the inbox too.
    ASSERT_TRUE(vyra::test::WaitFor([] { return CtrlInbox().Count(AUD_SER_QUIT) == 1u; }));
    // Declared after ctrl and so released before the task is destroyed; held the other way round,
    // a handler waiting for mu could block the shutdown.
    std::lock_guard<std::mutex> lock(CtrlInbox().mu);
    const auto &m = CtrlInbox().msgs;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].udwTaskID, static_cast<uint32_t>(TASKIDX_AIANDROID));
    EXPECT_EQ(m[0].uwMsgID, AUD_SER_MSG_OUTPUT_GAIN);
    EXPECT_EQ(m[0].sdwParam1, 37);
    EXPECT_EQ(m[0].sdwParam2, 11);
    EXPECT_EQ(m[1].uwMsgID, AUD_SER_MSG_EQ_SET);
    EXPECT_EQ(m[1].sdwParam1, 4);
    EXPECT_EQ(m[1].sdwParam2, -3);
    EXPECT_EQ(m[2].udwTaskID, static_cast<uint32_t>(TASKIDX_AUDIOCTRL));
}

// Port 0 has a level of its own and the other ports share one: 8 set through port 3 is read back
// through port 5, while port 0 stays at 0. Before it is set, the shared level reads -1.
TEST(MainOutputModel, PortsFlagsAndSignalSource)
{
    AudResetMainOutModel();
    EXPECT_EQ(AudGetMainOutVolume(0), 0);
    EXPECT_EQ(AudGetMainOutVolume(3), -1);
    AudSetMainOutVolume(3, 8);
    EXPECT_EQ(AudGetMainOutVolume(0), 0);
    EXPECT_EQ(AudGetMainOutVolume(5), 8);
    AudSetMainOutVolume(0, 12);
    EXPECT_EQ(AudGetMainOutVolume(0), 12);
    EXPECT_TRUE(AudioIsOpsSignalSource());
    AudioSetSignalSourcePort(36);
    EXPECT_TRUE(AudioIsOpsSignalSource());
    AudioSetSignalSourcePort(37);
    EXPECT_FALSE(AudioIsOpsSignalSource());
    AudSetMainOutMute(1);
    EXPECT_EQ(AudGetMainOutMute(), 1u);
    // The model is global, so it is put back for the tests that run afterwards.
    AudResetMainOutModel();
}

}  // namespace
}  // namespace audsvc
