// The device capacity tables: the section as the engine XML reader hands it over (its edge cases
// as table rows), the add and delete operations, the copies under the lock and the answer
// records, and add/delete racing readers on real threads.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "aud_hal_names.h"
#include "audm_dev_caps.h"
#include "audm_dev_caps_internal.h"
#include "audm_xml_internal.h"
#include "engine_log_capture.h"
#include "vyra_test_paths.h"

namespace audtest {
namespace {

// Builds capacity sections as XML text, hands them to the section parser and compares what the
// tables then hold, mostly through copies. The operations take no handle, so the tests share one
// set of tables, and the fixture clears it before and after each test. The add, delete, name and
// answer-record tests skip the XML and start from zeroed entries that carry just a port id and a
// name derived from it. The last test adds and deletes on one thread while another copies, then
// walks the live list once both threads have ended.
std::string Item(uint32_t portId, const std::string &monitType = "AUDIO_PORT_AI_MAIN",
                 const std::string &name = "", uint32_t subs = 1, const std::string &extra = "")
{
    // The longest text is "0x" with eight hex digits and the terminator, 11 bytes, so 16 are
    // enough.
    char id[16];
    snprintf(id, sizeof(id), "0x%X", portId);
    // An empty name becomes "dev" plus the id, such as "dev0xAA000001", so items stay distinct by
    // default. The words from gainCtrl to micInput carry the different values 2 to 5, so two
    // swapped fields would show up in a check.
    std::string s = std::string("<item portId=\"") + id + "\" dev=\"VYRA_AUD_INPUT_DEV_TRS\" adaptId=\"AUDIO_INPORT_MIC1\"" +
                    " monitType=\"" + monitType + "\" devName=\"" + (name.empty() ? std::string("dev") + id : name) +
                    "\" phyJack=\"1\" plugDetect=\"1\" gainCtrl=\"2\" enableCtrl=\"3\" volDisplay=\"4\" micInput=\"5\"" +
                    extra + ">";
    // Sub-items count from 0, so the 32nd is named "s31".
    for (uint32_t k = 0; k < subs; ++k) {
        s += "<sub_item subDev=\"" + std::to_string(k) + "\" equipId=\"AUD_INPUT_E_MIC2\" subDevName=\"s" +
             std::to_string(k) + "\"/>";
    }
    return s + "</item>";
}

std::string Section(const std::string &body)
{
    return "<audio_device_capacity>" + body + "</audio_device_capacity>";
}

// Port ids run upwards from first: 26 items give 0xAA000001 to 0xAA00001A, and the 25th is
// 0xAA000019.
std::string Inputs(uint32_t n, uint32_t first = 0xAA000001u)
{
    std::string s = "<input>";
    for (uint32_t i = 0; i < n; ++i) {
        s += Item(first + i);
    }
    return s + "</input>";
}

// A failed parse ends this helper alone, not the calling test, which then goes on with tables that
// were not refilled. The document is destroyed on return, so whatever the tests read afterwards
// must have been copied out of it.
void Read(const std::string &xml)
{
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml.substr(0, 200);
    AudioXmlParseDeviceCapacity(doc.RootElement());
}

// Asks for a full table's worth and shrinks to the number the copy reports, so an empty table
// gives an empty vector.
std::vector<AudmDevCapacity> Inputs()
{
    std::vector<AudmDevCapacity> v(AUDM_DEV_CAPS_MAX);
    v.resize(AudmCopyInputDevCaps(v.data(), AUDM_DEV_CAPS_MAX));
    return v;
}

// Copies the list out at once, and turns a null list into an empty vector so that rows can compare
// sizes and contents directly.
std::vector<uint32_t> Ports()
{
    uint32_t n = 0;
    uint32_t *p = AudmGetPortSupportList(&n);
    return p != nullptr ? std::vector<uint32_t>(p, p + n) : std::vector<uint32_t>();
}

// Clearing also empties the supported-port list, which otherwise grows with each section read. The
// log is emptied so that a log check can't be met by an earlier test's message.
class DevCaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudmDevCapsClear();
        ClearLog();
    }
    void TearDown() override { AudmDevCapsClear(); }
};

struct SectionCase {
    const char *name;
    // Nothing is cleared between these reads, so a row can show what a second section replaces and
    // what it adds to.
    std::vector<std::string> reads; // sections read in order
    std::function<void()> check;
};

TEST_F(DevCaps, SectionEdgeCasesAsRows)
{
    // This many characters leave no room for a terminator in a buffer of AUDM_DEV_NAME_LEN bytes.
    const std::string longName(AUDM_DEV_NAME_LEN, 'n');
    std::string subs33 = "<input>" + Item(0xAA000010u, "AUDIO_PORT_AI_MAIN", "", 33) + "</input>";
    // The checks are lambdas, so a fatal assertion leaves just that lambda and the remaining rows
    // still run.
    const std::vector<SectionCase> cases = {
        {"26th item ignored", {Section(Inputs(26))},
         [] {
             std::vector<AudmDevCapacity> v = Inputs();
             ASSERT_EQ(v.size(), 25u);
             EXPECT_EQ(v.back().portId, 0xAA000019u);
             EXPECT_EQ(Ports().size(), 25u) << "only stored items list their port type";
         }},
        {"33rd sub-item ignored", {Section(subs33)},
         [] {
             // The sub-items are numbered 0 to 32. The one numbered 32 is dropped, while the item
             // itself stays in the table.
             std::vector<AudmDevCapacity> v = Inputs();
             ASSERT_EQ(v.size(), 1u);
             EXPECT_EQ(v[0].subDevNum, 32u);
             EXPECT_STREQ(v[0].subDevs[31].subDevName, "s31");
         }},
        {"over-long devName ends the list",
         {Section("<input>" + Item(1) + Item(2) + Item(3, "AUDIO_PORT_AI_MAIN", longName) + Item(4) + "</input>")},
         [] {
             // Item 4 is well formed but comes after the bad one, so it is not read either. Items
             // 1 and 2 stay stored.
             std::vector<AudmDevCapacity> v = Inputs();
             ASSERT_EQ(v.size(), 2u);
             EXPECT_EQ(v[1].portId, 2u);
         }},
        {"section read twice",
         {Section(Inputs(3) + "<androidRomte><item key=\"AUD_ANDROID_UPSTREAM_OPS\" inport=\"AUDIO_INPORT_OPS\"/>"
                              "</androidRomte>"),
          Section(Inputs(2, 0xAA000100u) + "<androidRomte><item key=\"nonsense\" inport=\"AUDIO_INPORT_HDMI1\"/>"
                                           "</androidRomte>")},
         [] {
             // The second read replaces the input table, so 2 entries remain rather than 5. The
             // port list and the Android list are added to instead: 3 + 2 ports and 1 + 1 upstream
             // entries.
             std::vector<AudmDevCapacity> v = Inputs();
             ASSERT_EQ(v.size(), 2u);
             EXPECT_EQ(v[0].portId, 0xAA000100u);
             EXPECT_EQ(v[1].portId, 0xAA000101u);
             EXPECT_EQ(Ports().size(), 5u) << "the supported-port list keeps growing, duplicates kept";
             uint32_t n = 0;
             AudmUpStreamPort *up = AudmGetAndroidRemoteCaps(&n);
             ASSERT_EQ(n, 2u);
             EXPECT_EQ(up[0].key, 4u);
             EXPECT_EQ(up[0].inport, AudsGetInPortEnum("AUDIO_INPORT_OPS"));
             EXPECT_EQ(up[1].key, 9u) << "unknown key: the enumeration's last value";
         }},
        {"BYOM type stored but not listed",
         {Section("<input>" + Item(1, "AUDIO_PORT_BUTT") + Item(2, "AUDIO_PORT_BYOM") + "</input>")},
         [] {
             // Both items are stored, but only type 21 reaches the supported-port list.
             // AUDIO_PORT_BUTT gives 27, the same value an unknown monitType gets, and that one is
             // not listed.
             std::vector<AudmDevCapacity> v = Inputs();
             ASSERT_EQ(v.size(), 2u);
             EXPECT_EQ(v[0].portType, 27u);
             EXPECT_EQ(v[1].portType, 21u);
             EXPECT_EQ(Ports(), std::vector<uint32_t>({21u}));
         }},
        {"side Type-C entry removed",
         {Section("<input>" + Item(1) + Item(2, "AUDIO_PORT_AI_TYPEC3") + Item(3, "AUDIO_PORT_AI_TYPEC3") + "</input>")},
         [] {
             // Items 2 and 3 have the same port type. The first match is removed and the search
             // ends there, so port id 3 moves up to second place in the copy.
             AudmDelSideTypecCapacity();
             std::vector<AudmDevCapacity> v = Inputs();
             ASSERT_EQ(v.size(), 2u) << "only the first Type-C entry goes";
             EXPECT_EQ(v[0].portId, 1u);
             EXPECT_EQ(v[1].portId, 3u);
             // The live list must report the same count as the copy after a removal.
             uint32_t count = 0;
             (void)AudmGetInputDevCaps(&count);
             EXPECT_EQ(count, 2u);
         }},
    };
    for (const SectionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table of rows, so each row needs its own clear. Without it
        // the 25 ports listed by the first row would still count in the later ones.
        AudmDevCapsClear();
        for (const std::string &xml : c.reads) {
            Read(xml);
        }
        c.check();
    }
}

TEST_F(DevCaps, ItemFieldsAndNames)
{
    // The first input is well formed. The second has an unusable value in each field but its name,
    // to show that such values are replaced and the item is still stored.
    Read(Section("<input>" + Item(0xAA000001u) +
                 "<item portId=\"AA000002\" dev=\"bogus\" adaptId=\"bogus\" monitType=\"bogus\" devName=\"x\" "
                 "phyJack=\"7q\"><sub_item subDev=\"3\" equipId=\"bogus\" subDevName=\"a\"/>"
                 "<sub_item subDev=\"4\" equipId=\"AUD_INPUT_E_MIC1\"/><sub_item subDev=\"5\" subDevName=\"c\"/>"
                 "</item></input>"
                 "<output><item portId=\"0xBB000001\" dev=\"VYRA_AUD_OUTPUT_DEV_HDMI\" adaptId=\"AUDIO_OUTPORT_HDMI1\" "
                 "monitType=\"AUDIO_PORT_AO_HDMI1\" devName=\"hdmi\" phyJack=\"1\" plugDetect=\"1\" gainCtrl=\"9\">"
                 "<sub_item subDev=\"1\" equipId=\"AUD_OUTPUT_E_MAINOUT_L\" subDevName=\"L\"/></item></output>"));
    std::vector<AudmDevCapacity> in = Inputs();
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].dev, 0u);
    EXPECT_EQ(in[0].adaptId, 0u);
    EXPECT_EQ(in[0].portType, 6u);
    EXPECT_EQ(in[0].gainCtrl, 2u);
    EXPECT_EQ(in[0].micInput, 5u);
    EXPECT_EQ(in[0].subDevs[0].equipId, 1u);
    EXPECT_EQ(in[1].portId, 0xFFFFFFFFu) << "a port id without 0x is malformed";
    // Names without a match become fixed values of their own enumerations: 17 for dev, 109 for
    // adaptId, 27 for the port type and, below, 180 for the input equipment.
    EXPECT_EQ(in[1].dev, 17u);
    EXPECT_EQ(in[1].adaptId, 109u);
    EXPECT_EQ(in[1].portType, 27u);
    // "7q" is not cut down to 7; trailing characters make the whole number 0.
    EXPECT_EQ(in[1].phyJack, 0u);
    // The third sub-item has a name but follows the nameless one, so it is lost as well.
    EXPECT_EQ(in[1].subDevNum, 1u) << "a sub-item without a name ends the sub-devices";
    EXPECT_EQ(in[1].subDevs[0].equipId, 180u);
    AudmDevCapacity out;
    ASSERT_EQ(AudmCopyOutDevCapByPortId(0xBB000001u, &out), 1u);
    EXPECT_EQ(out.dev, 1u);
    EXPECT_EQ(out.adaptId, AudsGetOutPortEnum("AUDIO_OUTPORT_HDMI1"));
    EXPECT_EQ(out.gainCtrl, 0u) << "outputs read only their own words";
    EXPECT_EQ(out.subDevNum, 1u);
    EXPECT_EQ(out.subDevs[0].equipId, 0u);
    // The first input has phyJack 1 and the second ended up with 0, so one input jack is counted.
    EXPECT_EQ(AudmCountJackInputs(), 1u);
    EXPECT_EQ(AudmCountJackOutputs(), 1u);
}

TEST_F(DevCaps, ReadThroughTheEngineFile)
{
    tinyxml2::XMLDocument doc;
    // Here the section sits under the file's root element, so the engine's own dispatch has to
    // find it, whereas Read hands the section straight to its parser.
    const std::string xml = "<audiocfg>" + Section(Inputs(2)) + "</audiocfg>";
    ASSERT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    ASSERT_EQ(AudmReadXmlRoot(doc.RootElement()), 0);
    EXPECT_EQ(Inputs().size(), 2u);
    // Clearing the whole configuration has to empty the device tables too.
    AudmXmlClear();
    EXPECT_EQ(Inputs().size(), 0u);
    // A null node is logged and otherwise ignored.
    AudioXmlParseDeviceCapacity(nullptr);
    EXPECT_TRUE(LogHas("Audm", "Check pointer Failed ! node is NULL"));
}

TEST_F(DevCaps, ShippedDeploymentDevices)
{
    ASSERT_EQ(AudmReadXml(SHIPPED_CONFIG_DIR), 0);
    // The PC's microphone, the ultrasound scan's microphone, the share's microphone (what the
    // PC plays) and the BYOM speaker's capture; the PC's speaker and the BYOM microphone's output.
    std::vector<AudmDevCapacity> in = Inputs();
    ASSERT_EQ(in.size(), 4u);
    EXPECT_EQ(in[0].portId, 1u);
    EXPECT_EQ(in[0].adaptId, 30u);
    EXPECT_EQ(in[0].portType, AUDM_PORT_SOFT_MIC);
    EXPECT_EQ(in[0].dev, 13u);
    EXPECT_EQ(in[0].subDevNum, 1u);
    EXPECT_EQ(in[1].portId, 0xAA000001u);
    EXPECT_STREQ(in[1].devName, "VyraUltra");
    EXPECT_EQ(in[2].portId, 0xAA0003E8u);
    EXPECT_STREQ(in[2].devName, "Corvalink");
    EXPECT_EQ(in[3].portId, 0xAA0003E9u);
    EXPECT_STREQ(in[3].devName, "VyraByom");
    AudmDevCapacity out;
    ASSERT_EQ(AudmCopyOutDevCapByPortId(2u, &out), 1u);
    EXPECT_EQ(out.adaptId, 18u);
    EXPECT_EQ(out.dev, 11u);
    EXPECT_EQ(out.subDevNum, 2u);
    ASSERT_EQ(AudmCopyOutDevCapByPortId(0xBB000003u, &out), 1u);
    EXPECT_STREQ(out.devName, "VyraByom");
    EXPECT_EQ(out.subDevNum, 2u);
    // out still holds the record of 0xBB000003, the last one copied.
    EXPECT_EQ(in[3].portType, out.portType) << "the BYOM speaker's capture and the BYOM microphone share the port";
    // Input types come first, then output types, in file order. The shared BYOM type therefore
    // appears twice, giving six entries for four inputs and two outputs.
    EXPECT_EQ(Ports(), std::vector<uint32_t>({AUDM_PORT_SOFT_MIC, in[1].portType, in[2].portType, in[3].portType,
                                              AUDM_PORT_SOFT_SPK, out.portType}));
    // The read filled more than the capacity tables, and those are all that TearDown clears.
    AudmXmlClear();
}

// Unset fields are zero, and the name follows from the id: 0xAA000500 gives "run aa000500". The
// racing test uses that tie to recognise a damaged copy.
AudmDevCapacity Entry(uint32_t portId)
{
    AudmDevCapacity e;
    std::memset(&e, 0, sizeof(e));
    e.portId = portId;
    snprintf(e.devName, sizeof(e.devName), "run %x", portId);
    return e;
}

TEST_F(DevCaps, AddAndDelete)
{
    for (uint32_t i = 0; i < AUDM_DEV_CAPS_MAX; ++i) {
        // Two entries share port id 7, so duplicates are accepted. The others get 102 to 124. Each
        // add returns the new number of entries, which leaves 0 free to mean refusal.
        AudmDevCapacity e = Entry(i < 2 ? 7u : 100u + i);
        ASSERT_EQ(AudmAddInDeviceCapacity(&e), i + 1u);
    }
    AudmDevCapacity extra = Entry(999u);
    EXPECT_EQ(AudmAddInDeviceCapacity(&extra), 0u) << "a full table refuses";
    EXPECT_EQ(AudmCopyInDevCapByPortId(999u, &extra), 0u);
    EXPECT_EQ(AudmAddInDeviceCapacity(nullptr), 0u);

    // Deleting goes by port id and takes each match, so 25 entries become 23.
    AudmDelInDeviceCapacity(7u);
    uint32_t count = 0;
    AudmDevCapacity **list = AudmGetInputDevCaps(&count);
    EXPECT_EQ(count, 23u) << "both entries of port id 7 are gone";
    EXPECT_EQ(list[0]->portId, 102u);
    // Built anew because the entry was the destination of the copy call above.
    extra = Entry(999u);
    EXPECT_EQ(AudmAddInDeviceCapacity(&extra), 24u);
    // The list follows slot order, not the order of adding, so the newest entry comes first once
    // it lands in the freed slot.
    list = AudmGetInputDevCaps(&count);
    EXPECT_EQ(list[0]->portId, 999u) << "the freed first slot takes it";

    AudmDevCapacity out = Entry(0xBB000500u);
    EXPECT_EQ(AudmAddOutDeviceCapacity(&out), 1u);
    // count still holds 24 from the input list, so the 0 below also shows that an empty table
    // writes the count.
    AudmDelOutDeviceCapacity(0xBB000500u);
    (void)AudmGetOutputDevCaps(&count);
    EXPECT_EQ(count, 0u);
}

TEST_F(DevCaps, PluggedJackNames)
{
    // Both are jacks but just the second is plugged in, so the lookup has to pass over the first
    // entry.
    AudmDevCapacity a = Entry(1u), b = Entry(2u);
    a.phyJack = 1u;
    b.phyJack = 1u;
    b.plugged = 1u;
    snprintf(b.devName, sizeof(b.devName), "Line In");
    ASSERT_EQ(AudmAddInDeviceCapacity(&a), 1u);
    ASSERT_EQ(AudmAddInDeviceCapacity(&b), 2u);
    char name[AUDM_DEV_NAME_LEN + 1];
    struct Row {
        uint32_t size;
        uint32_t result;
        const char *text;
    };
    // Sizes 0 and 513 are refused and 512 is accepted. A smaller buffer truncates and keeps room
    // for the terminator: size 4 gives "Lin" and size 1 an empty string.
    for (const Row &r : {Row{0u, 0u, nullptr}, Row{513u, 0u, nullptr}, Row{512u, 1u, "Line In"}, Row{4u, 1u, "Lin"},
                         Row{1u, 1u, ""}}) {
        SCOPED_TRACE(r.size);
        // The fill leaves no zero byte in the buffer, so the string comparison depends on the
        // terminator the call writes.
        std::memset(name, 'x', sizeof(name));
        EXPECT_EQ(AudmGetPluggedJackInputName(name, r.size), r.result);
        if (r.text != nullptr) {
            EXPECT_STREQ(name, r.text);
        }
    }
    EXPECT_EQ(AudmGetPluggedJackInputName(nullptr, 8u), 0u);
    // No output was added, so there is no name to give.
    EXPECT_EQ(AudmGetPluggedJackOutputName(name, 8u), 0u);
}

TEST_F(DevCaps, AnswerRecordsAtTheServicePositions)
{
    AudmDevCapacity e = Entry(0xAA000007u);
    e.dev = 5u;
    e.phyJack = 1u;
    e.micInput = 1u;
    e.isDefault = 1u;
    e.isMuted = 1u;
    e.volume = 50u;
    e.plugged = 1u;
    e.subDevNum = 2u;
    e.subDevs[0].subDev = 3u;
    e.subDevs[1].subDev = 4u;
    snprintf(e.subDevs[1].subDevName, sizeof(e.subDevs[1].subDevName), "right");
    VyraAudioInDevCap in;
    // The fill functions return 0 for success, the reverse of the add and copy functions, where 0
    // means nothing was done.
    ASSERT_EQ(AudmFillInDevCapRsp(&e, &in), 0u);
    // The record is checked by byte position, so moving a field fails the test even if the code
    // still compiles.
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&in);
    uint32_t word;
    std::memcpy(&word, b + 4, 4);
    EXPECT_EQ(word, 0xAA000007u);
    EXPECT_STREQ(reinterpret_cast<const char *>(b + 8), "run aa000007");
    // Sub-device words start at 548 and names at 676, which is 548 + 32 * 4. With 32 names of 512
    // bytes the next field falls at 676 + 16384 = 17060, the first flag checked below.
    std::memcpy(&word, b + 548 + 4, 4);
    EXPECT_EQ(word, 4u);
    EXPECT_STREQ(reinterpret_cast<const char *>(b + 676 + 512), "right");
    EXPECT_EQ(b[17060], 1u);
    EXPECT_EQ(b[17063], 1u);
    EXPECT_EQ(b[17064], 50u);
    VyraAudioOutDevCaps out;
    ASSERT_EQ(AudmFillOutDevCapRsp(&e, &out), 0u);
    b = reinterpret_cast<const uint8_t *>(&out);
    EXPECT_EQ(b[17045], 1u) << "connected = plugged";
    EXPECT_EQ(b[17048], 50u);
    EXPECT_EQ(AudmFillOutDevCapRsp(nullptr, &out), 1u);
}

// Add and delete on one thread, readers copying and walking on another, 10^5 operations each.
TEST_F(DevCaps, AddDeleteRacingReaders)
{
    constexpr int kOps = 100000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kOps; ++i) {
            // 40 port ids compete for 25 slots, so the table can fill up and adds can be refused.
            AudmDevCapacity e = Entry(0xAA000500u + static_cast<uint32_t>(i % 40));
            // Deleting after a refusal and on each third step keeps entries coming and going. The
            // deleted id differs from the added one: at i = 3, offset 3 is added and offset 21
            // deleted.
            if (AudmAddInDeviceCapacity(&e) == 0u || (i % 3) == 0) {
                AudmDelInDeviceCapacity(0xAA000500u + static_cast<uint32_t>((i * 7) % 40));
            }
        }
        done = true;
    });
    std::thread reader([&] {
        // The copies of the list and the copy by port id are checked each for what it copied: a
        // list copied while the table was empty leaves its slots as they were.
        std::vector<AudmDevCapacity> copy(3);
        for (int i = 0; i < kOps; ++i) {
            // The limit of 2 keeps the list copy out of the third element, which the copy by port
            // id uses.
            uint32_t n = AudmCopyInputDevCaps(copy.data(), 2);
            ASSERT_LE(n, 2u);
            std::vector<const AudmDevCapacity *> copied;
            for (uint32_t k = 0; k < n; ++k) {
                copied.push_back(&copy[k]);
            }
            if (AudmCopyInDevCapByPortId(0xAA000500u + static_cast<uint32_t>(i % 40), &copy[2]) != 0u) {
                copied.push_back(&copy[2]);
            }
            for (const AudmDevCapacity *c : copied) {
                ASSERT_EQ(c->slotUsed, 1u);
                // The ids run from 0xAA000500 to 0xAA000527, so masking off the low byte gives one
                // value for all of them, while a cleared record would give 0.
                ASSERT_EQ(c->portId & 0xFFFFFF00u, 0xAA000500u) << "a copy is never half cleared";
                ASSERT_EQ(std::strncmp(c->devName, "run aa0005", 10), 0);
            }
            (void)AudmCountJackInputs();
        }
    });
    // Both threads must end before the walk below, which follows pointers into the live table.
    writer.join();
    reader.join();
    EXPECT_TRUE(done.load());
    uint32_t count = 0;
    AudmDevCapacity **list = AudmGetInputDevCaps(&count);
    uint32_t walked = 0;
    // A null pointer ends a partly filled list. The bound ends the walk when all slots are used.
    while (walked < AUDM_DEV_CAPS_MAX && list[walked] != nullptr) {
        ++walked;
    }
    EXPECT_EQ(walked, count) << "the count matches the used slots";
}

}  // namespace
}  // namespace audtest
