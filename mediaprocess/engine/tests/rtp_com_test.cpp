// The instance registry, with an instance type of the test's own registered for the RTP, RTCP
// and transport types, and owners' locks of the OS layer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_support.h"
#include "rtp_com_internal.h"
#include "vyra_rtp_com.h"

namespace {

// Drives the registry through create, reference, lookup, rebind, print and destroy, with callbacks
// that count their calls in globals. The fixture starts RTP, puts these callbacks in place of the
// registered ones and captures the log, so tests check ids, slot contents, printed text and logged
// lines. The counters run on from test to test and are therefore compared as differences. Most
// instances share the fixture's lock, which has to outlive them.
std::atomic<int> g_constructed{0};
std::atomic<int> g_destroyed{0};
std::atomic<bool> g_failConstruct{false};

size_t PrintsWith(const std::string &needle)
{
    return mptest::Logged(needle);
}

// The test's instance: an int holding the slot index, printed as "obj <n>".
uint32_t Construct(RtpComInstance *slot, uint32_t)
{
    // Fails before anything is allocated or counted, so a refused construction needs no matching
    // Destruct.
    if (g_failConstruct.load()) {
        return 1;
    }
    slot->object = new int(static_cast<int>(RtpComSlotOf(slot->id)));
    // Read back through RtpComLock in IdsCarryTypeDirectionAndSlot, as evidence that this
    // constructor filled the slot.
    slot->check = 0xC0DE;
    g_constructed.fetch_add(1);
    return 0;
}

// Runs when the last reference goes, not at each RtpDestoryInstance; DestroyTwiceAndReferences
// relies on the count to show that.
void Destruct(RtpComInstance *slot)
{
    delete static_cast<int *>(slot->object);
    g_destroyed.fetch_add(1);
}

// snprintf returns the length the whole text would have, so a cut text is reported as room - 1:
// "obj 12" with room 4 leaves "obj" and returns 3, not 6. room must be at least 1.
uint32_t Print(RtpComInstance *slot, char *text, uint32_t room)
{
    const int n = std::snprintf(text, room, "obj %d", *static_cast<int *>(slot->object));
    return n < 0 ? 0u : static_cast<uint32_t>(n) < room ? static_cast<uint32_t>(n) : room - 1u;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OsMutexInitRecursive(&lock_), 0);
        // The start registers the engine's own transport type; the test's takes its place.
        ASSERT_EQ(RtpInit(), 0u);
        for (uint32_t type : {RTP_COM_TYPE_RTP, RTP_COM_TYPE_RTCP, RTP_COM_TYPE_TRANSPORT}) {
            ASSERT_EQ(RtpComRegisterType(type, Construct, Destruct, Print), 0u);
        }
        RtpComSetPrintFunc(mptest::CaptureLog);
        RtpComSetDebugSwitch(RTP_LOG_COMMON, 4, 1);
        // Comes last, so that the counts in a test leave out what the start and the registrations
        // logged.
        mptest::ClearLogs();
    }
    void TearDown() override
    {
        RtpComSetDebugSwitch(RTP_LOG_COMMON, 4, 0);
        // A test that stops at a failed ASSERT may leave this set, and the next test's
        // constructions would then fail.
        g_failConstruct = false;
        // Instances a test left behind are still bound to lock_, so they go before the lock is
        // destroyed.
        RtpComResetForTest();
        RtpComShutdown();
        (void)OsMutexDestroy(&lock_);
    }
    // A failed creation is recorded but does not stop the test; the caller then gets 0. The
    // default strmNo shows up again as 0x10100 in the text ReusedSlotMakesTheOldIdStale expects.
    uint32_t Create(uint32_t type, uint32_t dir = RTP_COM_DIR_SEND, uint32_t strmNo = 0x10100)
    {
        uint32_t id = 0;
        EXPECT_EQ(RtpCreateInstance(this, &lock_, type, dir, &id, strmNo, 1), 0u);
        return id;
    }
    OsMutex lock_;
};

TEST_F(RegistryTest, IdsCarryTypeDirectionAndSlot)
{
    const uint32_t id = Create(RTP_COM_TYPE_RTCP, RTP_COM_DIR_RECV);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(RtpComTypeOf(id), RTP_COM_TYPE_RTCP);
    EXPECT_EQ(RtpComDirOf(id), RTP_COM_DIR_RECV);
    EXPECT_EQ(RtpComSlotOf(id), 0u);
    RtpComInstance *slot = RtpComLock(id);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->check, 0xC0DEu);
    EXPECT_EQ(slot->refCount, 1u);
    EXPECT_EQ(slot->ownerFlag, 1u);
    EXPECT_EQ(slot->owner, this);
    RtpComUnlock(slot);

    uint32_t out = 0;
    // One bad argument per call: type 4, direction 4, no lock, no place for the id. Each is
    // refused with one log line, which makes the four counted below.
    EXPECT_EQ(RtpCreateInstance(this, &lock_, 4, 0, &out, 0, 0), 1u);
    EXPECT_EQ(RtpCreateInstance(this, &lock_, 1, 4, &out, 0, 0), 1u);
    EXPECT_EQ(RtpCreateInstance(this, nullptr, 1, 1, &out, 0, 0), 1u);
    EXPECT_EQ(RtpCreateInstance(this, &lock_, 1, 1, nullptr, 0, 0), 1u);
    // The spelling belongs to the logged text; changed only here, the count would drop to 0.
    EXPECT_EQ(PrintsWith("Invaild params"), 4u);
    EXPECT_EQ(PrintsWith("[common][info][RtpCreateInstance]"), 1u);
}

TEST_F(RegistryTest, TwoHundredFiftyFiveLiveThenFull)
{
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < RTP_COM_SLOTS; ++i) {
        ids.push_back(Create(RTP_COM_TYPE_TRANSPORT));
        ASSERT_NE(ids.back(), 0u);
        // Slots are handed out in ascending order from an empty registry.
        EXPECT_EQ(RtpComSlotOf(ids.back()), i);
    }
    uint32_t id = 0;
    EXPECT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_RTP, 1, &id, 0, 0), 1u);
    EXPECT_EQ(id, 0u);
    // By reference, because RtpDestoryInstance sets the caller's variable to 0.
    for (uint32_t &i : ids) {
        RtpDestoryInstance(&i);
        EXPECT_EQ(i, 0u);
    }
    // A failing constructor leaves the slot free.
    g_failConstruct = true;
    EXPECT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_RTP, 1, &id, 0, 0), 1u);
    g_failConstruct = false;
    char text[256] = {0};
    (void)RtpComPrintList(text, sizeof(text));
    EXPECT_STREQ(text, "Total=0\r\n");
}

TEST_F(RegistryTest, DestroyTwiceAndReferences)
{
    uint32_t id = Create(RTP_COM_TYPE_RTP);
    const uint32_t kept = id;
    uint32_t copy = id;
    RtpDestoryInstance(&id);
    EXPECT_EQ(id, 0u);
    RtpDestoryInstance(&id);
    // Together with the call on the zeroed id this makes the two "Invaild context" lines.
    RtpDestoryInstance(&copy); // the old id of an ended instance is refused and left as it is
    EXPECT_EQ(copy, kept);
    EXPECT_EQ(PrintsWith("Invaild context"), 2u);

    const int destroyedBefore = g_destroyed.load();
    uint32_t shared = Create(RTP_COM_TYPE_RTCP);
    EXPECT_EQ(RtpComRefInstance(shared), shared);
    // A separate variable takes the zeroing, so shared still holds the id for the second
    // reference.
    uint32_t first = shared;
    RtpDestoryInstance(&first);
    EXPECT_EQ(g_destroyed.load(), destroyedBefore);
    RtpComInstance *slot = RtpComLock(shared);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->refCount, 1u);
    RtpComUnlock(slot);
    RtpDestoryInstance(&shared);
    EXPECT_EQ(g_destroyed.load(), destroyedBefore + 1);
    // shared is 0 by now, so this asks for a reference to id 0; a stale id that is not 0 is tried
    // in ReusedSlotMakesTheOldIdStale.
    EXPECT_EQ(RtpComRefInstance(shared), 0u);
}

TEST_F(RegistryTest, ReusedSlotMakesTheOldIdStale)
{
    uint32_t old = Create(RTP_COM_TYPE_TRANSPORT);
    const uint32_t kept = old;
    RtpDestoryInstance(&old);
    // Draw until the slot's new random part differs (equal parts have a chance of 1 in 65536).
    uint32_t fresh = Create(RTP_COM_TYPE_TRANSPORT);
    for (int i = 0; i < 8 && fresh == kept; ++i) {
        RtpDestoryInstance(&fresh);
        fresh = Create(RTP_COM_TYPE_TRANSPORT);
    }
    ASSERT_NE(fresh, kept);
    // Both ids name the same slot, so the refusals below can only come from the rest of the id.
    EXPECT_EQ(RtpComSlotOf(fresh), RtpComSlotOf(kept));
    EXPECT_EQ(RtpComLock(kept), nullptr);
    EXPECT_EQ(RtpComRefInstance(kept), 0u);
    EXPECT_EQ(RtpComSetSync(kept, &lock_), 1u);
    char text[128] = {0};
    (void)RtpComPrintInstance(kept, text, sizeof(text));
    char expected[64];
    std::snprintf(expected, sizeof(expected), "Invaild instance id 0x%x\r\n", kept);
    EXPECT_STREQ(text, expected);
    (void)RtpComPrintInstance(fresh, text, sizeof(text));
    // "obj 0" is Print's part: Construct stored the slot index, and the only instance sits in slot
    // 0. With an eight-digit id the text takes 51 characters, so it fits in expected.
    std::snprintf(expected, sizeof(expected), "transport send [0x%x] [StrmNo=0x10100]\r\nobj 0", fresh);
    EXPECT_STREQ(text, expected);
}

TEST_F(RegistryTest, HistoryKeepsTheNinetySixNewestWithoutRtp)
{
    char *text = new char[300000];
    text[0] = '\0';
    (void)RtpComPrintHistory(text, 300000);
    EXPECT_STREQ(text, "Destroyed instances would be recorded here\ncurrent 0 record\n");
    for (uint32_t n = 0; n < 100; ++n) {
        uint32_t id = Create(RTP_COM_TYPE_RTCP, RTP_COM_DIR_RECV, n);
        RtpDestoryInstance(&id);
        // Stream numbers from 0x1000 on keep the RTP instances apart from the RTCP ones, which use
        // 0 to 0x63.
        uint32_t rtp = Create(RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, 0x1000u + n);
        RtpDestoryInstance(&rtp);
    }
    text[0] = '\0';
    (void)RtpComPrintHistory(text, 300000);
    const std::string all(text);
    size_t entries = 0;
    for (size_t at = all.find("record time: "); at != std::string::npos; at = all.find("record time: ", at + 1)) {
        ++entries;
    }
    // 200 instances ended, but only the 100 RTCP ones count; the newest 96 of them are n = 4 to
    // 99, that is 0x4 to 0x63.
    EXPECT_EQ(entries, 96u);
    EXPECT_EQ(all.find("rtp send"), std::string::npos);
    // The closing bracket in the pattern keeps 0x3 from matching 0x30 to 0x3f.
    EXPECT_EQ(all.find("[StrmNo=0x3]\r\n"), std::string::npos); // the four oldest went
    const size_t oldest = all.find("[StrmNo=0x4]\r\n");
    const size_t newest = all.find("[StrmNo=0x63]\r\n");
    ASSERT_NE(oldest, std::string::npos);
    ASSERT_NE(newest, std::string::npos);
    EXPECT_LT(oldest, newest);
    delete[] text;
}

TEST_F(RegistryTest, SetSyncRebindsTheSlotLock)
{
    OsMutex other;
    ASSERT_EQ(OsMutexInit(&other, nullptr), 0);
    uint32_t id = Create(RTP_COM_TYPE_RTP);
    ASSERT_EQ(RtpComSetSync(id, &other), 0u);
    RtpComInstance *slot = RtpComLock(id);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->lock, &other);
    // The owner's lock is free while the slot is held under the new one.
    EXPECT_EQ(OsMutexTryLock(&lock_), 0);
    (void)OsMutexUnLock(&lock_);
    RtpComUnlock(slot);
    // The slot is bound to other, so the instance must end before that mutex is destroyed.
    RtpDestoryInstance(&id);
    (void)OsMutexDestroy(&other);
}

TEST_F(RegistryTest, ConcurrentCreateReferenceLookupDestroy)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 400;
    const int constructedBefore = g_constructed.load();
    const int destroyedBefore = g_destroyed.load();
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    std::atomic<uint32_t> lastId{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(static_cast<unsigned>(t));
            OsMutex own;
            (void)OsMutexInitRecursive(&own);
            // Holds the threads back until all have been started, so that their rounds overlap.
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kRounds; ++i) {
                uint32_t id = 0;
                // Types 1 to 3 and directions 0 to 3 are the valid ranges; a null owner is
                // accepted, unlike a null lock.
                if (RtpCreateInstance(nullptr, &own, 1u + rng() % 3u, rng() % 4u, &id, 0, 0) != 0) {
                    continue;
                }
                lastId.store(id);
                // Someone else's id, possibly ended meanwhile.
                const uint32_t foreign = lastId.load();
                // Getting the same id back means a reference was taken, and it has to be dropped
                // again. This may be the last one, in which case the other thread's instance ends
                // here.
                if (RtpComRefInstance(foreign) == foreign) {
                    uint32_t drop = foreign;
                    RtpDestoryInstance(&drop);
                }
                char text[256];
                (void)RtpComPrintInstance(foreign, text, sizeof(text));
                // This thread still holds its own reference, so its id must be valid whatever the
                // others do.
                if (RtpComSetSync(id, &own) != 0) {
                    ADD_FAILURE() << "own instance gone";
                }
                RtpDestoryInstance(&id);
            }
            (void)OsMutexDestroy(&own);
        });
    }
    go = true;
    for (std::thread &th : threads) {
        th.join();
    }
    char text[64] = {0};
    (void)RtpComPrintList(text, sizeof(text));
    EXPECT_STREQ(text, "Total=0\r\n");
    EXPECT_EQ(g_constructed.load() - constructedBefore, g_destroyed.load() - destroyedBefore);
    // 2400 creations are tried; more than 400 successes means more than one thread's share went
    // through.
    EXPECT_GT(g_constructed.load() - constructedBefore, kRounds);
}

TEST_F(RegistryTest, DebugSwitchesAndPrintFunction)
{
    RtpComSetDebugSwitch(RTP_LOG_RTCP, RTP_LOG_INFO, 1);
    RtpLog(RTP_LOG_RTCP, RTP_LOG_INFO, "seen %d", 1);
    // Levels are switched one by one: opening info does not let errors through.
    RtpLog(RTP_LOG_RTCP, RTP_LOG_ERROR, "not seen");
    RtpLog(RTP_LOG_RTP, RTP_LOG_INFO, "not seen");
    RtpComSetDebugSwitch(RTP_LOG_TRANSPORT, 4, 1);
    RtpLog(RTP_LOG_TRANSPORT, RTP_LOG_FUNCTION, "all %s", "levels");
    RtpComSetDebugSwitch(RTP_LOG_TRANSPORT, 4, 0);
    RtpLog(RTP_LOG_TRANSPORT, RTP_LOG_ERROR, "not seen");
    RtpComSetDebugSwitch(RTP_LOG_RTCP, RTP_LOG_INFO, 0);
    RtpLog(RTP_LOG_RTP, RTP_LOG_ERROR, "%s", std::string(300, 'w').c_str()); // switched off: nothing
    EXPECT_EQ(PrintsWith("[rtcp][info]seen 1\r\n"), 1u);
    EXPECT_EQ(PrintsWith("[transport][function]all levels\r\n"), 1u);
    EXPECT_EQ(PrintsWith("not seen"), 0u);
    // The capture function has to stay in place, or the long line logged below would not be
    // counted.
    RtpComSetPrintFunc(nullptr); // ignored
    RtpComSetDebugSwitch(RTP_LOG_RTP, RTP_LOG_ERROR, 1);
    RtpLog(RTP_LOG_RTP, RTP_LOG_ERROR, "%s", std::string(300, 'w').c_str());
    RtpComSetDebugSwitch(RTP_LOG_RTP, RTP_LOG_ERROR, 0);
    EXPECT_EQ(PrintsWith(std::string(127, 'w') + "\r\n"), 1u); // cut to 127 characters
}

} // namespace
