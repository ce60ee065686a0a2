// The engine's sending functions on the real bus, between test tasks under audio task names: what
// each one puts on the bus and what the receiving task parses from it, the data block's copy,
// broadcasts past a failing CPU and the result codes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "aud_engine_msg.h"
#include "aud_msg_cpus.h"
#include "aud_msg_ids.h"
#include "audio_entry.h"
#include "audm_log.h"
#include "engine_bus.h"
#include "engine_log_capture.h"

namespace audtest {
namespace {

// The two values differ so that a log line shows which CPU was meant: 0x10 prints as 16 in the
// slave log's "[cpu:16]" prefix, and 0x20 appears as dstCpu[0x20] when the second send of a
// broadcast fails.
constexpr uint32_t kCpuA = 0x10u;
constexpr uint32_t kCpuB = 0x20u;

// Stands behind the four single-CPU readers, so a send that looks up one CPU gets 0x10. The slave
// log test relies on that value for its expected text.
uint32_t OneCpu()
{
    return kCpuA;
}

// Fills the caller's array and returns how many ids it wrote. With room for fewer than two it
// writes nothing and returns 0, so a short buffer gives an empty list, not a partial one.
uint32_t TwoCpus(uint32_t *ids, uint32_t max)
{
    if (max < 2u) {
        return 0;
    }
    ids[0] = kCpuA;
    ids[1] = kCpuB;
    return 2;
}

// The CPU readers and the captured log are shared by the whole process, so they are set up before
// each test and the readers are taken out after it. A test may install other readers on top, as
// FailSecondCpu does, because TearDown clears whichever set is current.
class MsgBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The slots are positional: four readers that answer one id, then three that fill a list.
        // Broadcasts under this set therefore go to two CPUs, and both sends end in this process.
        const AudMsgCpuReaders readers = {OneCpu, OneCpu, OneCpu, OneCpu, TwoCpus, TwoCpus, TwoCpus};
        AudMsgSetCpuReaders(&readers);
        ClearLog();
    }
    void TearDown() override { AudMsgSetCpuReaders(nullptr); }
};

// One row per sending function. The lambda fixes the arguments the test does not vary, so a single
// loop can drive functions with different signatures through the same checks.
struct SendCase {
    const char *what;
    std::function<uint32_t(AudSerMsg *)> send;
    uint32_t src;       // the source id the send writes
    const char *dst;    // the receiving task
    // Chooses both what the test puts in the two parameters (an address and a length, or plain
    // numbers) and what it expects the receiver to parse from them.
    bool data;          // a data message
    // Two for broadcasts, since TwoCpus lists two ids and both lead to the same task here; one for
    // the other sends.
    size_t copies;      // messages that arrive
};

// The last argument of the functions that take one is 0 in the plain rows and 1 in the data rows.
// Where a function has no source argument, the row states the id it writes itself: AUDMCTRL for
// the Audm functions and AUDCTRL for the Auds ones.
std::vector<SendCase> SendCases()
{
    return {
        {"AudmTransferMsg simple", [](AudSerMsg *m) { return AudmTransferMsg(TASKIDX_AUDAO, TASKIDX_AUDSWH, m, 0); },
         TASKIDX_AUDAO, "AUDSWH", false, 1},
        {"AudmTransferMsg data", [](AudSerMsg *m) { return AudmTransferMsg(TASKIDX_AUDAI, TASKIDX_AUDCTRL, m, 1); },
         TASKIDX_AUDAI, "AUDCTRL", true, 1},
        {"AudmMscSendWithData", [](AudSerMsg *m) { return AudmMscSendWithData(kCpuB, TASKIDX_AUDAO, m); },
         TASKIDX_AUDMCTRL, "AUDAO", true, 1},
        {"AudmMscSendSimpleMsg", [](AudSerMsg *m) { return AudmMscSendSimpleMsg(kCpuB, TASKIDX_AUDAO, m); },
         TASKIDX_AUDMCTRL, "AUDAO", false, 1},
        {"AudmMscBroadcastSimpMsg", [](AudSerMsg *m) { return AudmMscBroadcastSimpMsg(m, TASKIDX_AUDAO); },
         TASKIDX_AUDMCTRL, "AUDAO", false, 2},
        {"AudmMscBroadcastDataMsg", [](AudSerMsg *m) { return AudmMscBroadcastDataMsg(m); }, TASKIDX_AUDMCTRL,
         "AUDCTRL", true, 2},
        {"AudmMscTransferSimpleMsg2CodecCpu", [](AudSerMsg *m) { return AudmMscTransferSimpleMsg2CodecCpu(m); },
         TASKIDX_AUDMCTRL, "AUDCTRL", false, 1},
        {"AudmMscTransferDataMsg2CodecCpu", [](AudSerMsg *m) { return AudmMscTransferDataMsg2CodecCpu(m); },
         TASKIDX_AUDMCTRL, "AUDCTRL", true, 1},
        {"AudsTransferMsg", [](AudSerMsg *m) { return AudsTransferMsg(TASKIDX_AUDDEC, TASKIDX_AUDMCTRL, m, 0); },
         TASKIDX_AUDDEC, "AUDMCTRL", false, 1},
        {"AudsTransferMsg2DstCpu",
         [](AudSerMsg *m) { return AudsTransferMsg2DstCpu(kCpuB, TASKIDX_AUDMAEC, TASKIDX_AUDAO, m, 1); },
         TASKIDX_AUDMAEC, "AUDAO", true, 1},
        {"AudsMscTransferDataMsgGeneric", [](AudSerMsg *m) { return AudsMscTransferDataMsgGeneric(m, 7, TASKIDX_AUDAO); },
         TASKIDX_AUDCTRL, "AUDAO", true, 1},
        {"AudsSendDataMsgToAudmCtrl", [](AudSerMsg *m) { return AudsSendDataMsgToAudmCtrl(m); }, TASKIDX_AUDCTRL,
         "AUDMCTRL", true, 1},
        {"AudsSendSimpleMsgToAudmCtrl", [](AudSerMsg *m) { return AudsSendSimpleMsgToAudmCtrl(m); }, TASKIDX_AUDCTRL,
         "AUDMCTRL", false, 1},
        {"AudsSendDataMsgToAudSwh", [](AudSerMsg *m) { return AudsSendDataMsgToAudSwh(m, TASKIDX_API); }, TASKIDX_API,
         "AUDSWH", true, 1},
        {"AudsMscBroadcastMsg simple",
         [](AudSerMsg *m) { return AudsMscBroadcastMsg(TASKIDX_AUDVQE, TASKIDX_AUDAO, m, 0); }, TASKIDX_AUDVQE,
         "AUDAO", false, 2},
        {"AudsMscBroadcastMsg data",
         [](AudSerMsg *m) { return AudsMscBroadcastMsg(TASKIDX_AUDMONIT, TASKIDX_AUDMCTRL, m, 1); }, TASKIDX_AUDMONIT,
         "AUDMCTRL", true, 2},
    };
}

TEST_F(MsgBus, EverySendArrivesParsedWithItsSourceWrittenIntoTheCallersMessage)
{
    // All four receivers stay registered through the whole loop, so a message sent to the wrong
    // one of them is recorded and not lost.
    RecordingTask mctrl("AUDMCTRL", 0), ctrl("AUDCTRL", 0), ao("AUDAO", 0), swh("AUDSWH", 0);
    std::map<std::string, RecordingTask *> tasks = {
        {"AUDMCTRL", &mctrl}, {"AUDCTRL", &ctrl}, {"AUDAO", &ao}, {"AUDSWH", &swh}};
    for (auto &t : tasks) {
        ASSERT_EQ(t.second->RegResult(), OS_MSG_OK);
        t.second->Start();
    }
    // Raised before use, so the first row sends 2001 and each row has its own id. A message left
    // over from an earlier row would then fail the id check of a later one.
    uint16_t id = 2000;
    for (const SendCase &c : SendCases()) {
        SCOPED_TRACE(c.what);
        ++id;
        AudSerMsg msg = {};
        // A value no row expects as its source: finding c.src here after the send shows that the
        // function wrote the field in the caller's own message.
        msg.udwTaskID = 99;
        msg.uwMsgID = id;
        // Has its top bit set, so a sub id that was sign-extended or cut to fewer bits on the way
        // would not compare equal.
        msg.uwSubMsgID = 0xBEEF;
        // Not a multiple of 2, 4 or 8, so a length rounded up for alignment would show in the
        // received size.
        const size_t len = 37;
        auto *block = new uint8_t[len];
        for (size_t i = 0; i < len; ++i) {
            // The pattern depends on the row's id, so bytes of an earlier block do not pass for
            // this one. For id 2001 the first byte is 209 (2001 modulo 256), the next 216, and the
            // eighth wraps from 258 to 2.
            block[i] = static_cast<uint8_t>(i * 7u + id);
        }
        // Kept as an integer because the pointer's value may not be used once the block is
        // deleted, while the address is still compared further down.
        const uintptr_t blockAddr = reinterpret_cast<uintptr_t>(block);
        if (c.data) {
            msg.sdwParam1 = static_cast<intptr_t>(blockAddr);
            msg.sdwParam2 = static_cast<int32_t>(len);
        } else {
            // Values that are neither an address nor a usable length. The -7 must survive the trip
            // through the wider first parameter, and INT32_MAX would ask for a huge copy if a
            // plain message were taken for a data message.
            msg.sdwParam1 = -7;
            msg.sdwParam2 = INT32_MAX;
        }
        ASSERT_EQ(c.send(&msg), 0u);
        EXPECT_EQ(msg.udwTaskID, c.src);
        // The bus has its own copy: the sender's block may go at once (a read of it by the
        // handler would be a use after free).
        std::vector<uint8_t> sent(block, block + len);
        delete[] block;
        RecordingTask &task = *tasks.at(c.dst);
        // The receiver runs on its own, so the test waits for the expected number before it takes
        // them. Take also empties the record, which the check at the end of the loop depends on.
        ASSERT_TRUE(task.WaitCount(c.copies));
        const std::vector<Received> got = task.Take();
        ASSERT_EQ(got.size(), c.copies);
        for (const Received &r : got) {
            EXPECT_EQ(r.parse, 0u);
            EXPECT_EQ(r.msg.udwTaskID, c.src);
            EXPECT_EQ(r.msg.uwMsgID, id);
            EXPECT_EQ(r.msg.uwSubMsgID, 0xBEEF);
            if (c.data) {
                EXPECT_EQ(r.data, sent);
                // The copy was made while the sender's block was still allocated, so the two
                // cannot share an address. Equal addresses would mean that the pointer itself had
                // been passed on.
                EXPECT_NE(r.dataAddr, blockAddr);
                // Parsing points the first parameter at the receiver's copy, so a handler reads
                // the data through the message exactly as the sender laid it out.
                EXPECT_EQ(r.msg.sdwParam1, static_cast<intptr_t>(r.dataAddr));
                EXPECT_EQ(r.msg.sdwParam2, static_cast<int32_t>(len));
            } else {
                EXPECT_TRUE(r.data.empty());
                EXPECT_EQ(AudSerMsgParam1I32(&r.msg), -7);
                EXPECT_EQ(r.msg.sdwParam2, INT32_MAX);
            }
        }
        // Includes the task that was just emptied: this finds an extra copy at the right receiver
        // as well as a message that went to another one.
        for (auto &t : tasks) {
            EXPECT_TRUE(t.second->Take().empty()) << t.first;
        }
    }
}

// A service task's log line reaches the manager task as the 1104-byte record, byte for byte, from
// AUDCTRL; a line whose record cannot be made, or whose send fails, gives 1.
TEST_F(MsgBus, SlaveLogSendsItsRecordToTheManagerTask)
{
    AudSlaveLogRecord want;
    // The comparison below covers the whole record, so the bytes after each string's terminator
    // and any padding must be zero here, as they must be in the record that was sent.
    std::memset(&want, 0, sizeof(want));
    want.level = 2;
    want.line = 77;
    // The path passed in mixes both kinds of separator, "audio\engine/service/auds_ctrl.cpp", and
    // just the part after the last one is kept.
    std::strcpy(want.file, "auds_ctrl.cpp");
    // The prefix is the CPU id in decimal, 16 for OneCpu's 0x10, followed by the formatted message
    // with 5 and "ao" filled in.
    std::strcpy(want.text, "[cpu:16]volume 5 of ao");
    {
        // The inner scope ends the manager task before the last call of the test, which needs a
        // bus without one.
        RecordingTask mctrl("AUDMCTRL", 0);
        ASSERT_EQ(mctrl.RegResult(), OS_MSG_OK);
        mctrl.Start();
        EXPECT_EQ(AudsSlaveLog(2, "audio\\engine/service/auds_ctrl.cpp", 77u, "volume %d of %s", 5, "ao"), 0u);
        ASSERT_TRUE(mctrl.WaitCount(1));
        std::vector<Received> got = mctrl.Take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].parse, 0u);
        EXPECT_EQ(got[0].msg.udwTaskID, TASKIDX_AUDCTRL);
        EXPECT_EQ(got[0].msg.uwMsgID, AUDS_MSG_SLAVE_LOG);
        EXPECT_EQ(got[0].msg.sdwParam2, 1104);
        ASSERT_EQ(got[0].data.size(), sizeof(want));
        EXPECT_EQ(std::memcmp(got[0].data.data(), &want, sizeof(want)), 0);

        // Pins the limit of the file name: 72 characters are refused and 71 are accepted. A null
        // name is refused with the same result, and neither refused line reaches the manager.
        const std::string longName(72, 'f');
        EXPECT_EQ(AudsSlaveLog(1, longName.c_str(), 1u, "dropped"), 1u);
        EXPECT_EQ(AudsSlaveLog(1, nullptr, 1u, "dropped"), 1u);
        EXPECT_EQ(AudsSlaveLog(1, std::string(71, 'f').c_str(), 1u, "kept"), 0u);
        ASSERT_TRUE(mctrl.WaitCount(1));
        EXPECT_EQ(mctrl.Take().size(), 1u) << "only the line whose record was made";
    }
    EXPECT_EQ(AudsSlaveLog(3, "auds_ctrl.cpp", 1u, "no manager task"), 1u);
}

// Stopping the engine: MSG_QUIT from AUDMCTRL to the manager task of each slave CPU (two here,
// both this process). Without a manager task each send fails and is logged, and the broadcast
// still reports success.
TEST_F(MsgBus, AudioDelSendsQuitToTheManagerOfEverySlaveCpu)
{
    {
        // Scoped so that the second AudioDel below runs after this task is gone.
        RecordingTask mctrl("AUDMCTRL", 0);
        ASSERT_EQ(mctrl.RegResult(), OS_MSG_OK);
        mctrl.Start();
        EXPECT_EQ(AudioDel(), 0);
        // One quit for each id from TwoCpus. Both reach the same task because the two CPUs are
        // this process.
        ASSERT_TRUE(mctrl.WaitCount(2));
        std::vector<Received> got = mctrl.Take();
        ASSERT_EQ(got.size(), 2u);
        for (const Received &r : got) {
            EXPECT_EQ(r.parse, 0u);
            EXPECT_EQ(r.msg.udwTaskID, TASKIDX_AUDMCTRL);
            EXPECT_EQ(r.msg.uwMsgID, AUD_MSG_QUIT);
            EXPECT_TRUE(r.data.empty());
        }
    }
    // Drops what the successful stop logged, so the lines checked next can come only from the stop
    // without a manager task.
    ClearLog();
    EXPECT_EQ(AudioDel(), 0);
    EXPECT_TRUE(LogHas("Audm", "[AudmMscBroadcastSimpMsg]Broadcast Simple Msg Failed!"));
    // The caller's own failure line stays out because the broadcast returned 0 although its sends
    // failed.
    EXPECT_FALSE(LogHas("Audm", "VyraAudioDel Failed"));
}

constexpr uint32_t kCpuC = 0x30u;

// Follows the same contract as TwoCpus: all three ids in order, or none and 0. The order matters
// to FailSecondCpu, whose failing send has to be the one to 0x20.
uint32_t ThreeCpus(uint32_t *ids, uint32_t max)
{
    if (max < 3u) {
        return 0;
    }
    ids[0] = kCpuA;
    ids[1] = kCpuB;
    ids[2] = kCpuC;
    return 3;
}

// Three CPUs, all this process. The receiving task holds one message and its loop is not running:
// the first CPU's send fills it and the second's finds it full. The failure's log line starts the
// loop and waits until the first message is taken, so the third CPU's send finds room again.
struct FailSecondCpu {
    RecordingTask task;
    // The task is created to hold one message and is deliberately not started here: starting it
    // would let it drain the first message before the second send, and nothing would fail.
    explicit FailSecondCpu(const char *name) : task(name, 1)
    {
        // Replaces the fixture's two-CPU set for the rest of the test, since a failure in the
        // middle needs a CPU behind it.
        const AudMsgCpuReaders readers = {OneCpu, OneCpu, OneCpu, OneCpu, ThreeCpus, ThreeCpus, ThreeCpus};
        AudMsgSetCpuReaders(&readers);
        // The hook runs inside the failing send's log call, which holds the broadcast up until
        // there is room again. In numbers: 0x10 is queued, 0x20 gets the full code, the hook lets
        // the first message be taken, and 0x30 is queued, so two of three arrive. It captures this
        // object, which must outlive it.
        SetLogHook([this](const LogLine &l) {
            if (l.text.find("Failed") != std::string::npos) {
                task.Start();
                (void)task.WaitCount(1);
            }
        });
    }
    // Runs before the task member is destroyed, so no log line can reach a hook that refers to a
    // dead task.
    ~FailSecondCpu() { SetLogHook(nullptr); }
    std::vector<Received> Arrived()
    {
        // An EXPECT, because gtest's ASSERT macros return without a value and so cannot be used in
        // a function that returns one. After a timeout the caller still gets what did arrive, and
        // its size check fails.
        EXPECT_TRUE(task.WaitCount(2));
        return task.Take();
    }
};

TEST_F(MsgBus, BroadcastsGoOnPastAFailingCpu)
{
    {
        // Each case has a scope of its own, so the task and hook are gone before the next helper
        // is built, in one case under the same name.
        FailSecondCpu f("AUDAO");
        ASSERT_EQ(f.task.RegResult(), OS_MSG_OK);
        AudSerMsg msg = {0, 1210, 3, 11, 12, 0u};
        // The result hides the failed send, so the log line and the number of arrivals are the
        // evidence that one of the three was lost.
        EXPECT_EQ(AudmMscBroadcastSimpMsg(&msg, TASKIDX_AUDAO), 0u);
        EXPECT_EQ(msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
        EXPECT_TRUE(LogHas("Audm", "[AudmMscBroadcastSimpMsg]Broadcast Simple Msg Failed! ret[0x80020007] dstCpu[0x20]"));
        EXPECT_EQ(f.Arrived().size(), 2u);
    }
    {
        FailSecondCpu f("AUDAO");
        ASSERT_EQ(f.task.RegResult(), OS_MSG_OK);
        AudSerMsg msg = {0, 1211, 0, 1, 2, 0u};
        EXPECT_EQ(AudsMscBroadcastMsg(TASKIDX_AUDCAP, TASKIDX_AUDAO, &msg, 0), 0u);
        EXPECT_EQ(msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDCAP));
        EXPECT_TRUE(LogHas("Auds", "[AudsMscBroadcastMsg]Broadcast Simple Msg Failed! ret[0x80020007] dstCpu[0x20]"));
        EXPECT_EQ(f.Arrived().size(), 2u);
    }
    {
        // The data broadcast answers its first failure, after sending to the CPUs behind it.
        FailSecondCpu f("AUDCTRL");
        ASSERT_EQ(f.task.RegResult(), OS_MSG_OK);
        uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        AudSerMsg msg = {0, 1003, 0, reinterpret_cast<intptr_t>(block), sizeof(block), 0u};
        // Differs from the two plain broadcasts above: the caller learns of the failure, the same
        // 0x80020007 that the log shows, yet two receivers already have the data. A caller that
        // repeats the send would deliver it to them twice.
        EXPECT_EQ(AudmMscBroadcastDataMsg(&msg), OS_MSG_ERR_FULL);
        EXPECT_EQ(msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
        EXPECT_TRUE(LogHas("Audm", "[AudmMscBroadcastDataMsg]Broadcast Data Msg Failed, ret[0x80020007] Msg[0x3eb]"));
        const std::vector<Received> got = f.Arrived();
        ASSERT_EQ(got.size(), 2u);
        for (const Received &r : got) {
            EXPECT_EQ(r.data, std::vector<uint8_t>(block, block + sizeof(block)));
            EXPECT_EQ(r.msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
        }
    }
}

TEST_F(MsgBus, RefusedArgumentsAndFailedSends)
{
    uint8_t block[4] = {0};
    // A real address, so in the cases with a bad length the length is the one thing wrong, and the
    // no-task cases get as far as the bus.
    const intptr_t addr = reinterpret_cast<intptr_t>(block);
    struct Case {
        const char *what;
        std::function<uint32_t()> send;
        // The codes differ between functions for the same mistake: a null message gives 0xEF000,
        // 0xEF00A or 1. Callers may compare them, so the table fixes the code for each function.
        uint32_t code;
        const char *module; // the log that names the failure (null: none asserted)
        const char *line;
    };
    const Case cases[] = {
        // Null messages and bad data blocks: nothing is sent.
        {"AudmTransferMsg null", [] { return AudmTransferMsg(4, 5, nullptr, 0); }, 0xEF000u, "Audm",
         "[AudmTransferMsg]Check pointer Failed ! msgPtr is NULL ~!"},
        {"AudmMscSendWithData null", [] { return AudmMscSendWithData(0, 5, nullptr); }, 1u, "Audm", "msgPtr"},
        {"AudmMscSendSimpleMsg null", [] { return AudmMscSendSimpleMsg(0, 5, nullptr); }, 1u, "Audm", "msgPtr"},
        {"AudmMscBroadcastSimpMsg null", [] { return AudmMscBroadcastSimpMsg(nullptr, 5); }, 0xEF00Au, "Audm",
         "msgPtr"},
        {"AudmMscBroadcastDataMsg null", [] { return AudmMscBroadcastDataMsg(nullptr); }, 0xEF00Au, "Audm", "msgPtr"},
        {"AudmMscBroadcastDataMsg no data",
         [] {
             // The length is good and just the address is null, so the refusal must come from the
             // address check. This broadcast tells the two apart: 0xEF00A for the address, 0xEF001
             // for the length.
             AudSerMsg m = {0, 1003, 0, 0, 4, 0u};
             return AudmMscBroadcastDataMsg(&m);
         },
         0xEF00Au, "Audm", "msgPtr->sdwParam1 is NULL"},
        {"AudmMscBroadcastDataMsg length 0",
         [addr] {
             AudSerMsg m = {0, 1003, 0, addr, 0, 0u};
             return AudmMscBroadcastDataMsg(&m);
         },
         0xEF001u, "Audm", "[AudmMscBroadcastDataMsg]Invalid data len. Broadcast Data Msg Failed!"},
        {"AudmMscBroadcastDataMsg length -1",
         [addr] {
             // A negative length is refused like zero. Taken as unsigned it would be 4294967295
             // and pass a test for zero alone.
             AudSerMsg m = {0, 1003, 0, addr, -1, 0u};
             return AudmMscBroadcastDataMsg(&m);
         },
         0xEF001u, nullptr, nullptr},
        {"AudmMscTransferSimpleMsg2CodecCpu null", [] { return AudmMscTransferSimpleMsg2CodecCpu(nullptr); }, 0xEF00Au,
         "Audm", "msgPtr"},
        {"AudmMscTransferDataMsg2CodecCpu null", [] { return AudmMscTransferDataMsg2CodecCpu(nullptr); }, 0xEF00Au,
         "Audm", "msgPtr"},
        {"AudsTransferMsg null", [] { return AudsTransferMsg(3, 2, nullptr, 0); }, 0xEF000u, "Auds", "msgPtr"},
        {"AudsTransferMsg2DstCpu null", [] { return AudsTransferMsg2DstCpu(0, 3, 2, nullptr, 0); }, 0xEF000u, "Auds",
         "msgPtr"},
        {"AudsMscTransferDataMsgGeneric null", [] { return AudsMscTransferDataMsgGeneric(nullptr, 0, 5); }, 0xEF000u,
         "Auds", "msgPtr"},
        {"AudsSendDataMsgToAudmCtrl null", [] { return AudsSendDataMsgToAudmCtrl(nullptr); }, 0xEF000u, "Auds",
         "msgPtr"},
        {"AudsSendDataMsgToAudmCtrl no data",
         [] {
             AudSerMsg m = {0, 1003, 0, 0, 4, 0u};
             return AudsSendDataMsgToAudmCtrl(&m);
         },
         0xEF000u, "Auds", "msgPtr->sdwParam1"},
        {"AudsSendDataMsgToAudmCtrl length 0",
         [addr] {
             // The expected log shows SrcTsk[0x0], the value set here: the refusal comes before
             // the function writes its own source id. In the no-task case further down, where the
             // send is tried, the same function logs 0x3.
             AudSerMsg m = {0, 1003, 0, addr, 0, 0u};
             return AudsSendDataMsgToAudmCtrl(&m);
         },
         0xEF001u, "Auds",
         "[AudsSendDataMsgToAudmCtrl]Invalid Data Buf Or Data Len, Send Data Msg Failed! SrcTsk[0x0] MsgID[0x3eb]"},
        {"AudsSendSimpleMsgToAudmCtrl null", [] { return AudsSendSimpleMsgToAudmCtrl(nullptr); }, 0xEF000u, "Auds",
         "msgPtr"},
        {"AudsSendDataMsgToAudSwh null", [] { return AudsSendDataMsgToAudSwh(nullptr, 3); }, 0xEF000u, "Auds",
         "msgPtr"},
        {"AudsMscBroadcastMsg null", [] { return AudsMscBroadcastMsg(3, 5, nullptr, 0); }, 0xEF00Au, "Auds", "msgPtr"},
        // No receiving task on the bus: the bus's code, or the function's own.
        {"AudmTransferMsg no task",
         [] {
             // No task of this name is registered in this test. The log names both tasks in words
             // and prints the message id in decimal but the parameters in hexadecimal.
             AudSerMsg m = {0, 1201, 0, 0x12, 0x34, 0u};
             return AudmTransferMsg(TASKIDX_AUDAI, TASKIDX_AUDDBG, &m, 0);
         },
         OS_MSG_ERR_NO_TASK, "Audm", "Audm AUDAI to AUDDBG send async msg:1201 .p1:0x12, p2:0x34 failed: 0x80020005"},
        {"AudmMscSendWithData no task",
         [addr] {
             AudSerMsg m = {0, 1201, 0, addr, 4, 0u};
             return AudmMscSendWithData(0, TASKIDX_AUDDBG, &m);
         },
         OS_MSG_ERR_NO_TASK, nullptr, nullptr},
        {"AudsTransferMsg no task",
         [] {
             // The failure is logged under AudsTransferMsg2DstCpu, which shows that this function
             // hands its work on to that one. The bus's own code comes back unchanged.
             AudSerMsg m = {0, 1202, 0, 0x56, 0x78, 0u};
             return AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDDBG, &m, 0);
         },
         OS_MSG_ERR_NO_TASK, "Auds",
         "[AudsTransferMsg2DstCpu]Auds AUDCTRL to AUDDBG send async msg:1202 p1:0x56, p2:0x78 failed:0x80020005"},
        {"AudsMscTransferDataMsgGeneric no task",
         [addr] {
             // Here the caller gets the function's own 0xEF007, and the bus's 0x80020005 is found
             // only in the log. The id is logged in hexadecimal: 1203 is 0x4b3.
             AudSerMsg m = {0, 1203, 0, addr, 4, 0u};
             return AudsMscTransferDataMsgGeneric(&m, 0, TASKIDX_AUDDBG);
         },
         0xEF007u, "Auds", "[AudsMscTransferDataMsgGeneric]Send Data Msg  Failed! SrcTsk[0x3] MsgID[0x4b3] ret[0x80020005]"},
        {"AudsSendDataMsgToAudmCtrl no task",
         [addr] {
             AudSerMsg m = {0, 1204, 0, addr, 4, 0u};
             return AudsSendDataMsgToAudmCtrl(&m);
         },
         0xEF007u, "Auds",
         "[AudsSendDataMsgToAudmCtrl]Send Data Msg To Audm Ctrl Failed! SrcTsk[0x3] MsgID[0x4b4] ret[0x80020005]"},
        {"AudsSendSimpleMsgToAudmCtrl no task",
         [] {
             AudSerMsg m = {0, 1205, 0, 1, 2, 0u};
             return AudsSendSimpleMsgToAudmCtrl(&m);
         },
         0xEF007u, "Auds",
         "[AudsSendSimpleMsgToAudmCtrl]Send Simple Msg To Audm Ctrl Failed! SrcTsk[0x3] MsgID[0x4b5] ret[0x80020005]"},
        {"AudsSendDataMsgToAudSwh no task",
         [addr] {
             // The source is the caller's argument, so the log shows 0x6 for AUDDEC where the
             // functions with a fixed source show 0x3.
             AudSerMsg m = {0, 1206, 0, addr, 4, 0u};
             return AudsSendDataMsgToAudSwh(&m, TASKIDX_AUDDEC);
         },
         0xEF007u, "Auds", "[AudsSendDataMsgToAudSwh]Send Data Msg To SWH Failed! SrcTsk[0x6] MsgID[0x4b6] ret[0x80020005]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases look for the same short text, so a line left by an earlier case must not
        // satisfy a later one.
        ClearLog();
        EXPECT_EQ(c.send(), c.code);
        if (c.module != nullptr) {
            EXPECT_TRUE(LogHas(c.module, c.line));
        }
    }
}

// Works on a message block in memory with no bus, task or CPU reader, hence no fixture.
TEST(MsgReadBack, SourceTaskFromTheFlagsElseFromTheName)
{
    struct Case {
        uint32_t flagsTask; // the task byte of the audio word
        const char *name;   // the sender task name
        uint32_t expect;
    };
    // The first row sets flags and name at odds, and the flags win. With 0 in the flags the name
    // decides: a known audio task gives its id, "client_task" gives 0, and the empty or
    // unrecognised names give 35. The last row shows that a nonzero flag is kept even when the
    // name is empty.
    const Case cases[] = {
        {TASKIDX_AUDAO, "AUDDEC", TASKIDX_AUDAO}, {0, "AUDAO", TASKIDX_AUDAO}, {0, "AUDWAKEUP", TASKIDX_AUDWAKEUP},
        {0, "client_task", 0},                    {0, "ROGUE", 35},            {0, "", 35},
        {0, "UNKNOW", 35},                        {34, "", 34},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TagMsgBlock h = {};
        AudSerMsg in = {c.flagsTask, 1500, 0x1234, 5, 6, 0u};
        AudSerPlaceMsg(&in, &h, AUD_MSG_TYPE_POSTED, false);
        // Set after the message is placed, so the name read back is the one from this row.
        ASSERT_TRUE(AudSerCopyName(h.sendTaskName, c.name));
        AudSerMsg out = {};
        AudSerReadBackMsg(&h, &out);
        EXPECT_EQ(out.udwTaskID, c.expect);
        EXPECT_EQ(out.uwMsgID, 1500);
        EXPECT_EQ(out.uwSubMsgID, 0x1234);
        EXPECT_EQ(out.sdwParam1, 5);
        EXPECT_EQ(out.sdwParam2, 6);
    }
}

// A hook often holds its setter's stack: replacing it waits while a logging thread still runs
// the old one, so the setter's frame outlives every call (the old hook is released here only
// after the call has read the replacer's flag).
TEST(LogCapture, ReplacingTheHookWaitsForTheCallsOfTheOldOne)
{
    // Guards entered, release and replacedDuringCall. The replaced flag is atomic instead, because
    // the replacer sets it without taking the lock.
    std::mutex mu;
    std::condition_variable cv;
    bool entered = false;
    bool release = false;
    std::atomic<bool> replaced{false};
    // Starts as true so that the test fails if the hook never gets as far as reading the flag.
    bool replacedDuringCall = true;
    SetLogHook([&](const LogLine &l) {
        // Lines from other code may pass through the hook too; blocking on one of those would hold
        // up the wrong thread.
        if (l.text.find("hook lifetime probe") == std::string::npos) {
            return;
        }
        std::unique_lock<std::mutex> lock(mu);
        entered = true;
        cv.notify_all();
        // Keeps the call of the old hook open until the test lets it go. The wait gives up the
        // lock meanwhile, so the test thread can go on.
        cv.wait(lock, [&] { return release; });
        replacedDuringCall = replaced.load();
    });
    std::thread logger([] { AUDS_LOG(AUDM_LOG_LEVEL_ERR, "%s", "hook lifetime probe"); });
    {
        std::unique_lock<std::mutex> lock(mu);
        // The replacer may start only once the hook is running. If it came first, the probe line
        // would find no hook and this wait would not end.
        cv.wait(lock, [&] { return entered; });
    }
    std::thread replacer([&] {
        SetLogHook(nullptr);
        replaced.store(true);
    });
    {
        // Without the wait the replacer is back at once; with it, it stays until the release.
        std::unique_lock<std::mutex> lock(mu);
        (void)cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return replaced.load(); });
        // Comes after the timed wait, which gives a replacer that does not wait time to finish and
        // be noticed. Nothing signals the condition when replaced changes, so a passing run spends
        // the full 500 ms there.
        release = true;
        cv.notify_all();
    }
    // Both threads are joined before the locals they use go out of scope, and the plain flag is
    // read only after the hook's thread has ended.
    replacer.join();
    logger.join();
    EXPECT_TRUE(replaced.load());
    EXPECT_FALSE(replacedDuringCall);
}

}  // namespace
}  // namespace audtest
