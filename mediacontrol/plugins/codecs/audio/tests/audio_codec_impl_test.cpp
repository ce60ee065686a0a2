// The audio codec parameter set: JSON in, the members and items, the engine's 76-byte codec
// record read back byte by byte, JSON out, copies and the capability description.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio_codec_impl.h"
#include "audio_codec_managers.h"
#include "media_json.h"
#include "media_log_capture.h"

namespace {

// The record as the engine reads it: little-endian words at their offsets.
uint32_t WordAt(const AudioCodecSetting &record, size_t offset)
{
    // The bytes are joined with shifts, lowest first: 80 BB 00 00 in hex gives 0xBB80, which is
    // 48000. The offset must leave four bytes inside the record, so 72 is the last one usable.
    uint8_t bytes[sizeof record];
    std::memcpy(bytes, &record, sizeof record);
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// Fills a zeroed record, so a word that the filling does not write reads as 0. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
AudioCodecSetting Fill(const AudioCodecImpl &set)
{
    AudioCodecSetting record;
    std::memset(&record, 0, sizeof record);
    EXPECT_EQ(FillAudioCodecSetting(set, record), 0);
    return record;
}

// Searches the captured log for a line of the AudioCodecImpl module. It needs the capture that the
// fixture's SetUp starts.
bool Logged(MediaLogger::Level level, const char *function, const std::string &text)
{
    return media_test::Log().Contains(media_test::Line(level, function, "AudioCodecImpl", text));
}

class AudioCodecParams : public ::testing::Test {
protected:
    void SetUp() override { media_test::CaptureLog(); }
};

TEST_F(AudioCodecParams, DefaultsAndAFullSetReachTheEngineRecordAtTheirOffsets)
{
    // 76 bytes are 19 words, at offsets 0 to 72.
    static_assert(sizeof(AudioCodecSetting) == 76, "engine codec record");
    AudioCodecImpl defaults;
    // Several defaults are the largest value that the readers accept: the table test further down
    // shows codec type 11, sample 7, channels 8, packet mode 6 and window type 3 being refused.
    EXPECT_EQ(defaults.codecType, 10);
    EXPECT_EQ(defaults.sample, 6);
    EXPECT_EQ(defaults.channels, 7);
    EXPECT_EQ(defaults.role, 2);
    EXPECT_EQ(defaults.packetMode, 5);
    EXPECT_EQ(defaults.latmBandMode, 2);
    EXPECT_EQ(defaults.brMode, 2);
    EXPECT_EQ(defaults.windowType, 2);
    for (int i = 0; i < AudioCodecImpl::kItemCount; ++i) {
        EXPECT_FALSE(defaults.IsSet(i)) << i;
    }

    AudioCodecImpl set;
    ASSERT_EQ(set.InitMembers("{\"codecInfo\":{\"codecType\":3,\"payload\":102,\"bitrate\":48,\"sample\":5,"
                              "\"channels\":2,\"volumeEnable\":true,\"netAteEnable\":true,\"doaFlag\":true,"
                              "\"headType\":9},\"fec\":{\"enable\":true,\"payload\":300,\"version\":4},"
                              "\"aacld\":{\"subFrameNum\":4,\"packetMode\":1,\"latmBandMode\":0,\"brMode\":1,"
                              "\"windowType\":0},\"g7221c\":{\"seqence\":2},\"maxRedDepth\":3,"
                              "\"opus\":{\"version\":2,\"minRate\":6},\"jitNum\":5,\"delayEnable\":true,"
                              "\"gain\":70,\"waterMark\":\"room 4\"}"),
              0);
    // These items come from the JSON keys above. Item 4 belongs to the role, which is set by a
    // call at the end of this test, and item 3 to the capability description.
    for (int item : {0, 1, 5, 6, 7, 8}) {
        EXPECT_TRUE(set.IsSet(item)) << item;
    }
    EXPECT_FALSE(set.IsSet(2));
    EXPECT_FALSE(set.IsSet(3));
    EXPECT_FALSE(set.IsSet(4));
    // The payload is kept in 8 bits: 300 - 256 leaves 44.
    EXPECT_EQ(set.fecPayload, 300 & 0xFF);
    EXPECT_EQ(set.maxRedDepth, 3);
    EXPECT_EQ(set.opusVersion, 2);
    EXPECT_EQ(std::string(set.waterMark), "room 4");
    // The length includes the terminating null: six characters give 7.
    EXPECT_EQ(set.waterMarkLength, 7u);
    const AudioCodecSetting r = Fill(set);
    const std::vector<std::pair<size_t, uint32_t>> words = {
        {0, 9},  {4, 0},  {8, 102}, {12, 48000}, {16, 2}, {20, 48000}, {24, 3}, {28, 1}, {32, 4}, {36, 1},
        {40, 0}, {44, 1}, {48, 0},  {52, 2},     {56, 0}, {60, 6},     {64, 1}, {68, 1}, {72, 9},
    };
    // The list names all 19 words, so a shifted field shows up somewhere. Bitrate 48 and sample 5
    // both arrive as 48000, at offsets 12 and 20.
    for (const auto &w : words) {
        EXPECT_EQ(WordAt(r, w.first), w.second) << "offset " << w.first;
    }
    // The role was not part of the record checked above. Setting it also raises its item flag, so
    // a role of 0 can be told from one that was never given.
    set.SetCodecRole(0);
    EXPECT_TRUE(set.IsSet(4));
    EXPECT_EQ(set.role, 0);
}

// An Opus stream asks the engine for the 48 kHz RTP clock (offset 56); no other codec does.
TEST_F(AudioCodecParams, OpusAsksForThe48kHzClock)
{
    // All three codecs use the same sample code, so the clock word can only follow from the codec
    // type.
    for (int codec : {AUDIO_CODEC_OPUS, AUDIO_CODEC_G722, AUDIO_CODEC_G711U}) {
        AudioCodecImpl set;
        ASSERT_EQ(set.InitMembers("{\"codecInfo\":{\"codecType\":" + std::to_string(codec) +
                                  ",\"payload\":111,\"bitrate\":32,\"sample\":1,\"channels\":1}}"),
                  0);
        const AudioCodecSetting r = Fill(set);
        EXPECT_EQ(WordAt(r, 56), codec == AUDIO_CODEC_OPUS ? 1u : 0u) << codec;
    }
}

// The edge cases as one table: JSON in, the result, what the set then holds and the record it
// fills.
struct Case {
    // Shown by SCOPED_TRACE when a check of this row fails.
    const char *name;
    std::string json;
    int result;
    // May be null where the result alone is of interest; the loop tests it before the call.
    std::function<void(const AudioCodecImpl &, const AudioCodecSetting &)> check;
};

// Runs each row on a fresh set: reads the JSON, compares the result, lets the row inspect the set
// and its record, then writes the set back as JSON.
TEST_F(AudioCodecParams, TheReadersTakeTheirKeysInOrderAndTheFirstFailureEndsTheReading)
{
    const std::vector<Case> cases = {
        {"empty object", "{}", 0,
         [](const AudioCodecImpl &s, const AudioCodecSetting &) {
             for (int i = 0; i < AudioCodecImpl::kItemCount; ++i) {
                 EXPECT_FALSE(s.IsSet(i));
             }
         }},
        {"codec type 11", "{\"codecInfo\":{\"codecType\":11}}", -1,
         [](const AudioCodecImpl &s, const AudioCodecSetting &) { EXPECT_FALSE(s.IsSet(0)); }},
        {"codec type -1", "{\"codecInfo\":{\"codecType\":-1}}", -1,
         [](const AudioCodecImpl &s, const AudioCodecSetting &) { EXPECT_EQ(s.codecType, 10); }},
        {"only opus", "{\"codecInfo\":{\"codecType\":4}}", 0,
         [](const AudioCodecImpl &s, const AudioCodecSetting &r) {
             EXPECT_TRUE(s.IsSet(0));
             // Absent keys are treated in two ways: payload and bitrate become 0, while sample and
             // channels keep their defaults of 6 and 7.
             EXPECT_EQ(s.payload, 0);
             EXPECT_EQ(s.bitrate, 0);
             EXPECT_EQ(s.sample, 6);
             EXPECT_EQ(s.channels, 7);
             // Codec type 4 is engine index 17. The default sample and channel codes have no
             // engine value, yet filling still succeeds: it logs two errors and the record carries
             // 7 for both.
             EXPECT_EQ(r.codec, 17u);
             EXPECT_EQ(r.redPT, 127u);
             EXPECT_EQ(r.sample, 7u);
             EXPECT_EQ(r.chnl, 7u);
             EXPECT_TRUE(Logged(MediaLogger::ERROR, "MediaAudioGetSample", "audio codec, sample:6 exceed!"));
             EXPECT_TRUE(
                 Logged(MediaLogger::ERROR, "MediaAudioGetChannels", "unsupported audio codec channels:7!"));
         }},
        {"G.722 has no red payload", "{\"codecInfo\":{\"codecType\":2,\"sample\":1,\"channels\":1}}", 0,
         [](const AudioCodecImpl &, const AudioCodecSetting &r) {
             EXPECT_EQ(r.codec, 2u);
             EXPECT_EQ(r.redPT, 0u);
             // Sample code 1 stands for 16000 Hz.
             EXPECT_EQ(r.sample, 16000u);
         }},
        {"sample 7", "{\"codecInfo\":{\"sample\":7}}", -1,
         [](const AudioCodecImpl &s, const AudioCodecSetting &) { EXPECT_FALSE(s.IsSet(0)); }},
        {"channels 0", "{\"codecInfo\":{\"channels\":0}}", -1, nullptr},
        {"channels 8", "{\"codecInfo\":{\"channels\":8}}", -1, nullptr},
        {"G7221B has no engine codec", "{\"codecInfo\":{\"codecType\":7}}", 0,
         [](const AudioCodecImpl &, const AudioCodecSetting &r) {
             // The engine's codecs have indexes 0 to 18, so 19 is one past the last and marks a
             // type without a counterpart. The filling logs this but does not fail.
             EXPECT_EQ(r.codec, 19u);
             EXPECT_TRUE(Logged(MediaLogger::ERROR, "MediaAudioGetCodecType", "unsupported audio codec type 7!"));
         }},
        {"NULL has no engine codec", "{\"codecInfo\":{\"codecType\":10}}", 0,
         [](const AudioCodecImpl &, const AudioCodecSetting &r) { EXPECT_EQ(r.codec, 19u); }},
        {"fec version 1", "{\"fec\":{\"enable\":true,\"version\":1}}", 0,
         [](const AudioCodecImpl &s, const AudioCodecSetting &r) {
             // The item is set because the key was read, but version 1 has no engine flag. The
             // rows after this one show version 2 giving flag 2, version 4 giving flag 3, and
             // disabled FEC giving 0 whatever the version.
             EXPECT_TRUE(s.IsSet(1));
             EXPECT_EQ(r.fecFlag, 0u);
         }},
        {"fec version 2", "{\"fec\":{\"enable\":true,\"version\":2}}", 0,
         [](const AudioCodecImpl &, const AudioCodecSetting &r) { EXPECT_EQ(r.fecFlag, 2u); }},
        {"fec version 4", "{\"fec\":{\"enable\":true,\"version\":4}}", 0,
         [](const AudioCodecImpl &, const AudioCodecSetting &r) { EXPECT_EQ(r.fecFlag, 3u); }},
        {"fec off", "{\"fec\":{\"enable\":false,\"version\":4}}", 0,
         [](const AudioCodecImpl &, const AudioCodecSetting &r) { EXPECT_EQ(r.fecFlag, 0u); }},
        {"aacld packet mode 6 after sub-frames",
         "{\"codecInfo\":{\"codecType\":3},\"aacld\":{\"subFrameNum\":4,\"packetMode\":6},\"gain\":3}", -1,
         [](const AudioCodecImpl &s, const AudioCodecSetting &) {
             EXPECT_TRUE(s.IsSet(0));  // earlier readers keep what they stored
             // The number of sub-frames is read before the packet mode, so it stays although the
             // same JSON object is then refused.
             EXPECT_EQ(s.subFrameNum, 4u);
             EXPECT_EQ(s.packetMode, 5);
             EXPECT_FALSE(s.IsSet(7));  // later readers never ran
         }},
        {"aacld window type 3", "{\"aacld\":{\"windowType\":3}}", -1, nullptr},
        {"g7221c code 3", "{\"g7221c\":{\"seqence\":3}}", -1, nullptr},
        {"watermark of 128", "{\"waterMark\":\"" + std::string(128, 'w') + "\"}", 0,
         [](const AudioCodecImpl &s, const AudioCodecSetting &) {
             EXPECT_TRUE(s.IsSet(8));
             // 128 characters and the terminator make 129, the longest text that still fits.
             EXPECT_EQ(s.waterMarkLength, 129u);
             EXPECT_EQ(std::string(s.waterMark), std::string(128, 'w'));
         }},
        {"watermark of 129", "{\"waterMark\":\"" + std::string(129, 'w') + "\"}", -1,
         [](const AudioCodecImpl &s, const AudioCodecSetting &) {
             // One character more fails as a whole: neither the item nor a shortened text is left
             // behind.
             EXPECT_FALSE(s.IsSet(8));
             EXPECT_EQ(s.waterMark[0], '\0');
             EXPECT_TRUE(Logged(MediaLogger::ERROR, "DeserializeWaterMark", "memcpy_s failed"));
         }},
        {"not json", "{\"codecInfo\":", -1,
         [](const AudioCodecImpl &, const AudioCodecSetting &) {
             EXPECT_TRUE(Logged(MediaLogger::ERROR, "InitMembers", "GetJsonValue failed!"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, otherwise a line logged by an earlier row could satisfy Logged.
        media_test::Log().Clear();
        AudioCodecImpl set;
        EXPECT_EQ(set.InitMembers(c.json), c.result);
        if (c.check) {
            // The record is filled before the check body runs, so messages logged by the filling
            // can already be found there.
            c.check(set, Fill(set));
        }
        // Written back: the codec information and the FEC exactly when their items are set.
        if (!set.IsSet(AudioCodecImpl::kCodecInfo) && !set.IsSet(AudioCodecImpl::kFec)) {
            // With neither item set, the text must equal that of an empty JSON value.
            EXPECT_EQ(set.ToString(), MediaJson().ToStyledString());
            continue;
        }
        MediaJson out;
        ASSERT_EQ(out.Deserialize(set.ToString()), 0);
        EXPECT_EQ(out.IsMember("codecInfo"), set.IsSet(AudioCodecImpl::kCodecInfo));
        EXPECT_EQ(out.IsMember("fec"), set.IsSet(AudioCodecImpl::kFec));
        if (set.IsSet(AudioCodecImpl::kCodecInfo)) {
            EXPECT_EQ(out["codecInfo"]["protocol"].AsInt(), set.codecType);
            EXPECT_EQ(out["codecInfo"]["sample"].AsInt(), set.sample);
        }
    }
}

// Reads two JSON texts into the same set. The second holds only a sample, and still resets
// payload, bitrate and the two flags, while codec type and head type stay. A partial update
// therefore has to repeat the payload and bitrate it wants to keep.
TEST_F(AudioCodecParams, ACodecInfoClearsTheMembersItDoesNotHold)
{
    AudioCodecImpl set;
    ASSERT_EQ(set.InitMembers("{\"codecInfo\":{\"codecType\":4,\"payload\":9,\"bitrate\":20,\"volumeEnable\":true,"
                              "\"doaFlag\":true,\"headType\":5}}"),
              0);
    ASSERT_EQ(set.InitMembers("{\"codecInfo\":{\"sample\":2}}"), 0);
    EXPECT_EQ(set.codecType, 4);
    EXPECT_EQ(set.payload, 0);
    EXPECT_EQ(set.bitrate, 0);
    EXPECT_FALSE(set.volumeEnable);
    EXPECT_FALSE(set.doaFlag);
    EXPECT_EQ(set.headType, 5u);  // read only when present
    EXPECT_EQ(set.sample, 2);
}

TEST_F(AudioCodecParams, WrittenJsonHoldsTheSetItems)
{
    AudioCodecImpl none;
    EXPECT_EQ(none.ToString(), MediaJson().ToStyledString());

    AudioCodecImpl set;
    ASSERT_EQ(set.InitMembers("{\"codecInfo\":{\"codecType\":4,\"payload\":111,\"bitrate\":32,\"sample\":5,"
                              "\"volumeEnable\":true},\"fec\":{\"enable\":true,\"version\":2}}"),
              0);
    MediaJson j;
    ASSERT_EQ(j.Deserialize(set.ToString()), 0);
    // The type is read under the key codecType but written under protocol.
    EXPECT_EQ(j["codecInfo"]["protocol"].AsInt(), 4);
    EXPECT_FALSE(j["codecInfo"].IsMember("codecType"));
    EXPECT_EQ(j["codecInfo"]["sample"].AsInt(), 5);
    EXPECT_EQ(j["codecInfo"]["bitrate"].AsInt(), 32);
    EXPECT_EQ(j["codecInfo"]["payload"].AsInt(), 111);
    EXPECT_TRUE(j["codecInfo"]["volumeEnable"].AsBool());
    EXPECT_EQ(j["fec"]["version"].AsUInt(), 2u);
    // At the top level this key belongs to the capability description, which this set does not
    // hold.
    EXPECT_FALSE(j.IsMember("codecType"));
    // Looks at the raw text, to see that the version is written as a bare number and in the styled
    // spacing.
    EXPECT_NE(set.ToString().find("\"version\" : 2"), std::string::npos);

    // The capability description of three engine indexes.
    struct Cap {
        uint32_t index;
        const char *name;
        // A sample code as in codecInfo, not a rate in Hz: 5 is 48000 Hz.
        uint32_t rate;
        int channels;
    };
    for (const Cap &c : {Cap{14, "G7221B", 0, 0}, Cap{17, "OPUS", 5, 1}, Cap{18, "RAW", 5, 2}}) {
        SCOPED_TRACE(c.index);
        AudioCodecImpl cap;
        FillFromCapabilityIndex(cap, c.index);
        // FEC is disabled, but the version is still written; a capability uses it to carry the
        // mask of FEC features.
        cap.SetFecInfo(false, 0, 7);
        ASSERT_EQ(j.Deserialize(cap.ToString()), 0);
        EXPECT_EQ(j["codecType"].AsString(), c.name);
        EXPECT_EQ(j["audioChannels"].AsInt(), c.channels);
        EXPECT_FALSE(j["netAteEnable"].AsBool());
        ASSERT_EQ(j["sampleRates"].Size(), 1);
        EXPECT_EQ(j["sampleRates"][0].AsUInt(), c.rate);
        EXPECT_EQ(j["fec"]["version"].AsUInt(), 7u);
        EXPECT_FALSE(j.IsMember("codecInfo"));
    }
    // The reverse table at its edge points.
    const std::vector<std::pair<uint32_t, int32_t>> reverse = {{0, 0},  {1, 1},  {2, 2},  {4, 2},  {5, 10},
                                                               {7, 10}, {8, 6},  {9, 3},  {10, 10}, {12, 10},
                                                               {13, 5}, {14, 7}, {15, 7}, {16, 8},  {17, 4},
                                                               {18, 9}, {19, 10}, {0xFFFFFFFFu, 10}};
    // Several engine indexes share one type, such as 2 and 4 for type 2 or 14 and 15 for type 7,
    // so the mapping cannot be undone. Gaps, 19 and the largest 32-bit value all give 10, which is
    // also the default type.
    for (const auto &r : reverse) {
        EXPECT_EQ(MediaAudioCodecTypeOfIndex(r.first), r.second) << r.first;
    }
}

// Copies into the same destination twice: first from a set with FEC alone, which must leave the
// codec information as it was, then from a fuller set, which replaces values and item flags.
TEST_F(AudioCodecParams, AFecOnlySetCopiesItsFecAndAFullSetCopiesEverything)
{
    AudioCodecImpl dest;
    ASSERT_EQ(dest.InitMembers("{\"codecInfo\":{\"codecType\":2,\"payload\":9},\"gain\":4}"), 0);
    AudioCodecImpl fecOnly;
    fecOnly.SetFecInfo(true, 98, 2);
    // Written straight to the member, so no item flag announces it; the copy of a set with FEC
    // alone must not carry it over.
    fecOnly.jitNum = 77;
    fecOnly.CopyTo(dest);
    EXPECT_TRUE(dest.fecEnable);
    EXPECT_EQ(dest.fecPayload, 98);
    EXPECT_EQ(dest.fecVersion, 2);
    EXPECT_TRUE(dest.IsSet(1));
    EXPECT_TRUE(dest.IsSet(0));
    EXPECT_EQ(dest.codecType, 2);
    EXPECT_EQ(dest.payload, 9);
    EXPECT_EQ(dest.jitNum, 0u);

    AudioCodecImpl full;
    ASSERT_EQ(full.InitMembers("{\"codecInfo\":{\"codecType\":4},\"fec\":{\"enable\":true},\"waterMark\":\"x\"}"), 0);
    FillFromCapabilityIndex(full, 17);
    // All eight bytes differ, so a copy that drops or swaps one half would be noticed.
    full.realDelay[0] = 0x1122334455667788ull;
    full.realBitrate = 64000;
    full.CopyTo(dest);
    EXPECT_EQ(dest.codecType, 4);
    // The 9 is gone although the source's JSON named no payload: a full copy takes the source's 0
    // too.
    EXPECT_EQ(dest.payload, 0);
    EXPECT_FALSE(dest.IsSet(7));  // the flags are the source's
    EXPECT_TRUE(dest.IsSet(3));
    EXPECT_EQ(dest.sampleRates, std::vector<uint32_t>{5});
    EXPECT_EQ(std::string(dest.waterMark), "x");
    EXPECT_EQ(dest.realDelay[0], 0x1122334455667788ull);
    EXPECT_EQ(dest.realBitrate, 64000u);
    // Copying a set onto itself must not empty its list of sample rates.
    full.CopyTo(full);  // onto itself: unchanged
    EXPECT_EQ(full.sampleRates.size(), 1u);

    // The destination has just been made equal to the source, and Compare still marks all nine
    // items. A marked item therefore does not prove that a value differs.
    MediaBitSet changed = dest.Compare(full);
    ASSERT_EQ(changed.Count(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_TRUE(changed.Test(i));
    }
}

// The engine's codec record as the capability query reads it: the supported words of the 19
// engine codecs and the three FEC feature flags.
TEST(AudioCodecCapability, TheSupportedCodecsAreDescribedWithTheMaskOfTheFecFeatures)
{
    struct Case {
        const char *name;
        std::vector<std::pair<uint32_t, uint32_t>> supported;  // engine index, word
        uint32_t flags[3];
        std::vector<std::string> codecs;
        // Bit i comes from flag i: the flags 1, 2, 1 give 1 + 4 = 5.
        uint32_t mask;
    };
    // Only a word of exactly 1 counts as present. The rows try 2 and 3 as well, for the codecs and
    // for the flags, and expect them to be treated like 0.
    const std::vector<Case> cases = {
        {"all three features", {{0, 1}, {17, 1}}, {1, 1, 1}, {"G711U", "OPUS"}, 7},
        {"a flag of 2 is absent", {{0, 1}, {17, 1}}, {1, 2, 1}, {"G711U", "OPUS"}, 5},
        {"no features", {{18, 1}}, {0, 0, 0}, {"RAW"}, 0},
        {"a supported word of 2 is absent", {{9, 2}, {14, 1}, {16, 3}}, {0, 1, 0}, {"G7221B"}, 2},
        {"nothing", {}, {1, 0, 0}, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts zeroed, so codecs that a row does not list are unsupported.
        std::vector<uint8_t> record(VYRA_AUDIO_CODEC_CAP_LEN, 0);
        auto put = [&](size_t word, uint32_t v) { std::memcpy(record.data() + word * 4, &v, 4); };
        for (const auto &s : c.supported) {
            // Each codec takes ten words after one leading word: index 17 has its supported word
            // at 171, and index 18 at 181.
            put(1 + 10 * s.first, s.second);
        }
        for (size_t i = 0; i < 3; ++i) {
            // The flags follow directly after the 19 codec blocks, since 1 + 10 * 19 is 191.
            put(191 + i, c.flags[i]);
        }
        std::vector<std::unique_ptr<Parameters>> list;
        list.push_back(std::make_unique<AudioCodecImpl>());  // appended to, never cleared
        AudioCodecCapabilitiesOf(record.data(), list);
        // The extra one is the entry that was in the list before the call, so the described codecs
        // start at position 1.
        ASSERT_EQ(list.size(), c.codecs.size() + 1);
        for (size_t i = 0; i < c.codecs.size(); ++i) {
            MediaJson j;
            ASSERT_EQ(j.Deserialize(list[i + 1]->ToString()), 0);
            EXPECT_EQ(j["codecType"].AsString(), c.codecs[i]);
            EXPECT_EQ(j["fec"]["version"].AsUInt(), c.mask);
            const auto &set = static_cast<const AudioCodecImpl &>(*list[i + 1]);
            // The mask travels in the version only; FEC itself is left disabled and without a
            // payload type.
            EXPECT_FALSE(set.fecEnable);
            EXPECT_EQ(set.fecPayload, 0);
        }
    }
}

} // namespace
