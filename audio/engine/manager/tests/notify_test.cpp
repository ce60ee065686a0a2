// The engine manager's slave-message table: the events each report becomes (a capturing event
// callback), the input device list blocks, the BYOM wire state and the delay test as they reach
// test tasks on the real bus, and the reports that carry the wrong data.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "audm_data_blocks.h"
#include "audm_dev_caps.h"
#include "audm_log.h"
#include "audm_notify.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_api.h"

namespace audtest {
namespace {

// Keeps a copy of the bytes as well as the original address. The address is meant for comparison,
// to tell a block handed on from a copy, and must not be read through later.
struct Event {
    uint32_t type;
    uint32_t subType;
    uint32_t arg1;
    uint32_t arg2;
    const void *addr;
    std::vector<uint8_t> data;
};

std::mutex g_evMu;
std::vector<Event> g_events;

// The bytes are copied during the callback, before the lock is taken, so the record does not
// depend on the sender's block afterwards. An event without data has a null address and an empty
// vector.
void OnEvent(const IAEEvent *ev, void *)
{
    Event e{ev->type, ev->subType, ev->arg1, ev->arg2, ev->data, {}};
    if (ev->data != nullptr) {
        const auto *b = static_cast<const uint8_t *>(ev->data);
        e.data.assign(b, b + ev->dataLen);
    }
    std::lock_guard<std::mutex> lock(g_evMu);
    g_events.push_back(e);
}

// Hands over the events gathered so far and leaves the list empty, so successive calls separate
// the effects of successive messages.
std::vector<Event> TakeEvents()
{
    std::lock_guard<std::mutex> lock(g_evMu);
    std::vector<Event> out;
    out.swap(g_events);
    return out;
}

// A read past the end gives 0, so a 0 by itself does not prove that the block reaches that far.
uint32_t Word(const std::vector<uint8_t> &b, size_t off)
{
    uint32_t w = 0;
    if (off + 4u <= b.size()) {
        std::memcpy(&w, b.data() + off, 4);
    }
    return w;
}

// Takes p1 as 64 bits, so an id such as 0xAA000003 stays positive and is not sign-extended where
// intptr_t has 64 bits.
AudSerMsg Plain(uint16_t id, int64_t p1 = 0, int32_t p2 = 0)
{
    AudSerMsg m;
    std::memset(&m, 0, sizeof(m));
    m.udwTaskID = TASKIDX_AUDCTRL;
    m.uwMsgID = id;
    m.sdwParam1 = static_cast<intptr_t>(p1);
    m.sdwParam2 = p2;
    return m;
}

// Passes the address and length of the caller's block without copying it; the block has to live
// until the message has been handled.
AudSerMsg WithData(uint16_t id, void *data, int32_t len)
{
    return Plain(id, reinterpret_cast<intptr_t>(data), len);
}

// The entry is cleared first, so a device has no sub-devices unless a test adds them. A name too
// long for the field is cut and still terminated.
AudmDevCapacity Device(uint32_t portId, uint32_t adaptId, uint32_t dev, uint8_t plugged, uint8_t used, const char *name)
{
    AudmDevCapacity e;
    std::memset(&e, 0, sizeof(e));
    e.portId = portId;
    e.adaptId = adaptId;
    e.dev = dev;
    e.plugged = plugged;
    e.used = used;
    snprintf(e.devName, sizeof(e.devName), "%s", name);
    return e;
}

class Notify : public ::testing::Test {
protected:
    // The device table and the event subscription outlast a single test, so they are cleared here
    // and again in TearDown. No bus task is registered; the tests that need a receiver create
    // their own.
    void SetUp() override
    {
        AudmDevCapsClear();
        ASSERT_EQ(IAESubscribe(OnEvent, nullptr), 0);
        (void)TakeEvents();
        ClearLog();
    }
    void TearDown() override
    {
        (void)IAESubscribe(nullptr, nullptr);
        AudmDevCapsClear();
    }
};

TEST_F(Notify, TableOfThirtyIdsAndTheDroppedOnes)
{
    const std::set<uint32_t> table = {2,  3,  4,  5,  6,  8,  9,  10,  11,  12,  13,  14,  15,  16,  17,
                                      18, 22, 23, 24, 27, 32, 34, 36, 770, 771, 773, 774, 775, 776, 777};
    ASSERT_EQ(table.size(), 30u);
    // The range runs past the highest id, 777, so the gaps and both ends are covered too.
    for (uint32_t id = 0; id <= 800u; ++id) {
        // Plain messages with port ids no device has: nothing reaches the bus.
        AudSerMsg m = Plain(static_cast<uint16_t>(id), 0x5A5A, 0);
        // The result tells whether the id is in the table, not whether its handler did anything: a
        // handled id gives 0 even when its block is missing.
        EXPECT_EQ(AudmCtrlProSlaveMsg(&m), table.count(id) != 0u ? 0u : 1u) << id;
    }
    // A null message gives the same 1 as an unknown id.
    EXPECT_EQ(AudmCtrlProSlaveMsg(nullptr), 1u);
    (void)TakeEvents();
    ClearLog();
    // These are the ids missing between 2 and 36 and between 770 and 777, each next to one that is
    // handled.
    for (uint32_t id : {7u, 19u, 20u, 21u, 25u, 26u, 28u, 29u, 30u, 31u, 33u, 35u, 772u}) {
        AudSerMsg m = Plain(static_cast<uint16_t>(id), 1, 1);
        EXPECT_EQ(AudmCtrlProSlaveMsg(&m), 1u) << id;
    }
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_TRUE(LogLines().empty()) << "dropped without a log";
}

TEST_F(Notify, EventsOfTheReports)
{
    // Bytes 4 to 7 are 05 05 00 AA, which a little-endian host reads as 0xAA000505, the device id
    // expected in the log line.
    uint8_t listChange[8] = {1, 1, 0, 0, 0x05, 0x05, 0x00, 0xAA};
    uint8_t code[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint32_t aux[3] = {12u, 0xAA000001u, 15u};
    uint8_t cap[64];
    // Rising values make a shifted or truncated copy of the block visible.
    for (int i = 0; i < 64; ++i) {
        cap[i] = static_cast<uint8_t>(i);
    }
    uint8_t bandwidth[20] = {9};
    struct Row {
        AudSerMsg msg;
        uint32_t type, subType;
        std::vector<uint8_t> data;
        bool sameAddress; // the event hands the received block on
    };
    // Builds the 4-byte block expected when a message carries a bare value: the event's data is
    // then that value in host byte order.
    auto param = [](uint32_t v) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    // Messages 11 and 12 name devices that are not in the table. Their events still go out, as 12
    // bytes with the id first and two zero words behind it.
    const std::vector<Row> rows = {
        {Plain(13, 0xAA000003), 7, 15, param(0xAA000003u), false},
        {Plain(14, 0xBB000001), 7, 16, param(0xBB000001u), false},
        {Plain(15, 0xAA000004), 7, 17, param(0xAA000004u), false},
        {Plain(16, 0xBB000002), 7, 18, param(0xBB000002u), false},
        {Plain(774, 1), 7, 11, param(1u), false},
        {Plain(775, 0), 7, 12, param(0u), false},
        {Plain(777, 1), 7, 14, param(1u), false},
        {WithData(17, listChange, 8), 7, 19, std::vector<uint8_t>(listChange, listChange + 8), true},
        {WithData(18, code, 9), 7, 21, std::vector<uint8_t>(code, code + 9), true},
        {WithData(773, aux, 12), 7, 10, param(12u), true},
        {WithData(776, cap, 64), 7, 13, std::vector<uint8_t>(cap, cap + 64), false},
        {WithData(32, bandwidth, 20), 7, 3, std::vector<uint8_t>(bandwidth, bandwidth + 20), true},
        {Plain(11, 0xAA0000EE), 7, 1, {0xEE, 0, 0, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {Plain(12, 0xBB0000EE), 7, 2, {0xEE, 0, 0, 0xBB, 0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.msg.uwMsgID);
        AudSerMsg m = r.msg;
        ASSERT_EQ(AudmCtrlProSlaveMsg(&m), 0u);
        // There is no wait before this: the events are raised within the call to
        // AudmCtrlProSlaveMsg.
        std::vector<Event> ev = TakeEvents();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].type, r.type);
        EXPECT_EQ(ev[0].subType, r.subType);
        EXPECT_EQ(ev[0].arg1, 0u);
        EXPECT_EQ(ev[0].arg2, 0u);
        // The row for 773 lists just the first word, 12, so the length and that word are compared
        // in place of the whole block.
        if (r.msg.uwMsgID == 773u) {
            EXPECT_EQ(ev[0].data.size(), 12u);
            EXPECT_EQ(Word(ev[0].data, 0), 12u);
        } else {
            EXPECT_EQ(ev[0].data, r.data);
        }
        // A true flag requires the very address that was received. A false one leaves the address
        // unchecked.
        if (r.sameAddress) {
            EXPECT_EQ(ev[0].addr, reinterpret_cast<const void *>(r.msg.sdwParam1));
        }
    }
    // The log is not cleared between the rows, so these lines can be looked for once, after the
    // loop.
    EXPECT_TRUE(LogHas("IAE_DEBUG_LOG", "Audio device[in, 0xaa000505] lists change[add]."));
    EXPECT_TRUE(LogHas("IAE_DEBUG_LOG", "engine report event, inputDev:12 outputDev:15 [15 for disconnect]"));
    EXPECT_TRUE(LogHas("IAE_DEBUG_LOG", "InCap is not found. The device has been deleted."));
}

TEST_F(Notify, ReportsWithTheWrongDataRaiseNothing)
{
    // At 1200 bytes the block is larger than the longest length passed below, 1103, so a handler
    // that reads the stated length stays inside it.
    uint8_t block[1200] = {0};
    struct Row {
        uint16_t id;
        int32_t len;
        const char *log;
    };
    // Most lengths miss one accepted in this suite by a single byte, in either direction: 11 for
    // 12 and 7 for 8, but 65 for 64 and 10 for 9.
    for (const Row &r : {Row{10, 383, "aiDevInfoRcv"}, Row{9, 383, "aoDevInfoRcv"}, Row{773, 11, "streamLinkInfoPtr"},
                         Row{776, 65, "capAtyPtr"}, Row{5, 1103, "slaveLogPtr"},
                         Row{17, 7, "The audio device list change information is empty."},
                         Row{18, 10, "The audio ultra sound decode info is empty."}}) {
        SCOPED_TRACE(r.id);
        ClearLog();
        AudSerMsg m = WithData(r.id, block, r.len);
        // A refused block still counts as handled, so the result is 0; the log line and the absent
        // event are what show the refusal.
        EXPECT_EQ(AudmCtrlProSlaveMsg(&m), 0u);
        EXPECT_TRUE(TakeEvents().empty());
        bool logged = false;
        for (const LogLine &l : LogLines()) {
            logged = logged || l.text.find(r.log) != std::string::npos;
        }
        EXPECT_TRUE(logged) << r.log;
    }
    // One byte more than the 383 refused above, but with address 0: the length alone must not be
    // enough to raise an event.
    AudSerMsg nodata = Plain(10, 0, 384);
    EXPECT_EQ(AudmCtrlProSlaveMsg(&nodata), 0u);
    EXPECT_TRUE(TakeEvents().empty());
}

// The bus reads a message without a data block as a plain one: whatever its first value looks
// like, no handler of the table takes it for a block, nor hands it on in an event.
TEST_F(Notify, PlainMessagesWithAnAddressLikeValueReadNoBlock)
{
    for (uint16_t id : {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 22, 23, 24, 27, 32, 34, 36, 770, 771,
                        773, 774, 775, 776, 777}) {
        // A short length, a moderate one and the largest positive int32_t, so a check on the
        // length alone would not keep each handler from the address.
        for (int32_t len : {4, 0x400, 0x7FFFFFFF}) {
            SCOPED_TRACE(testing::Message() << id << " len " << len);
            // The value is aligned and non-null and belongs to no block of this test, so getting
            // through the loop without a crash is part of the result.
            AudSerMsg m = Plain(id, 0x41414140, len);
            m.udwForm = AUD_MSG_FORM_PLAIN;
            EXPECT_EQ(AudmCtrlProSlaveMsg(&m), 0u);
            // Events may well be raised here, since some handlers report the bare value; what is
            // ruled out is that value as the address of the event's data.
            for (const Event &e : TakeEvents()) {
                EXPECT_NE(e.addr, reinterpret_cast<const void *>(0x41414140));
            }
        }
    }
}

TEST_F(Notify, InputDeviceListBlocks)
{
    uint8_t req[AUDM_DEV_LIST_REQ_LEN] = {0};
    for (int i = 0; i < 12; ++i) {
        // The first 12 bytes become C0 to CB, a pattern that must come back at the head of each
        // block.
        req[i] = static_cast<uint8_t>(0xC0 + i);
    }
    // 40 devices: a block of 32 and one of 8.
    std::vector<AudmDevCapacity> devs;
    for (uint32_t i = 0; i < 40u; ++i) {
        AudmDevCapacity d = Device(0xAA000100u + i, 0, 0, 0, 0, "d");
        d.subDevNum = 2u;
        // The two sub-devices of device i are i and i + 1000, so a value found in a block tells
        // which device and which place it came from.
        d.subDevs[0].subDev = i;
        d.subDevs[1].subDev = i + 1000u;
        d.subDevs[1].word = 7u;
        devs.push_back(d);
    }
    AudmNotifyInputDevList(devs.data(), 40u, req);
    std::vector<Event> ev = TakeEvents();
    ASSERT_EQ(ev.size(), 2u);
    for (const Event &e : ev) {
        EXPECT_EQ(e.type, 7u);
        EXPECT_EQ(e.subType, 0u);
        // 16 header bytes plus 32 entries of 264 bytes make 8464. The second block has the same
        // size although it holds only 8 devices; the count at byte 12 tells how many are filled.
        ASSERT_EQ(e.data.size(), 8464u);
        EXPECT_EQ(std::vector<uint8_t>(e.data.begin(), e.data.begin() + 12), std::vector<uint8_t>(req, req + 12));
    }
    EXPECT_EQ(Word(ev[0].data, 12), 32u);
    EXPECT_EQ(Word(ev[1].data, 12), 8u);
    const size_t entry = 16u + 7u * 264u; // second block, entry 7: device 39
    // Device 39 is 0xAA000100 + 0x27, so 0xAA000127.
    EXPECT_EQ(Word(ev[1].data, entry), 0xAA000127u);
    EXPECT_EQ(Word(ev[1].data, entry + 4), 2u);
    // The sub-device ids start 8 bytes into the entry, so the second lies at 12 and holds 39 +
    // 1000 = 1039.
    EXPECT_EQ(Word(ev[1].data, entry + 8 + 4), 1039u);
    // The words that belong to the sub-devices start 128 bytes behind the ids, which leaves room
    // for 32 ids of 4 bytes; the second word is the 7 set above.
    EXPECT_EQ(Word(ev[1].data, entry + 8 + 128 + 4), 7u);
    // Starts behind the eighth entry, at 16 + 8 * 264 = 2128, and runs to the end of the block.
    for (size_t off = 16u + 8u * 264u; off < 8464u; off += 4u) {
        ASSERT_EQ(Word(ev[1].data, off), 0u) << "entries past the count are zero, at " << off;
    }

    // Through the message: the table's devices, enabled by the word at byte 360.
    AudmDevCapacity a = Device(0xAA000001u, 1, 0, 1, 0, "a");
    ASSERT_EQ(AudmAddInDeviceCapacity(&a), 1u);
    AudSerMsg m = WithData(10, req, AUDM_DEV_LIST_REQ_LEN);
    EXPECT_EQ(AudmCtrlProSlaveMsg(&m), 0u);
    // A disabled request is handled with result 0 but raises no event.
    EXPECT_TRUE(TakeEvents().empty()) << "enable word 0";
    // Sets the lowest byte of the enable word on a little-endian host; the other three are already
    // 0, so the word becomes 1.
    req[AUDM_DEV_LIST_ENABLE_OFFSET] = 1u;
    EXPECT_EQ(AudmCtrlProSlaveMsg(&m), 0u);
    ev = TakeEvents();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(Word(ev[0].data, 12), 1u);
    EXPECT_EQ(Word(ev[0].data, 16), 0xAA000001u);
    // The request stays enabled while the table is emptied, so the listener still learns that
    // there are no devices.
    AudmDevCapsClear();
    EXPECT_EQ(AudmCtrlProSlaveMsg(&m), 0u);
    ev = TakeEvents();
    ASSERT_EQ(ev.size(), 1u) << "no device: one block with count 0";
    EXPECT_EQ(Word(ev[0].data, 12), 0u);
}

TEST_F(Notify, PlugEventsOutputTypesAndOperationLog)
{
    // Here typed says whether a plug report for this dev value raises a second event with the
    // output type; dev 5 raises none.
    struct Row {
        uint32_t dev;
        bool typed;
        uint32_t type;
    };
    for (const Row &r : {Row{0, true, 3}, Row{1, true, 4}, Row{2, true, 2}, Row{5, false, 0}}) {
        SCOPED_TRACE(r.dev);
        // Each row adds the same port id again with another dev value, so the previous entry has
        // to go first.
        AudmDevCapsClear();
        AudmDevCapacity o = Device(0xBB000010u, 1, r.dev, 1, 1, "spk");
        ASSERT_EQ(AudmAddOutDeviceCapacity(&o), 1u);
        AudSerMsg m = Plain(12, 0xBB000010);
        ASSERT_EQ(AudmCtrlProSlaveMsg(&m), 0u);
        std::vector<Event> ev = TakeEvents();
        // The plug event comes first and the output type event, where there is one, follows it.
        ASSERT_EQ(ev.size(), r.typed ? 2u : 1u);
        EXPECT_EQ(ev[0].subType, 2u);
        EXPECT_EQ(Word(ev[0].data, 0), 0xBB000010u);
        // The two words behind the id are the plugged and used flags. The input case below, with
        // plugged 0 and used 1, shows that the used flag is the one at byte 8.
        EXPECT_EQ(Word(ev[0].data, 4), 1u);
        EXPECT_EQ(Word(ev[0].data, 8), 1u);
        if (r.typed) {
            EXPECT_EQ(ev[1].type, 15u);
            EXPECT_EQ(ev[1].subType, 0u);
            ASSERT_EQ(ev[1].data.size(), 8u);
            EXPECT_EQ(Word(ev[1].data, 0), r.type);
            EXPECT_EQ(Word(ev[1].data, 4), 1u);
        }
    }
    EXPECT_TRUE(LogHas("IAE_OPER_LOG", "AUDIO DEVICE Output [spk] plug in, use[1]"));

    for (uint32_t dev : {0u, 2u}) {
        AudmDevCapsClear();
        // Without this the line logged for dev 0 would still be found for dev 2, whose pull-out
        // must not be logged.
        ClearLog();
        AudmDevCapacity i = Device(0xAA000010u, 3, dev, 0, 1, "mic");
        ASSERT_EQ(AudmAddInDeviceCapacity(&i), 1u);
        AudSerMsg m = Plain(11, 0xAA000010);
        ASSERT_EQ(AudmCtrlProSlaveMsg(&m), 0u);
        std::vector<Event> ev = TakeEvents();
        // An input yields the plug event alone, without the type event that outputs can add.
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(Word(ev[0].data, 8), 1u);
        EXPECT_EQ(LogHas("IAE_OPER_LOG", "AUDIO DEVICE Input [mic] pull out, use[1]"), dev != 2u) << dev;
    }
}

TEST_F(Notify, ByomWireStatusToTheManager)
{
    RecordingTask mctrl("AUDMCTRL", 0);
    ASSERT_EQ(mctrl.RegResult(), 0u);
    mctrl.Start();
    // Both devices are in the table before the first report; the input starts unplugged and the
    // output plugged.
    AudmDevCapacity in = Device(0xAA000054u, 54, 0, 0, 0, "byom mic");
    AudmDevCapacity out = Device(0xBB000009u, 9, 7, 1, 0, "byom spk");
    ASSERT_EQ(AudmAddInDeviceCapacity(&in), 1u);
    ASSERT_EQ(AudmAddOutDeviceCapacity(&out), 1u);
    // The output's report sends 1. The input's report after it also sends 1, because the output is
    // still plugged: the value stands for the two directions together.
    AudSerMsg m = Plain(12, 0xBB000009);
    ASSERT_EQ(AudmCtrlProSlaveMsg(&m), 0u);
    m = Plain(11, 0xAA000054);
    ASSERT_EQ(AudmCtrlProSlaveMsg(&m), 0u);
    // Both unplugged now: 0.
    AudmDelOutDeviceCapacity(0xBB000009u);
    out.plugged = 0u;
    ASSERT_EQ(AudmAddOutDeviceCapacity(&out), 1u);
    m = Plain(12, 0xBB000009);
    ASSERT_EQ(AudmCtrlProSlaveMsg(&m), 0u);
    // The messages arrive through the bus on the recording task, so the test waits for three
    // before taking them.
    ASSERT_TRUE(mctrl.WaitCount(3));
    std::vector<Received> got = mctrl.Take();
    ASSERT_EQ(got.size(), 3u);
    const int64_t expect[] = {1, 1, 0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].msg.uwMsgID, 2051u);
        EXPECT_EQ(got[i].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
        EXPECT_EQ(got[i].msg.sdwParam1, expect[i]) << i << ": the input pulled out keeps the output's wire";
        EXPECT_EQ(got[i].msg.sdwParam2, 0);
    }
    // The stored state of both directions must agree with the last message.
    EXPECT_EQ(AudmGetByomInWire(), 0u);
    EXPECT_EQ(AudmGetByomOutWire(), 0u);
    mctrl.Stop();
}

TEST_F(Notify, DelayTestPayloadBounded)
{
    RecordingTask ctrl("AUDCTRL", 0);
    ASSERT_EQ(ctrl.RegResult(), 0u);
    ctrl.Start();
    // Zero, a negative length and one past the maximum: both sides of the accepted range.
    for (int32_t len : {0, -5, static_cast<int32_t>(AudmMscDelayTestMaxLen() + 1u)}) {
        AudSerMsg m = Plain(36, 0, len);
        EXPECT_EQ(AudmCtrlProSlaveMsg(&m), 0u);
        // The refused length is part of the text, so each pass finds its own line although the log
        // is not cleared.
        EXPECT_TRUE(LogHas("Audm", "MSC delay test length[" + std::to_string(len) + "] refused")) << len;
    }
    // The message brings a length and no block; the payload that reaches AUDCTRL is that many zero
    // bytes.
    AudSerMsg m = Plain(36, 0, 100);
    EXPECT_EQ(AudmCtrlProSlaveMsg(&m), 0u);
    ASSERT_TRUE(ctrl.WaitCount(1));
    std::vector<Received> got = ctrl.Take();
    // A refused request that had been sent would stand in the queue ahead of this one, and the id
    // or payload checks below would then meet the wrong message.
    ASSERT_EQ(got.size(), 1u) << "only the bounded payload was sent";
    EXPECT_EQ(got[0].msg.uwMsgID, 2866u);
    EXPECT_EQ(got[0].data, std::vector<uint8_t>(100, 0));
    ctrl.Stop();
}

TEST_F(Notify, SlaveLogAndRingStatus)
{
    AudSlaveLogRecord rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.level = 3;
    rec.line = 77;
    snprintf(rec.file, sizeof(rec.file), "auds_ctrl.cpp");
    // The doubled percent sign leaves a literal %d in the record. The text has to be logged as it
    // stands; used as a format string, the %d would be replaced.
    snprintf(rec.text, sizeof(rec.text), "[cpu:1]slave says %%d hello");
    AudSerMsg m = WithData(5, &rec, sizeof(rec));
    EXPECT_EQ(AudmCtrlProSlaveMsg(&m), 0u);
    bool seen = false;
    // The file and line prefix and the text must be in the same log line, so two unrelated lines
    // can't satisfy the check between them.
    for (const LogLine &l : LogLines()) {
        if (l.module == "IAE_DEBUG_LOG" && l.text.find("[auds_ctrl.cpp:77]") != std::string::npos &&
            l.text.find("[cpu:1]slave says %d hello") != std::string::npos) {
            seen = true;
            EXPECT_EQ(l.level, 1u) << "level 3 is an error";
        }
    }
    EXPECT_TRUE(seen);

    // The value of a 771 message is kept as the ring status and can be read back after the call.
    m = Plain(771, 3);
    EXPECT_EQ(AudmCtrlProSlaveMsg(&m), 0u);
    EXPECT_EQ(AudmGetRingStatus(), 3u);
    EXPECT_TRUE(LogHas("IAE_DEBUG_LOG", "[PlayCompoundNotify MSG] param1 = [3]"));
}

}  // namespace
}  // namespace audtest
