// The plug-in as the engine opens it (by file, twelve symbols) and the manager's refusals.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "decoder_manager.h"
#include "h264sd_harness.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace {

// Loads the built decoder library with dlopen and calls it through looked-up symbols, then drives
// the DecoderManager singleton and the chunk splitter directly. This name table serves both
// library tests: the first expects each name to resolve, the second renames one inside a copy and
// expects just that lookup to fail. The manager tests share one singleton and one log capture, so
// each deletes the channels it created and clears the log before counting lines. Without that, a
// channel left occupied or an old line would change the next test's result.
const char *const kExports[] = {"VyraVideoCodecInit",      "VyraVideoCodecRegisterThreadPool",
                                "VyraVideoGetCodecAbility", "VyraVideoCreateDecoder",
                                "VyraVideoDeleteDecoder",  "VyraVideoPauseDecoder",
                                "VyraVideoUpdateDecParam", "VyraVideoDecOneStream",
                                "VyraVideoRelaseDecBuffer", "VyraVideoGetDotTrace",
                                "VyraVideoSetDebugTrace",  "VyraVideoCodecSetCapReport"};

TEST(H264sdExports, TheBuiltLibraryResolvesAllTwelveNamesAndTheThreadPoolVariable)
{
    // RTLD_NOW binds the library's undefined symbols at load, so a missing dependency fails here
    // with a dlerror text instead of at some later call.
    void *lib = dlopen(H264SD_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *name : kExports) {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    EXPECT_NE(dlsym(lib, "g_codecThreadPool"), nullptr);
    // Nothing of the frame or the manager is visible.
    EXPECT_EQ(dlsym(lib, "SoftwareMalloc"), nullptr);
    EXPECT_EQ(dlsym(lib, "VyraVideoCreateEncoder"), nullptr);

    auto ability = reinterpret_cast<VyraVideoGetCodecAbilityFunc>(dlsym(lib, "VyraVideoGetCodecAbility"));
    VyraVideoCodecAbility a;
    // The fill makes untouched members recognisable: a 32-bit member the call leaves alone still
    // reads 0xABABABAB, while one it writes shows its real value.
    std::memset(&a, 0xAB, sizeof(a));
    EXPECT_EQ(ability(nullptr), -1);
    ASSERT_EQ(ability(&a), 0);
    // Reads the first two bytes of the record as one number. Both must have been written: on a
    // little-endian machine, setting just the first byte would leave 0xAB01 and not 1.
    uint16_t supported;
    std::memcpy(&supported, &a, sizeof(supported));
    EXPECT_EQ(supported, 1u);
    EXPECT_EQ(a.maxMbPerSec, 983040u);
    EXPECT_EQ(a.maxWidth, 3840u);
    EXPECT_EQ(a.minWidth, 240u);
    EXPECT_EQ(a.maxHeight, 2160u);
    EXPECT_EQ(a.minHeight, 180u);
    EXPECT_EQ(a.word24, 28u);
    EXPECT_EQ(a.byte28, 1u);
    EXPECT_EQ(a.word32, 1u);
    for (uint8_t b : a.bytes68) {
        EXPECT_EQ(b, 1u);
    }
    EXPECT_EQ(a.word36, 0xABABABABu) << "members in between stay as the caller set them";
    EXPECT_EQ(a.maxQp, 0xABABABABu);

    auto dot = reinterpret_cast<VyraVideoGetDotTraceFunc>(dlsym(lib, "VyraVideoGetDotTrace"));
    int length = 0;
    EXPECT_EQ(dot(1, &length), 0);
    EXPECT_EQ(length, 600);
    EXPECT_EQ(dot(1, nullptr), -2);
    EXPECT_EQ(dot(0, &length), -2);

    auto pool = reinterpret_cast<VyraVideoCodecRegisterThreadPoolFunc>(dlsym(lib, "VyraVideoCodecRegisterThreadPool"));
    EXPECT_EQ(pool(nullptr), -1);
    // The address of a local int stands in for a pool, since only its identity is checked. It
    // stays registered during the calls below, so they must not need a working pool.
    EXPECT_EQ(pool(reinterpret_cast<JbxvThreadPool *>(&length)), 0);
    // dlsym gives the address of the variable, not its content, so one dereference is needed to
    // reach the registered pointer.
    EXPECT_EQ(*static_cast<JbxvThreadPool **>(dlsym(lib, "g_codecThreadPool")),
              reinterpret_cast<JbxvThreadPool *>(&length));

    auto create = reinterpret_cast<VyraVideoDecFunc>(dlsym(lib, "VyraVideoCreateDecoder"));
    auto del = reinterpret_cast<VyraVideoDecFunc>(dlsym(lib, "VyraVideoDeleteDecoder"));
    auto pause = reinterpret_cast<VyraVideoDecFunc>(dlsym(lib, "VyraVideoPauseDecoder"));
    auto update = reinterpret_cast<VyraVideoDecFunc>(dlsym(lib, "VyraVideoUpdateDecParam"));
    auto decode = reinterpret_cast<VyraVideoDecOneStreamFunc>(dlsym(lib, "VyraVideoDecOneStream"));
    auto release = reinterpret_cast<VyraVideoRelaseDecBufferFunc>(dlsym(lib, "VyraVideoRelaseDecBuffer"));
    EXPECT_EQ(create(nullptr), -1);
    EXPECT_EQ(release(nullptr), 0xFFu);
    // The same record goes through create, pause, update, decode and delete: it carries the
    // channel in decParam and receives the handle. Channel 29 is the highest the manager accepts.
    VyraVideoDecAdaptInfo info{};
    info.decParam = MakeDecParam(29);
    ASSERT_EQ(create(&info), 0);
    EXPECT_NE(info.decHandle, nullptr) << "the library's decoder handle is written back";
    EXPECT_EQ(pause(&info), 0);
    EXPECT_EQ(update(&info), 0);
    // A four-byte start code, then header 0x67, whose low five bits give 7, a sequence parameter
    // set. Eight bytes in all, the same length the null-data call passes, so there only the
    // pointer can be at fault.
    const uint8_t sps[] = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1e};
    EXPECT_EQ(decode(&info, nullptr, 8), -1);
    EXPECT_EQ(decode(&info, sps, sizeof(sps)), 0);
    EXPECT_EQ(del(&info), 0);
    EXPECT_EQ(del(&info), -1) << "a channel without decoder";
    ASSERT_EQ(create(&info), 0) << "a channel may be created again after its delete";
    EXPECT_EQ(del(&info), 0);
    // The unload stops whatever is left.
    ASSERT_EQ(create(&info), 0);
    EXPECT_EQ(dlclose(lib), 0);
}

// A copy of the library with its last export renamed (as a library built without it): the
// eleven others still resolve, the missing one does not.
TEST(H264sdExports, ACopyWithoutTheLastExportLacksExactlyThatName)
{
    FILE *in = std::fopen(H264SD_LIBRARY, "rb");
    ASSERT_NE(in, nullptr);
    std::vector<char> bytes;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), in)) > 0) {
        bytes.insert(bytes.end(), buf, buf + n);
    }
    std::fclose(in);
    const std::string name = "VyraVideoCodecSetCapReport";
    size_t renamed = 0;
    // Searches the raw file, so each occurrence is changed, whichever table it sits in.
    // Overwriting one letter keeps the length, so no offset in the library moves and the copy
    // still loads.
    for (auto it = std::search(bytes.begin(), bytes.end(), name.begin(), name.end()); it != bytes.end();
         it = std::search(it + 1, bytes.end(), name.begin(), name.end())) {
        *it = 'X';
        ++renamed;
    }
    // With no occurrence found, the copy would equal the original and the lookup below would prove
    // nothing.
    ASSERT_GE(renamed, 1u);
    const vyra::test::TempDir scratch("h264sd_copy");
    ASSERT_FALSE(scratch.path().empty());
    const char *dir = scratch.path().c_str();
    std::string path = std::string(dir) + "/libvyra_video_h264sd.so";
    FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    // Closing flushes the buffered tail; a dlopen before this could see a truncated library even
    // though fwrite reported every byte.
    std::fclose(out);
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *exportName : kExports) {
        if (name == exportName) {
            EXPECT_EQ(dlsym(lib, exportName), nullptr);
        } else {
            EXPECT_NE(dlsym(lib, exportName), nullptr) << exportName;
        }
    }
    dlclose(lib);
    // The file has to go first, as rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(dir);
}

struct CreateRow {
    uint32_t channel;
    uint32_t codecType;
    int result;
    const char *line; // expected log text, or empty
};

class H264sdCreate : public ::testing::TestWithParam<CreateRow> {};

TEST_P(H264sdCreate, ChannelAndCodecTypeTable)
{
    LogLines::Get().Install();
    LogLines::Get().Clear();
    const CreateRow &row = GetParam();
    VyraVideoCodecDecParam p = MakeDecParam(row.channel, row.codecType);
    void *handle = nullptr;
    DecoderManager &m = DecoderManager::GetInstance();
    EXPECT_EQ(m.CreateDecoder(&handle, &p), row.result);
    // An empty text means the log is not checked for this row, not that nothing may be logged.
    if (row.line[0] != '\0') {
        EXPECT_EQ(LogLines::Get().Count(row.line), 1u) << row.line;
    }
    // Several rows reuse channels 3 and 29, so a decoder left behind would make the next create
    // there fail as already created.
    if (row.result == 0) {
        EXPECT_EQ(m.DeleteDecoder(row.channel), 0);
    }
}

// The rows sit on both sides of each limit: channel 29 is taken and 30 refused, codec types 1 to 4
// are taken and 0 and 5 refused.
INSTANTIATE_TEST_SUITE_P(
    Rows, H264sdCreate,
    ::testing::Values(CreateRow{0, 1, 0, ""}, CreateRow{29, 1, 0, ""},
                      CreateRow{29, 2, 0, ""}, CreateRow{30, 1, -1, "max channel num[30] <= channelId(30)!"},
                      CreateRow{3, 0, -1, "codecType = 0, not H264 or H265!"},
                      CreateRow{3, 5, -1, "codecType = 5, not H264 or H265!"},
                      CreateRow{3, 3, 0, ""}, CreateRow{3, 4, 0, ""}));

TEST(H264sdManager, SecondCreateFailsAndTheFirstDecoderKeepsRunning)
{
    LogLines::Get().Install();
    LogLines::Get().Clear();
    DecoderManager &m = DecoderManager::GetInstance();
    VyraVideoCodecDecParam p = MakeDecParam(7);
    void *handle = nullptr;
    ASSERT_EQ(m.CreateDecoder(&handle, &p), 0);
    auto first = m.GetDecoder(7);
    void *again = nullptr;
    EXPECT_EQ(m.CreateDecoder(&again, &p), -1);
    EXPECT_EQ(LogLines::Get().Count("Decoder 7 has already created."), 1u);
    EXPECT_EQ(m.GetDecoder(7), first);
    EXPECT_EQ(again, nullptr);
    // Drops the test's own shared reference, so that it does not keep the decoder alive past the
    // delete.
    first.reset();
    EXPECT_EQ(m.DeleteDecoder(7), 0);
}

TEST(H264sdManager, EveryCallbackIsRequired)
{
    LogLines::Get().Install();
    DecoderManager &m = DecoderManager::GetInstance();
    const char *names[] = {"decParam->decCallback.decDataOutProcess", "decParam->decCallback.decNotify",
                           "decParam->decCallback.reportDecFinish", "decParam->decCallback.annoImgOutput"};
    for (int i = 0; i < 4; ++i) {
        LogLines::Get().Clear();
        // A fresh, complete record for each pass, so exactly one callback is null at a time. The
        // slots view callbacks of different types as plain pointers, in the same order as the
        // names, so index i clears the one whose message is expected.
        VyraVideoCodecDecParam p = MakeDecParam(4);
        void **slots[] = {reinterpret_cast<void **>(&p.decCallback.decDataOutProcess),
                          reinterpret_cast<void **>(&p.decCallback.decNotify),
                          reinterpret_cast<void **>(&p.decCallback.reportDecFinish),
                          reinterpret_cast<void **>(&p.decCallback.annoImgOutput)};
        *slots[i] = nullptr;
        void *handle = nullptr;
        EXPECT_EQ(m.CreateDecoder(&handle, &p), -1) << names[i];
        EXPECT_EQ(LogLines::Get().Count(std::string(names[i]) + " is NULL!"), 1u) << names[i];
    }
    VyraVideoCodecDecParam p = MakeDecParam(4);
    EXPECT_EQ(m.CreateDecoder(nullptr, &p), -1);
    // Channel 4 was used by all the refused creates above; the failing delete shows that none of
    // them left a decoder there.
    EXPECT_EQ(m.DeleteDecoder(4), -1);
    EXPECT_EQ(m.DeleteDecoder(30), -1);
    EXPECT_EQ(m.PauseDecoder(30), -1);
    EXPECT_EQ(m.DecoderProcessBuffer(reinterpret_cast<const unsigned char *>("x"), 1, &p), -1)
        << "no decoder on the channel";
}

std::vector<uint8_t> Unit(std::initializer_list<uint8_t> code, uint8_t header, size_t payload)
{
    std::vector<uint8_t> u(code);
    u.push_back(header);
    for (size_t i = 0; i < payload; ++i) {
        // Payload bytes run from 0x80 to 0xFF and then repeat. None is zero, so a payload can't
        // contain a start code and the splitter has no reason to cut inside it.
        u.push_back(static_cast<uint8_t>(0x80 | (i & 0x7F)));
    }
    return u;
}

TEST(H264sdSplit, ChunksAreCutAtThreeAndFourByteStartCodes)
{
    auto sps = Unit({0, 0, 0, 1}, 0x67, 10);
    auto pps = Unit({0, 0, 0, 1}, 0x68, 4);
    auto idr = Unit({0, 0, 0, 1}, 0x65, 40);
    auto slice2 = Unit({0, 0, 1}, 0x65, 30);
    struct Row {
        std::vector<std::vector<uint8_t>> units;
    };
    // The second row mixes four-byte and three-byte codes; the third has no start code at all and
    // must still come back as one span.
    std::vector<Row> rows = {{{sps, pps, idr}}, {{idr, slice2, slice2}}, {{Unit({}, 0x41, 20)}}, {{sps}}};
    for (const Row &row : rows) {
        std::vector<uint8_t> chunk;
        for (auto &u : row.units) {
            chunk.insert(chunk.end(), u.begin(), u.end());
        }
        auto spans = SplitChunk(chunk.data(), chunk.size());
        ASSERT_EQ(spans.size(), row.units.size());
        // Running sum of the unit sizes. Spans include their start codes and leave no gaps: in the
        // first row the units are 15, 9 and 45 bytes, so the offsets must be 0, 15 and 24.
        size_t at = 0;
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i].offset, at);
            EXPECT_EQ(spans[i].length, row.units[i].size());
            at += row.units[i].size();
        }
    }
}

} // namespace

namespace {

TEST(H264sdManager, TheLastUnitDecidesTheResultAndAnOversizeUnitIsDroppedWithARequest)
{
    LogLines::Get().Install();
    LogLines::Get().Clear();
    Engine::Get().Start(nullptr);
    DecoderManager &m = DecoderManager::GetInstance();
    VyraVideoCodecDecParam p = MakeDecParam(8);
    void *handle = nullptr;
    ASSERT_EQ(m.CreateDecoder(&handle, &p), 0);
    const std::vector<uint8_t> junk = {0x12, 0x34, 0x56, 0x78, 0x9a};  // no start code: refused
    const std::vector<uint8_t> aud = {0, 0, 0, 1, 0x09, 0xf0};         // access unit delimiter
    std::vector<uint8_t> good = junk;
    good.insert(good.end(), aud.begin(), aud.end());
    EXPECT_EQ(m.DecoderProcessBuffer(good.data(), unsigned(good.size()), &p), 0) << "first refused, last taken";
    std::vector<uint8_t> bad = aud;
    bad.insert(bad.end(), {0, 0, 1, 0x09});  // a start code and header byte only: too short
    EXPECT_EQ(m.DecoderProcessBuffer(bad.data(), unsigned(bad.size()), &p), 0)
        << "a three-byte code with its header byte is a unit";
    // Cuts back to the six-byte delimiter, so that the bare start code added next, with no header
    // byte, is the last unit.
    bad.resize(aud.size());
    bad.insert(bad.end(), {0, 0, 1});
    EXPECT_EQ(m.DecoderProcessBuffer(bad.data(), unsigned(bad.size()), &p), -1) << "first taken, last refused";
    // The log was not cleared between the three calls. The first call also had a refused unit but
    // ended with a taken one, so the single line goes with the call that returned -1.
    EXPECT_EQ(LogLines::Get().Count("ProcessBuffer fail"), 1u);

    // 1600000 bytes is more than the 1572864-byte buffer. The non-zero filling holds no further
    // start code, so the chunk stays one oversize unit and is not split into smaller ones that
    // would fit.
    std::vector<uint8_t> huge(1600000, 0x5a);
    huge[0] = 0;
    huge[1] = 0;
    huge[2] = 0;
    huge[3] = 1;
    huge[4] = 0x41;
    EXPECT_EQ(m.DecoderProcessBuffer(huge.data(), unsigned(huge.size()), &p), -1);
    EXPECT_EQ(LogLines::Get().Count("exceeds the 1572864-byte buffer, dropped"), 1u);
    EXPECT_EQ(Engine::Get().Requests(), 1) << "the sender is asked for a fresh picture";
    EXPECT_EQ(m.DeleteDecoder(8), 0);
    Engine::Get().Stop();
}

} // namespace
