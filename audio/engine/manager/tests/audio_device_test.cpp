// Device lookups, the sub-device maps, port state reported to the engine manager and the
// CPU-resource table, against test tasks on the real bus.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audio_device.h"
#include "audm_cpures.h"
#include "audm_dev_caps.h"
#include "audm_log.h"
#include "audm_notify.h"
#include "audm_xml_cfg.h"
#include "engine_bus.h"
#include "engine_log_capture.h"

// Checks device and CPU bookkeeping by calling it directly and reading back the return values, the
// global tables, the captured log lines and the messages that reach a recording task. Device tests
// build entries with Device and AddSub, add them to the capacity tables, then look them up or
// change their state. Where messages matter, a RecordingTask is registered under the name of the
// receiving task before the calls are made, and Drain or WaitCount collects what arrived. The
// tables and the XML configuration are process-wide, so the fixtures reset or restore them around
// each of their tests.
extern "C" size_t AudDeviceHeadersCheckedInC(void);

namespace audtest {
namespace {

// Must differ from the ids the code under test sends: Drain stops at this id and leaves such a
// message out of its result.
constexpr uint16_t kSentinel = 0x7FF0u;

AudmDevCapacity Device(uint32_t portId, uint32_t adaptId, uint8_t plugged = 0, const char16_t *id = u"")
{
    // The zero fill matters beyond the fields set below: it gives no sub-devices, the unused
    // state, and the terminator behind the copied device id.
    AudmDevCapacity e;
    std::memset(&e, 0, sizeof(e));
    e.portId = portId;
    e.adaptId = adaptId;
    e.plugged = plugged;
    // The name follows the port id in hex, so port 0xAA000003 becomes "devaa000003"; the log check
    // in the port state test relies on this form.
    snprintf(e.devName, sizeof(e.devName), "dev%x", portId);
    // Copies at most AUDM_DEV_ID_LEN - 1 characters, so a longer id is cut and still ends in a
    // zero.
    for (size_t i = 0; id[i] != 0 && i + 1u < AUDM_DEV_ID_LEN; ++i) {
        e.deviceId[i] = id[i];
    }
    return e;
}

void AddSub(AudmDevCapacity &e, uint32_t subDev, uint32_t equipId, const char *name = "sub")
{
    // Takes the next slot and raises the count in one step. The index is not checked here, so a
    // caller adds at most AUDM_SUB_DEV_MAX to one entry.
    AudmSubDevCap &s = e.subDevs[e.subDevNum++];
    s.subDev = subDev;
    s.equipId = equipId;
    snprintf(s.subDevName, sizeof(s.subDevName), "%s", name);
}

// Everything task got up to a sentinel message sent after the calls under test (the bus keeps
// one sender's order), without the sentinel and without the slave log lines.
std::vector<Received> Drain(RecordingTask &task, std::vector<std::string> *slaveLogs = nullptr)
{
    AudSerMsg s;
    std::memset(&s, 0, sizeof(s));
    s.uwMsgID = kSentinel;
    EXPECT_EQ(AudsSendSimpleMsgToAudmCtrl(&s), 0u);
    std::vector<Received> all;
    for (;;) {
        // Messages may arrive in several batches, so the loop waits and takes again until a batch
        // holds the sentinel. If the wait fails, the test is marked failed and what came so far is
        // returned.
        if (!task.WaitCount(1)) {
            ADD_FAILURE() << "no sentinel";
            return all;
        }
        bool done = false;
        for (Received &r : task.Take()) {
            if (r.msg.uwMsgID == kSentinel) {
                done = true;
            } else if (r.msg.uwMsgID != AUDS_MSG_SLAVE_LOG) {
                all.push_back(r);
            } else if (slaveLogs != nullptr && r.data.size() == sizeof(AudSlaveLogRecord)) {
                // Reached only when the data is exactly one record long, so the copy stays within
                // the received bytes. Log messages of another size are dropped without a failure.
                AudSlaveLogRecord rec;
                std::memcpy(&rec, r.data.data(), sizeof(rec));
                // Ends the text inside the record, so building the string below cannot run past
                // it.
                rec.text[sizeof(rec.text) - 1u] = '\0';
                slaveLogs->push_back(rec.text);
            }
        }
        // Checked after the whole batch has been sorted, not at the sentinel itself.
        if (done) {
            return all;
        }
    }
}

// Starts with empty capacity tables and an empty log. The add calls return the new number of
// entries, so the 1, 2, 3 expected in the tests hold only from an empty table.
class Devices : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudmDevCapsClear();
        ClearLog();
    }
    void TearDown() override { AudmDevCapsClear(); }
};

TEST_F(Devices, PortStateUpdatesAsRows)
{
    RecordingTask mctrl("AUDMCTRL", 0);
    ASSERT_EQ(mctrl.RegResult(), 0u);
    mctrl.Start();
    enum Call { kInPlug, kInUse, kOutPlug, kOutUse };
    // The rows run in order on the same entries and build on each other: "pulled out" gives a
    // message because the row before left the port plugged. Moving or inserting a row can change
    // what later ones expect.
    struct Row {
        const char *name;
        Call call;
        uint32_t adaptId;
        uint32_t state;
        // The value passed to the update call; expectByte is what is read back afterwards. With
        // state 5 the byte reads 1.
        uint8_t expectByte;
        int messages; // MSG_SYS_INPUT_DEV_EVENT / MSG_SYS_OUTPUT_DEV_EVENT expected
        uint16_t msgId;
        // Compared only in rows that expect a message, hence 0 in the others.
        uint32_t portId;
    };
    // Inputs: adapter 3 (port 0xAA000003, plugged), adapter 4 (port 0, so no message), adapter 3
    // again behind it (only the first entry is looked at). Outputs: adapter 5 and adapter 67.
    const Row rows[] = {
        {"plugged again: nothing", kInPlug, 3, 1, 1, 0, 11, 0},
        {"5 differs from 1: stored as 1, sent", kInPlug, 3, 5, 1, 1, 11, 0xAA000003u},
        {"pulled out", kInPlug, 3, 0, 0, 1, 11, 0xAA000003u},
        {"port id 0: state changes, no message", kInPlug, 4, 1, 1, 0, 11, 0},
        {"use", kInUse, 3, 1, 1, 1, 11, 0xAA000003u},
        {"unknown adapter", kInUse, 99, 1, 0, 0, 11, 0},
        {"output plug", kOutPlug, 5, 1, 1, 1, 12, 0xBB000005u},
        {"output use", kOutUse, 5, 2, 1, 1, 12, 0xBB000005u},
        {"output adapter 67 ignored", kOutPlug, 67, 1, 0, 0, 12, 0},
    };
    AudmDevCapacity a = Device(0xAA000003u, 3, 1), b = Device(0u, 4), c = Device(0xAA000033u, 3);
    AudmDevCapacity o = Device(0xBB000005u, 5), p = Device(0xBB000067u, 67);
    ASSERT_EQ(AudmAddInDeviceCapacity(&a), 1u);
    ASSERT_EQ(AudmAddInDeviceCapacity(&b), 2u);
    ASSERT_EQ(AudmAddInDeviceCapacity(&c), 3u);
    ASSERT_EQ(AudmAddOutDeviceCapacity(&o), 1u);
    ASSERT_EQ(AudmAddOutDeviceCapacity(&p), 2u);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        uint8_t byte = 0;
        switch (r.call) {
        case kInPlug:
            AudUpdateInPortPlug(r.adaptId, r.state);
            byte = AudIsInPortPlugged(r.adaptId);
            break;
        case kInUse:
            AudUpdateInPortUse(r.adaptId, r.state);
            // The row with adapter 99 has no entry, so the lookup gives null and the byte counts
            // as 0. The output use case below needs no such check, as its one row uses adapter 5,
            // which was added.
            byte = AudmGetInDevCapByAdaptId(r.adaptId) != nullptr ? AudmGetInDevCapByAdaptId(r.adaptId)->used : 0u;
            break;
        case kOutPlug:
            AudUpdateOutPortPlug(r.adaptId, r.state);
            byte = AudIsOutPortPlugged(r.adaptId);
            break;
        case kOutUse:
            AudUpdateOutPortUse(r.adaptId, r.state);
            byte = AudmGetOutDevCapByAdaptId(r.adaptId)->used;
            break;
        }
        EXPECT_EQ(byte, r.expectByte);
        std::vector<std::string> logs;
        // Draining after every row keeps a late message from being counted in the next one, and
        // proves "no message" without a timed wait.
        std::vector<Received> got = Drain(mctrl, &logs);
        // The log line carries the state as passed, 5, although the stored byte is 1.
        if (r.call == kInPlug && r.state == 5u) {
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_NE(logs[0].find("audio update in port[devaa000003:3] plug[5]."), std::string::npos) << logs[0];
        }
        // Fatal on a mismatch, so got[0] below exists whenever one message is expected.
        ASSERT_EQ(got.size(), static_cast<size_t>(r.messages));
        if (r.messages == 1) {
            EXPECT_EQ(got[0].msg.uwMsgID, r.msgId);
            EXPECT_EQ(got[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDCTRL));
            EXPECT_EQ(static_cast<uint32_t>(got[0].msg.sdwParam1), r.portId);
            EXPECT_EQ(got[0].msg.sdwParam2, 0);
        }
    }
    EXPECT_EQ(AudmGetInDevCapByPortId(0xAA000033u)->plugged, 0u) << "only the first entry of an adapter";
    mctrl.Stop();
}

TEST(DeviceHeaders, CompileInC)
{
    // The right side sums four struct sizes as this C++ unit sees them, so a size that differs on
    // one side only makes the totals part.
    EXPECT_EQ(AudDeviceHeadersCheckedInC(),
              sizeof(AudmDevCapacity) + sizeof(AudmSubDevList) + sizeof(AudmCpuResEntry) + sizeof(AudmUpStreamPort));
}

TEST_F(Devices, LookupsReturnTheFirstMatch)
{
    // Keys are shared on purpose: a and b have adapter 7, a and c have port 0xAA000001, and
    // equipment 12 is in both a and b. Each shared key must give a, the entry added first, while
    // 40 leads to b alone.
    AudmDevCapacity a = Device(0xAA000001u, 7, 0, u"alsa_input.pci-0000_00_1f.3.analog-stereo");
    AudmDevCapacity b = Device(0xAA000002u, 7, 0, u"source.two");
    AudmDevCapacity c = Device(0xAA000001u, 8);
    AddSub(a, 0, 12);
    AddSub(b, 1, 40);
    AddSub(b, 2, 12);
    ASSERT_EQ(AudmAddInDeviceCapacity(&a), 1u);
    ASSERT_EQ(AudmAddInDeviceCapacity(&b), 2u);
    ASSERT_EQ(AudmAddInDeviceCapacity(&c), 3u);
    AudmDevCapacity o = Device(0xBB000500u, 18, 0, u"sink.one");
    ASSERT_EQ(AudmAddOutDeviceCapacity(&o), 1u);

    ASSERT_NE(AudmGetInDevCapByPortId(0xAA000001u), nullptr);
    EXPECT_EQ(AudmGetInDevCapByPortId(0xAA000001u)->adaptId, 7u);
    EXPECT_EQ(AudmGetInDevCapByAdaptId(7u)->portId, 0xAA000001u);
    EXPECT_EQ(AudmGetInDevCapByEquipId(40u)->portId, 0xAA000002u);
    EXPECT_EQ(AudmGetInDevCapByEquipId(12u)->portId, 0xAA000001u);
    EXPECT_EQ(AudmGetInDevCapByEquipId(99u), nullptr);
    EXPECT_EQ(AudmGetInDevCapByDeviceId(u"source.two")->portId, 0xAA000002u);
    EXPECT_EQ(AudmGetOutDevCapByDeviceId(u"sink.one")->portId, 0xBB000500u);
    EXPECT_EQ(AudmGetOutDevCapByPortId(0xBB000500u)->adaptId, 18u);
    EXPECT_EQ(AudmGetOutDevCapByAdaptId(19u), nullptr);
    EXPECT_EQ(AudmGetInDevCapByDeviceId(u"source.tw"), nullptr) << "a prefix is no match";
    // The spelling follows the logged text, so the two have to change together.
    EXPECT_TRUE(LogHas("IAE_DEBUG_LOG", "GetInCapByDeviceId faill"));
    EXPECT_EQ(AudmGetInDevCapByDeviceId(nullptr), nullptr);
    EXPECT_TRUE(LogHas("IAE_DEBUG_LOG", "Get InCap ByDeviceId deviceId null"));
    EXPECT_EQ(AudmGetOutDevCapByDeviceId(nullptr), nullptr);
}

// The maps are built once per process: this is the only test that looks them up.
TEST_F(Devices, EquipMapsBuiltOnceByConcurrentFirstLookups)
{
    // Inputs map sub-devices 0 to 179 and outputs 0 to 89. The values 180 and 90 lie just past
    // that and are also the answer for a number with no mapping, as the lookups of 5 and 4 show
    // below.
    EXPECT_EQ(AudmInEquipIdToPort(180u), 180u);
    EXPECT_EQ(AudmOutEquipIdToPort(90u), 90u);
    // Filled after those calls: 180 and 90 did not build the maps.
    AudmDevCapacity in = Device(0xAA000001u, 1);
    AddSub(in, 0, 30);
    // 179 is the last input slot and 180 the first number beyond it, so the build meets both sides
    // of the limit; output sub-device 90 does the same for the other map.
    AddSub(in, 179, 31);
    AddSub(in, 180, 32);
    AudmDevCapacity in2 = Device(0xAA000002u, 2);
    AddSub(in2, 0, 77); // a later sub-device of the same number wins the slot
    ASSERT_EQ(AudmAddInDeviceCapacity(&in), 1u);
    ASSERT_EQ(AudmAddInDeviceCapacity(&in2), 2u);
    AudmDevCapacity out = Device(0xBB000001u, 1);
    AddSub(out, 3, 40);
    AddSub(out, 90, 41);
    ASSERT_EQ(AudmAddOutDeviceCapacity(&out), 1u);

    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    // Each thread writes its own pair, 2t and 2t + 1, so no lock is needed, and the results are
    // read after the joins.
    std::vector<uint32_t> results(8);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            // Holds every thread until all four run, so that their first lookups fall close
            // together. The 4 must equal the number of threads started: with fewer, they would
            // spin forever.
            while (ready.load() < 4) {
                std::this_thread::yield();
            }
            results[2 * t] = AudmInEquipIdToPort(179u);
            results[2 * t + 1] = AudmOutEquipIdToPort(3u);
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(results[2 * t], 31u);
        EXPECT_EQ(results[2 * t + 1], 40u);
    }
    EXPECT_EQ(AudmInEquipIdToPort(0u), 77u);
    EXPECT_EQ(AudmInEquipIdToPort(5u), 180u) << "not mapped";
    EXPECT_EQ(AudmOutEquipIdToPort(4u), 90u);
    AudmDelInDeviceCapacity(0xAA000001u);
    EXPECT_EQ(AudmInEquipIdToPort(179u), 31u) << "later changes do not rebuild the map";
}

TEST_F(Devices, SubDeviceListsAndTheirPrint)
{
    AudmDevCapacity a = Device(1u, 1), inner = Device(2u, 2);
    // This sets the entry apart from a, whose dev is 0: listing with true leaves it out, listing
    // with false includes it.
    inner.dev = 5u;
    for (uint32_t k = 0; k < 4; ++k) {
        AddSub(a, k, 10u + k, ("a" + std::to_string(k)).c_str());
    }
    AddSub(inner, 0, 99, "inner");
    ASSERT_EQ(AudmAddInDeviceCapacity(&a), 1u);
    ASSERT_EQ(AudmAddInDeviceCapacity(&inner), 2u);
    AudmSubDevList list;
    // Listing appends behind count, so the list must be zeroed before its first use. The second
    // call below therefore gives 4 + 4 + 1 = 9, with a's sub-devices in it twice.
    std::memset(&list, 0, sizeof(list));
    AudmListInSubDevs(&list, true);
    ASSERT_EQ(list.count, 4u);
    EXPECT_FALSE(AudmSubDevListHas(&list, 99u));
    AudmListInSubDevs(&list, false);
    EXPECT_EQ(list.count, 9u) << "appended behind what the list held";
    EXPECT_TRUE(AudmSubDevListHas(&list, 99u));

    AudStrBuff *text = AudStrBuffCreate(6072u);
    ASSERT_NE(text, nullptr);
    AudmSubDevList four;
    std::memset(&four, 0, sizeof(four));
    AudmListInSubDevs(&four, true);
    AudmPrintSubDevList(&four, text, "input");
    // In the expected text a line break follows the third entry and the last one; the padding is
    // part of the comparison.
    EXPECT_STREQ(AudStrBufStr(text),
                 ">> <input>--------------------------------------------\n"
                 "  |   10 : a0                  "
                 "  |   11 : a1                  "
                 "  |   12 : a2                  \r\n"
                 "  |   13 : a3                  \r\n");
    AudStrBuffDestroy(text);

    // 25 devices of 32 sub-devices fill the 120 places and stop there.
    AudmDevCapsClear();
    for (uint32_t i = 0; i < AUDM_DEV_CAPS_MAX; ++i) {
        AudmDevCapacity d = Device(0x100u + i, i);
        // 120 is no multiple of 32: three devices give 96 and the fourth fills the last 24 places,
        // so the limit is hit in the middle of a device.
        for (uint32_t k = 0; k < AUDM_SUB_DEV_MAX; ++k) {
            AddSub(d, k, k);
        }
        ASSERT_EQ(AudmAddOutDeviceCapacity(&d), i + 1u);
    }
    std::memset(&list, 0, sizeof(list));
    AudmListOutSubDevs(&list);
    EXPECT_EQ(list.count, AUDM_SUB_DEV_LIST_MAX);
}

// Sets up two CPUs that differ in masterctrl, so a test can tell whose configuration a message
// carries. The configuration is shared, so it is saved whole and put back afterwards.
class CpuRes : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudmXmlCfg *cfg = AudmXmlLoaderCfg();
        saved_ = *cfg;
        cfg->cpuNum = 2;
        cfg->cpuCfg[0].cpuId = 0x10;
        cfg->cpuCfg[0].masterctrl = 1;
        cfg->cpuCfg[0].slavectrl = 1;
        cfg->cpuCfg[1].cpuId = 0x20;
        cfg->cpuCfg[1].masterctrl = 0;
        cfg->cpuCfg[1].slavectrl = 1;
        // Comes after the configuration is filled in, because the table is built from it.
        ASSERT_EQ(AudmInitCpuRes(), 0u);
    }
    void TearDown() override
    {
        AudmDelCpuRes();
        *AudmXmlLoaderCfg() = saved_;
    }
    // Builds a report as AUDCTRL sends it: the CPU id in the first parameter, the status in the
    // second. The tests use id 3 for "started" and id 4 for "configured".
    static AudSerMsg Report(uint16_t id, uint32_t cpu, int32_t status)
    {
        AudSerMsg m;
        std::memset(&m, 0, sizeof(m));
        m.udwTaskID = TASKIDX_AUDCTRL;
        m.uwMsgID = id;
        m.sdwParam1 = static_cast<intptr_t>(cpu);
        m.sdwParam2 = status;
        return m;
    }
    AudmXmlCfg saved_;
};

TEST_F(CpuRes, ConfigurationSentOnceToEachAfterTheLastStartReport)
{
    RecordingTask ctrl("AUDCTRL", 0);
    ASSERT_EQ(ctrl.RegResult(), 0u);
    ctrl.Start();
    uint32_t ids[4] = {0};
    ASSERT_EQ(AudmGetCpuResIds(ids, 4), 2u);
    EXPECT_EQ(ids[0], 0x10u);
    EXPECT_EQ(ids[1], 0x20u);
    // Runs both report orders with the same expectations: the messages go out in table order,
    // whichever CPU reports last.
    for (const std::vector<uint32_t> &order : {std::vector<uint32_t>{0x10u, 0x20u}, {0x20u, 0x10u}}) {
        SCOPED_TRACE(order[0]);
        // Rebuilding the table clears the started state, so the second pass counts from 0 again.
        AudmDelCpuRes();
        ASSERT_EQ(AudmInitCpuRes(), 0u);
        AudSerMsg m = Report(3, order[0], 0);
        AudmCtrlProSlaveInitOk(&m); // status 0 does not count
        m = Report(3, order[0], 1);
        AudmCtrlProSlaveInitOk(&m);
        AudmCtrlProSlaveInitOk(&m); // the same CPU again counts once
        // By now four reports have come in and one may count. If the zero status, the repeat or
        // the unknown CPU counted too, the total of 2 would be reached before order[1] has
        // started.
        m = Report(3, 0x99u, 1);
        AudmCtrlProSlaveInitOk(&m); // no such CPU
        AudmCpuResEntry e;
        ASSERT_EQ(AudmGetCpuResEntry(order[0], &e), 1u);
        EXPECT_EQ(e.started, 1u);
        m = Report(3, order[1], 1);
        AudmCtrlProSlaveInitOk(&m);
        ASSERT_TRUE(ctrl.WaitCount(2));
        std::vector<Received> got = ctrl.Take();
        ASSERT_EQ(got.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const uint32_t cpu = 0x10u * static_cast<uint32_t>(i + 1u);
            EXPECT_EQ(got[i].msg.uwMsgID, 1009u);
            EXPECT_EQ(got[i].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
            // Fatal on a mismatch, since the copy below takes sizeof(sent) bytes from the data.
            ASSERT_EQ(got[i].data.size(), 24u);
            AudmCpuResEntry sent;
            std::memcpy(&sent, got[i].data.data(), sizeof(sent));
            EXPECT_EQ(sent.cpuId, cpu) << "one to each CPU, in table order";
            EXPECT_EQ(sent.started, 1u);
            EXPECT_EQ(sent.configured, 0u);
            // Word 0 carries masterctrl, 1 for CPU 0x10 and 0 for 0x20; word 1 carries slavectrl,
            // 1 for both.
            EXPECT_EQ(sent.cfgWords[0], i == 0 ? 1u : 0u);
            EXPECT_EQ(sent.cfgWords[1], 1u);
            EXPECT_EQ(sent.spare, 0u);
        }
        m = Report(3, order[1], 1);
        AudmCtrlProSlaveInitOk(&m);
        EXPECT_TRUE(LogHas("Audm", "StartOKCpuNum<2> = TotalCpuNum<2>"));
    }
    ctrl.Stop();
}

TEST_F(CpuRes, ConfiguredReportsCountOnce)
{
    AudSerMsg m = Report(4, 0x10u, 0);
    AudmCtrlProSlaveCfgOk(&m);
    AudmCpuResEntry e;
    ASSERT_EQ(AudmGetCpuResEntry(0x10u, &e), 1u);
    EXPECT_EQ(e.configured, 0u) << "status 0 does not configure";
    // The status is kept as sent, 7 and not 1. The later 9 neither replaces it nor raises the
    // count, so the log still says 1 of 2.
    m = Report(4, 0x10u, 7);
    AudmCtrlProSlaveCfgOk(&m);
    m = Report(4, 0x10u, 9);
    AudmCtrlProSlaveCfgOk(&m);
    ASSERT_EQ(AudmGetCpuResEntry(0x10u, &e), 1u);
    EXPECT_EQ(e.configured, 7u) << "the first non-zero status is kept";
    EXPECT_TRUE(LogHas("Audm", "startOKCpu<1>  totalCpu<2>"));
    m = Report(4, 0x20u, 1);
    AudmCtrlProSlaveCfgOk(&m);
    ASSERT_EQ(AudmGetCpuResEntry(0x20u, &e), 1u);
    EXPECT_EQ(e.configured, 1u);
    AudmCtrlProSlaveCfgOk(nullptr);
    EXPECT_TRUE(LogHas("Audm", "Check pointer Failed ! msgPtr is NULL"));
    // Through the slave-message table too.
    AudmDelCpuRes();
    ASSERT_EQ(AudmInitCpuRes(), 0u);
    m = Report(3, 0x10u, 1);
    // 0 means the id was found in the handler table; the entry read next shows that the start
    // handler really ran.
    EXPECT_EQ(AudmCtrlProSlaveMsg(&m), 0u);
    ASSERT_EQ(AudmGetCpuResEntry(0x10u, &e), 1u);
    EXPECT_EQ(e.started, 1u);
}

TEST_F(CpuRes, InitWithoutCpus)
{
    // The fixture has already built a table, so it is released before the next build.
    AudmDelCpuRes();
    // Not undone here, because TearDown restores the saved configuration.
    AudmXmlLoaderCfg()->cpuNum = 0;
    // Zero CPUs is reported as a failure, with the same log line as a failed allocation.
    EXPECT_EQ(AudmInitCpuRes(), 1u);
    EXPECT_TRUE(LogHas("Audm", "Malloc Cpu Res Failed!"));
    // More CPUs than the configuration has places for: the build still succeeds, and the table is
    // held to AUDM_CPU_CFG_NUM entries.
    AudmXmlLoaderCfg()->cpuNum = 9;
    EXPECT_EQ(AudmInitCpuRes(), 0u);
    uint32_t ids[8];
    EXPECT_EQ(AudmGetCpuResIds(ids, 8), AUDM_CPU_CFG_NUM) << "no more CPUs than the configuration holds";
}

}  // namespace
}  // namespace audtest
