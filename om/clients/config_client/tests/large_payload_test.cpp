// Payloads the bus cannot carry travel through named shared memory: conversion at the
// threshold, real blocks mapped by the receiver, release of both mappings, per-call names.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_config_service.h"
#include "vyra_os_mem.h"
#include "vyra_test_shm.h"

namespace {

using namespace cfgtest;

// Exercises the path of payloads by size: ConvertMsgData either points the message at the caller's
// bytes or copies them to a named shared-memory block, GetMsgData maps that block for the
// receiver, and FreeMsgData ends both mappings. Some tests play both sender and receiver on a
// local message, others go through import and export over the bus. A forged or mismatched name
// must be refused without leaving a mapping. The pending-block count and MappingsOf show what is
// still held after each step.
class LargePayload : public ConfigTest {};

TEST_F(LargePayload, BelowTheThresholdTheDataTravelsInTheMessage)
{
    std::vector<uint8_t> data(VYRA_OM_CONFIG_SHM_THRESHOLD - 1u, 0xA5);
    TagMsgBlock msg{};
    // A stale value of 7 shows that the conversion itself sets paramNum to 0, the mark for data
    // carried in the message.
    msg.paramNum = 7;
    ASSERT_EQ(ConvertMsgData(&msg, data.data(), static_cast<uint32_t>(data.size())), 0);
    EXPECT_EQ(msg.paramNum, 0u);
    // Nothing is copied below the threshold: the message points into the caller's buffer, which
    // must therefore outlive the message.
    EXPECT_EQ(msg.data, data.data());
    EXPECT_EQ(msg.dataLen, data.size());
    EXPECT_EQ(ConfigClientSeamPendingBlocks(), 0u);
}

TEST_F(LargePayload, AtTheThresholdABlockCarriesItAndIsReleasedOnce)
{
    std::vector<uint8_t> data(VYRA_OM_CONFIG_SHM_THRESHOLD);
    for (size_t i = 0; i < data.size(); ++i) {
        // The pattern repeats after 256 bytes, so a copy that is shifted by a few bytes fails the
        // comparison below.
        data[i] = static_cast<uint8_t>(i * 7u);
    }
    TagMsgBlock msg{};
    ASSERT_EQ(ConvertMsgData(&msg, data.data(), static_cast<uint32_t>(data.size())), 0);
    EXPECT_EQ(msg.paramNum, 1u);
    const std::string name(static_cast<const char *>(msg.data));
    // The message now carries the block's name and its NUL instead of the payload, so dataLen says
    // nothing about the payload's size.
    EXPECT_EQ(msg.dataLen, name.size() + 1u);
    EXPECT_NE(name.find(OS_SHM_MARKER), std::string::npos);
    EXPECT_EQ(name.rfind(kProc, 0), 0u) << name; // the bus's process name is the default prefix
    EXPECT_EQ(ConfigClientSeamPendingBlocks(), 1u);

    OsShmInfo desc;
    ASSERT_EQ(GetMsgData(&msg, &desc), 0);
    ASSERT_EQ(desc.size, data.size());
    EXPECT_EQ(std::memcmp(desc.addr, data.data(), data.size()), 0);
    EXPECT_STREQ(desc.name, name.c_str());
    // The receiver's release also drops the sender's mapping, which had to stay until now because
    // the block would otherwise have vanished before it was read.
    ASSERT_EQ(FreeMsgData(&desc), 0);
    EXPECT_EQ(ConfigClientSeamPendingBlocks(), 0u);
    // Both mappings are gone with the receiver's release: the block no longer exists.
    OsShmInfo again;
    EXPECT_NE(OsSharememGetHandle(name.c_str(), &again), 0);
}

TEST_F(LargePayload, TheNamePrefixFollowsSetProcName)
{
    SetProcName("omcfgprefix");
    std::vector<uint8_t> data(VYRA_OM_CONFIG_SHM_THRESHOLD, 1);
    TagMsgBlock msg{};
    ASSERT_EQ(ConvertMsgData(&msg, data.data(), static_cast<uint32_t>(data.size())), 0);
    EXPECT_EQ(std::string(static_cast<const char *>(msg.data)).rfind("omcfgprefix" OS_SHM_MARKER, 0), 0u);
    OsShmInfo desc;
    ASSERT_EQ(GetMsgData(&msg, &desc), 0);
    ASSERT_EQ(FreeMsgData(&desc), 0);
    SetProcName("");
}

TEST_F(LargePayload, AMalformedBlockNameIsRefused)
{
    TagMsgBlock msg{};
    msg.paramNum = 1;
    // All four bytes are covered by dataLen and none is a NUL, so the name must be refused rather
    // than read past its end.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    msg.data = unterminated;
    msg.dataLen = sizeof(unterminated);
    OsShmInfo desc;
    EXPECT_NE(GetMsgData(&msg, &desc), 0);
    char missing[] = "cfgtest_ashmem#nosuchblock";
    msg.data = missing;
    msg.dataLen = sizeof(missing);
    EXPECT_NE(GetMsgData(&msg, &desc), 0);
    EXPECT_TRUE(SawLog("OsSharememGetHandle failed"));
}

TEST_F(LargePayload, ImportAtTheThresholdThroughTheBus)
{
    // 4194138 characters and the NUL travel inline; one more goes through a block.
    for (uint32_t len : {VYRA_OM_CONFIG_SHM_THRESHOLD - 2u, VYRA_OM_CONFIG_SHM_THRESHOLD - 1u}) {
        // Clears the requests of the previous round, so that exactly one import is expected in
        // each.
        Reset();
        std::string text(len, 'x');
        text[0] = '<';
        text[len - 1u] = '>';
        SetStatus(VYRA_OM_CONFIG_IMPORT, 0);
        ASSERT_EQ(VyraOmConfigImport(text.c_str(), len), 0u);
        auto reqs = Requests(VYRA_OM_CONFIG_IMPORT);
        ASSERT_EQ(reqs.size(), 1u);
        // The NUL counts towards the size. With two characters fewer than the threshold the
        // payload is one byte below it and stays inline; with one fewer it reaches the threshold
        // and takes a block.
        const bool large = len + 1u >= VYRA_OM_CONFIG_SHM_THRESHOLD;
        EXPECT_EQ(reqs[0].paramNum, large ? 1u : 0u) << len;
        // Inline, the received header length equals the payload length. Through a block it is the
        // length of the name, so the two must differ.
        EXPECT_EQ(reqs[0].rawLen == len + 1u, !large) << len;
        ASSERT_EQ(reqs[0].payload.size(), len + 1u);
        EXPECT_EQ(std::memcmp(reqs[0].payload.data(), text.c_str(), len + 1u), 0);
        EXPECT_EQ(ConfigClientSeamPendingBlocks(), 0u);
    }
}

TEST_F(LargePayload, ALargeReplyIsReadFromItsBlock)
{
    std::string text(VYRA_OM_CONFIG_SHM_THRESHOLD + 100u, 'e');
    SetExportText(text);
    char *data = nullptr;
    uint32_t len = 0;
    ASSERT_EQ(VyraOmConfigExport(&data, &len), 0u);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(len, text.size() + 1u);
    EXPECT_EQ(std::string(data), text);
    // The exported text belongs to the caller, who returns it with OsMemFree. Its length above
    // counts the NUL.
    OsMemFree(data);
    EXPECT_EQ(ConfigClientSeamPendingBlocks(), 0u);
}

TEST_F(LargePayload, ConcurrentLargeSendsKeepTheirOwnBlocks)
{
    constexpr int kThreads = 3;
    std::vector<std::string> names(kThreads);
    std::vector<std::vector<uint8_t>> payloads(kThreads);
    std::vector<std::thread> threads;
    // Every thread writes its own element, so no lock is needed. This holds for int elements but
    // would not for vector<bool>, whose neighbours share storage.
    std::vector<int> ok(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // The fill byte differs per thread (0x30, 0x31, 0x32), so reading another thread's block
        // fails the comparison.
        payloads[t].assign(VYRA_OM_CONFIG_SHM_THRESHOLD, static_cast<uint8_t>(0x30 + t));
        threads.emplace_back([&, t] {
            TagMsgBlock msg{};
            if (ConvertMsgData(&msg, payloads[t].data(), static_cast<uint32_t>(payloads[t].size())) != 0) {
                return;
            }
            // The pause lets the conversions overlap. A name kept in one shared buffer would be
            // overwritten in this time and show up as a duplicate or a wrong payload.
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // others convert meanwhile
            names[t] = static_cast<const char *>(msg.data);
            OsShmInfo desc;
            if (GetMsgData(&msg, &desc) != 0) {
                return;
            }
            ok[t] = std::memcmp(desc.addr, payloads[t].data(), payloads[t].size()) == 0 ? 1 : 0;
            (void)FreeMsgData(&desc);
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(ok[t], 1) << t;
        for (int u = t + 1; u < kThreads; ++u) {
            EXPECT_NE(names[t], names[u]);
        }
    }
    EXPECT_EQ(ConfigClientSeamPendingBlocks(), 0u);
}


using vyratest::MappingsOf;

struct ForgedName {
    const char *what;
    uint32_t size;     // of the block another component made
    uint32_t declared; // the length the message declares
};

// GoogleTest finds this overload by argument-dependent lookup and prints the description instead
// of the raw bytes of the struct.
void PrintTo(const ForgedName &c, std::ostream *os)
{
    *os << c.what;
}

class ForeignBlock : public LargePayload, public ::testing::WithParamInterface<ForgedName> {};

// A message may name any block of the process; only a block this library made for a payload
// of the declared length is read, and nothing it names stays mapped.
TEST_P(ForeignBlock, IsNeitherMappedNorReadAndGoesWithItsOwner)
{
    // The block is created directly through the OS layer and not by ConvertMsgData, so the library
    // has no record of having made it.
    OsShmReq req{};
    std::strcpy(req.name, "omcert");
    req.size = GetParam().size;
    OsShmInfo owner{};
    ASSERT_EQ(OsSharememCreate(&req, &owner), 0);
    std::memset(owner.addr, 0x5A, owner.size);
    const std::string name = owner.name;
    // Repeating the refusal makes a leak visible: one mapping left behind per round would give 101
    // mappings instead of the owner's single one.
    for (int i = 0; i < 100; ++i) {
        TagMsgBlock msg{};
        msg.paramNum = 1;
        msg.params[0] = GetParam().declared;
        msg.data = const_cast<char *>(name.c_str());
        msg.dataLen = static_cast<uint32_t>(name.size() + 1u);
        OsShmInfo desc;
        EXPECT_NE(GetMsgData(&msg, &desc), 0) << GetParam().what;
        // Releasing after a refusal must succeed and do nothing, so a receiver can call
        // FreeMsgData on either outcome.
        EXPECT_EQ(FreeMsgData(&desc), 0);
    }
    EXPECT_EQ(MappingsOf(name), 1u) << GetParam().what;
    ASSERT_EQ(OsSharememFree(&owner), 0);
    EXPECT_EQ(MappingsOf(name), 0u);
    OsShmInfo again;
    EXPECT_NE(OsSharememGetHandle(name.c_str(), &again), 0) << "the block stayed after its owner freed it";
}

// The cases vary size and declared length separately, so neither a correct length nor a size at
// the threshold is enough to get a foreign block accepted. Tests are named by index because the
// descriptions contain spaces and commas, which test names may not.
INSTANTIATE_TEST_SUITE_P(
    Forged, ForeignBlock,
    ::testing::Values(ForgedName{"small block, no length", 4096u, 0u},
                      ForgedName{"small block, its own length", 4096u, 4096u},
                      ForgedName{"large block, its own length", VYRA_OM_CONFIG_SHM_THRESHOLD,
                                 VYRA_OM_CONFIG_SHM_THRESHOLD}),
    [](const ::testing::TestParamInfo<ForgedName> &info) { return "Case" + std::to_string(info.index); });

TEST_F(LargePayload, AnOwnBlockIsReadOnlyAtItsDeclaredLength)
{
    std::vector<uint8_t> data(VYRA_OM_CONFIG_SHM_THRESHOLD + 8u, 0x11);
    TagMsgBlock msg{};
    ASSERT_EQ(ConvertMsgData(&msg, data.data(), static_cast<uint32_t>(data.size())), 0);
    EXPECT_EQ(msg.params[0], data.size());
    const std::string name(static_cast<const char *>(msg.data));
    OsShmInfo desc;
    // Zero and one byte to either side of the real size are refused: the length has to match
    // exactly, not merely fit within the block.
    for (uint32_t wrong : {0u, static_cast<uint32_t>(data.size()) - 1u, static_cast<uint32_t>(data.size()) + 1u}) {
        TagMsgBlock forged = msg;
        forged.params[0] = wrong;
        EXPECT_NE(GetMsgData(&forged, &desc), 0) << wrong;
    }
    EXPECT_EQ(MappingsOf(name), 1u); // the sender's own mapping only
    ASSERT_EQ(GetMsgData(&msg, &desc), 0);
    // Sender and receiver live in one process here, so the block is mapped twice: once by
    // ConvertMsgData and once by GetMsgData.
    EXPECT_EQ(MappingsOf(name), 2u);
    ASSERT_EQ(FreeMsgData(&desc), 0);
    EXPECT_EQ(MappingsOf(name), 0u);
    EXPECT_EQ(FreeMsgData(&desc), 0); // released once
    EXPECT_EQ(ConfigClientSeamPendingBlocks(), 0u);
}

}  // namespace
