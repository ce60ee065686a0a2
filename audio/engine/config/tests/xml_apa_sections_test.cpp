// The voice-processing sections of the engine XML file on a table of small documents, one row
// per rule: the carry-over of the apa and mixing-strategy working records, the equaliser index
// as read so far, the MCSE band split, the microphone lists, the fence section's early end, the
// input mixer's port count, and the equaliser arrays of a short gain list.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "audm_xml_apa.h"
#include "engine_log_capture.h"
#include "xml_env.h"

namespace {

// Each row is a small document and a check of what the engine holds after reading it. The test
// wraps the body in the root element, reads it through a temporary folder and then runs the check
// against the accessors. The results live in shared engine state, and each row expects just its
// own document's values, so a read has to start from cleared records.
struct Row {
    const char *name;
    const char *body; // inside <audiocfg>
    std::function<void()> check;
};

const Row kRows[] = {
    {"unknown_channel_keeps_field",
     R"(<apa><item echoID="MIC02" gaintype="B3"/><item echoID="nope" gaintype="also-nope"/></apa>)",
     [] {
         // MIC02 is 7. The second item inherits that 7 from the working record, and its unknown
         // gaintype then falls back to the item's own echoID rather than to the first item's
         // gaintype of 2.
         const AudmApaCfg *apa = AudmGetApaCfg();
         ASSERT_EQ(apa->itemCount, 2u);
         EXPECT_EQ(apa->items[0].gaintype, 2);
         EXPECT_EQ(apa->items[1].echoID, 7) << "an unknown echoID inherits the previous item's";
         EXPECT_EQ(apa->items[1].gaintype, 7) << "an unknown gaintype gives the item's echoID";
         EXPECT_EQ(apa->channelPresent[7], 1);
         EXPECT_EQ(apa->items[1].aecmode, AUDM_APA_MODE_BUTT);
     }},
    {"apa_before_eqparam_gives_index_0",
     R"(<apa><item echoID="MIC01" eqType="EQ_B" mcseEq="EQ_B"/></apa>
        <eqparam><item eqIndex="EQ_A" freqArray="1"/><item eqIndex="EQ_B" freqArray="1"/></eqparam>
        <apa><item echoID="MIC02" eqType="EQ_B" aecmode="APA_MODE_LINEA2"/></apa>)",
     [] {
         // Set names are looked up among the sets read so far. The first apa section sees none, so
         // EQ_B gives 0, which is also the index EQ_A gets later. After eqparam the same name
         // gives 1. The second apa section adds an item instead of replacing the first.
         const AudmApaCfg *apa = AudmGetApaCfg();
         ASSERT_EQ(apa->itemCount, 2u);
         EXPECT_EQ(apa->items[0].eqType, 0);
         EXPECT_EQ(apa->items[0].mcseEq, 0);
         EXPECT_EQ(apa->items[1].eqType, 1) << "read after the sets";
         EXPECT_EQ(apa->items[1].mcseEq, 1) << "a missing mcseEq carries eqType";
         EXPECT_EQ(apa->items[1].aecmode, 10);
     }},
    {"start_values_of_the_3a_chain", R"(<apa delayEst="1" nsMode="3"/>)",
     [] {
         EXPECT_EQ(AudmGetApaCfg()->delayEst, 1);
         EXPECT_EQ(AudmGetApaCfg()->nsMode, 3u);
     }},
    {"start_values_absent_are_off_and_low", R"(<apa/>)",
     [] {
         EXPECT_EQ(AudmGetApaCfg()->delayEst, 0);
         EXPECT_EQ(AudmGetApaCfg()->nsMode, 0u);
     }},
    {"ns_mode_out_of_range_is_logged_and_low", R"(<apa nsMode="7"/>)",
     [] {
         // An out-of-range mode is not clamped to 3 but falls back to 0.
         EXPECT_EQ(AudmGetApaCfg()->nsMode, 0u);
         EXPECT_TRUE(audtest::LogHas("Audm", "nsMode[7] out of 0..3, 0 kept"));
     }},
    {"mcsesplit_one_field", R"(<apa mcsesplit="100"/>)", [] { EXPECT_EQ(AudmGetApaCfg()->bandCount, 0u); }},
    {"mcsesplit_two_fields", R"(<apa mcsesplit="100,2.5"/>)",
     [] {
         // The first band has only an end and a gain; each further band adds a start, an end and a
         // gain. Two fields thus make one band, five make two, and the single field in the row
         // above makes none.
         const AudmApaCfg *apa = AudmGetApaCfg();
         EXPECT_EQ(apa->bandCount, 1u);
         EXPECT_EQ(apa->bandEnd[0], 100);
         EXPECT_FLOAT_EQ(apa->bandGain[0], 2.5f);
     }},
    {"mcsesplit_five_fields", R"(<apa mcsesplit="100,2.5,200,300,1.5"/>)",
     [] {
         const AudmApaCfg *apa = AudmGetApaCfg();
         EXPECT_EQ(apa->bandCount, 2u);
         // The second band's start is stored at index 0 because the first band has none. Its end
         // and gain are at index 1.
         EXPECT_EQ(apa->bandStart[0], 200);
         EXPECT_EQ(apa->bandEnd[1], 300);
         EXPECT_FLOAT_EQ(apa->bandGain[1], 1.5f);
     }},
    {"mcsesplit_missing_is_logged", R"(<apa/>)",
     [] {
         EXPECT_EQ(AudmGetApaCfg()->bandCount, 0u);
         EXPECT_TRUE(audtest::LogHas("Audm", "[GetMcseMask]Check pointer Failed ! str is NULL ~!"));
     }},
    {"sdlocn_lists",
     R"(<sdlocn><selectmic>7</selectmic><mcsemic>0,5,30,24</mcsemic></sdlocn>)",
     [] {
         // Microphones start out selected for selectMic, so ignoring the one-entry list leaves
         // them all at 1. In mcseMic only the listed indexes 0 and 5 are set.
         AudmMicCheckCfg mic{};
         AudmCopyMicCheckCfg(&mic);
         for (uint32_t i = 0; i < AUDM_MIC_NUM; ++i) {
             EXPECT_EQ(mic.selectMic[i], 1) << "one entry is ignored: " << i;
             EXPECT_EQ(mic.mcseMic[i], (i == 0 || i == 5) ? 1 : 0) << "indexes of 24 and more are skipped: " << i;
         }
     }},
    {"circle_without_bfname_ends_section",
     R"(<fence><CircleFence gainDB="2"/><TShapeFence gainDB="3" bfName="t"/></fence>)",
     [] {
         // The circle is already marked present when its missing bfName stops the section, so
         // present alone does not mean the fence is usable. The T-shape that follows is never
         // reached.
         const AudmFenceCfg *fence = AudmGetFenceCfg();
         EXPECT_EQ(fence->circle.present, 1);
         EXPECT_EQ(fence->tShape.present, 0);
         EXPECT_EQ(fence->fenceValid, 0);
     }},
    {"circle_appends_model_texts",
     R"(<fence><CircleFence bfName="c"><range2M><model resModel="a" fencefirstModel="f" fencesecondModel="s"/>
        <model resModel="b" fencefirstModel="g" fencesecondModel="t"/></range2M></CircleFence></fence>)",
     [] {
         // Several model elements fill the same text fields one after another: "a" and "b" become
         // "ab".
         const AudmFenceCfg *fence = AudmGetFenceCfg();
         EXPECT_STREQ(fence->circle.range2M.resModel, "ab");
         EXPECT_STREQ(fence->circle.range2M.firstModel, "fg");
         EXPECT_STREQ(fence->circle.bfName, "c");
         EXPECT_EQ(fence->fenceValid, 1);
     }},
    {"bad_port_name_keeps_old_count",
     R"(<aimix><aimix_port><inport use="true" port_name="a"/><inport port_name="b"/></aimix_port>
        <aimix_port><inport port_name="c"/><inport use="true"/><inport port_name="d"/></aimix_port></aimix>)",
     [] {
         // The first list sets the count to 2. The second replaces entry 0 with "c" and stops at
         // its nameless port, so the count remains from the first list while the entries come from
         // the second, and "d" is not read.
         EXPECT_EQ(AudmGetAiMixPortNum(), 2u) << "the second list ended at a missing port_name";
         const AudmAiMixPort *ports = AudmGetAiMixPortCfg();
         EXPECT_STREQ(ports[0].portName, "c");
         EXPECT_STREQ(ports[2].portName, "") << "entries past the end stay cleared";
     }},
    {"short_gain_list_zero_filled",
     R"(<eqparam><item eqIndex="E" gain24k="1.5" freqArray="100,200,400,800" gainArray="0.5,2"/></eqparam>)",
     [] {
         // The frequency list decides the band count. The missing gains become 0 and the mismatch
         // is logged, but the set stays usable.
         AudmEqGainMap map{};
         AudmEqGetGainMapByStr("E", &map);
         ASSERT_EQ(map.bandCount, 4);
         EXPECT_FLOAT_EQ(map.gain24k, 1.5f);
         EXPECT_EQ(map.freqs[3], 800);
         EXPECT_FLOAT_EQ(map.gains[0], 0.5f);
         EXPECT_FLOAT_EQ(map.gains[1], 2.0f);
         EXPECT_EQ(map.gains[2], 0.0f);
         EXPECT_EQ(map.gains[3], 0.0f);
         EXPECT_TRUE(audtest::LogHas("Audm", "eq set E: 2 gains for 4 frequencies"));
     }},
    {"ao_ans_gain_past_last_mode",
     R"(<aoAns><mode name="AUD_LOW_FREQ_CLOSE_MODE" gain="0.5"/></aoAns>)",
     [] {
         // The mode name maps to index 4, the last one. Index 5 answers 0 instead of reading past
         // the table.
         EXPECT_FLOAT_EQ(AudmGetAoAnsGain(4), 0.5f);
         EXPECT_EQ(AudmGetAoAnsGain(5), 0.0f);
     }},
};

class XmlApaSections : public ::testing::TestWithParam<Row> {};

TEST_P(XmlApaSections, Reads)
{
    vyra::test::TempDir dir;
    // Must come before the read, since several checks look for messages that the read itself
    // writes.
    audtest::ClearLog();
    // Bad values inside a section do not make the read fail, so the rows with faulty input expect
    // 0 here as well.
    ASSERT_EQ(audtest::ReadXmlText(dir, std::string("<audiocfg>") + GetParam().body + "</audiocfg>"), 0);
    GetParam().check();
}

// The row name becomes part of the test name, so it must be unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(Rows, XmlApaSections, ::testing::ValuesIn(kRows),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
