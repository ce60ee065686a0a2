// The service's configuration readers on fixture files: which documents load, which values
// stay after a failure, and the texts they log.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "nms_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_temp_dir.h"

namespace nms_files_test {

// Both objects are allocated once and not destroyed at exit, so a log call from a thread that is
// still running then finds a live mutex and vector.
std::mutex &g_mu = *new std::mutex;
std::vector<std::string> &g_lines = *new std::vector<std::string>;

// Keeps a copy of the text, so Logged can compare it after the logging call has returned. The lock
// is needed because log lines may come from other threads.
void Tap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> hold(g_mu);
    g_lines.emplace_back(text);
}

// Compares whole lines, full stops and spaces included; a part of a line does not match. Lines
// gather from SetUp to the end of the test, so a match proves the text was logged at some point,
// not by which call.
bool Logged(const std::string &text)
{
    std::lock_guard<std::mutex> hold(g_mu);
    for (const std::string &l : g_lines) {
        if (l == text) {
            return true;
        }
    }
    return false;
}

class NmsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the lock is taken: Tap locks the same mutex, which is not recursive, so a
        // line logged from inside this call under the lock would hang the test.
        NmsSetLogTapForTest(Tap);
        std::lock_guard<std::mutex> hold(g_mu);
        g_lines.clear();
    }
    void TearDown() override { NmsSetLogTapForTest(nullptr); }
    std::string Write(const std::string &name, const std::string &text)
    {
        const std::string path = dir_ / name;
        // The stream is a temporary that is closed at the end of this statement, so the whole text
        // is on disk before a loader opens the path.
        std::ofstream(path) << text;
        return path;
    }
    // GoogleTest builds a new fixture object for each test, so files written by one test are not
    // seen by the next.
    vyra::test::TempDir dir_{"nmsfiles"};
};

// One document and the state expected after loading it. The fields are checked for refused
// documents too, since a failed load can leave values behind: common_without_list returns 1 and
// still has syncTimerLen 30.
struct NmsCase {
    const char *name;
    const char *xml;
    uint32_t result;
    // The leading number of the interval text: "30s" gives 30.
    int32_t syncTimerLen;
    // 0 when the document has no Type, 1 for Corvalink, 2 for the row with another text.
    int32_t restType;
    uint8_t autoImport;
    size_t configs;
    const char *line;  // a line the load logs, or null
};

// The parameter interface is added here and not in NmsFiles, so the plain TEST_F cases can share
// the same fixture.
class NmsConfigFile : public NmsFiles, public ::testing::WithParamInterface<NmsCase> {};

TEST_P(NmsConfigFile, LoadsAsTheSectionsSay)
{
    const NmsCase &c = GetParam();
    NmsConfigMngr cfg;
    // The string returned by Write lives until the end of the full expression, so the c_str()
    // pointer is valid for the whole load.
    EXPECT_EQ(NmsLoadNmsConfigFile(Write("nms_config.xml", c.xml).c_str(), &cfg), c.result);
    EXPECT_EQ(cfg.syncTimerLen, c.syncTimerLen);
    EXPECT_EQ(cfg.restType, c.restType);
    EXPECT_EQ(cfg.ardenhallCertAutoImport, c.autoImport);
    EXPECT_EQ(cfg.m_configBaseInfoMap.size(), c.configs);
    if (c.line != nullptr) {
        EXPECT_TRUE(Logged(c.line)) << c.line;
    }
}

// Rows are filled by position, in the order of the NmsCase fields. In common_and_list, "a.b" and
// "A.B" fold to one upper-case key and "c" is the second, hence 2 configs. In
// later_section_overrides the intervals 1 and 2 are read in turn and 2 stays. A Common section
// without a ConfigList fails the load, while an empty ConfigList is enough to pass. Each row's
// name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, NmsConfigFile,
    ::testing::Values(
        NmsCase{"only_rest_capability", "<NmsConfig><RestCapability><Type>Corvalink</Type></RestCapability></NmsConfig>",
                0u, 0, 1, 0, 0u, "Type = Corvalink."},
        NmsCase{"common_without_list",
                "<NmsConfig><Common><SyncConfigInterval>30s</SyncConfigInterval></Common></NmsConfig>", 1u, 30, 0, 0,
                0u, "parse syncTimerLen error!"},
        NmsCase{"common_and_list",
                "<NmsConfig><Common><SyncConfigInterval>12</SyncConfigInterval></Common>"
                "<ConfigList><Config name=\"a.b\"/><Config NAME=\"A.B\" report=\"false\"/><Config name=\"c\"/>"
                "</ConfigList></NmsConfig>",
                0u, 12, 0, 0, 2u, "m_configBaseInfoMap.size() = 2"},
        NmsCase{"other_type_and_import",
                "<NmsConfig><RestCapability><Type>Other</Type><ArdenhallCertAutoImport>True</ArdenhallCertAutoImport>"
                "</RestCapability></NmsConfig>",
                0u, 0, 2, 1, 0u, "Type = Nimbrel."},
        NmsCase{"import_not_exactly_true",
                "<NmsConfig><RestCapability><ArdenhallCertAutoImport>true</ArdenhallCertAutoImport>"
                "</RestCapability></NmsConfig>",
                0u, 0, 0, 0, 0u, "ArdenhallCertAutoImport = False."},
        NmsCase{"later_section_overrides",
                "<NmsConfig><Common><SyncConfigInterval>1</SyncConfigInterval></Common>"
                "<Common><SyncConfigInterval>2</SyncConfigInterval></Common><ConfigList/></NmsConfig>",
                0u, 2, 0, 0, 0u, "syncTimerLen = 2."},
        NmsCase{"wrong_root", "<Other><RestCapability><Type>Corvalink</Type></RestCapability></Other>", 1u, 0, 0, 0,
                0u, nullptr},
        NmsCase{"broken", "<NmsConfig><Common>", 1u, 0, 0, 0, 0u, nullptr}),
    [](const ::testing::TestParamInfo<NmsCase> &i) { return std::string(i.param.name); });

// The second AUDIO.MUTE entry replaces the first as a whole and is not merged with it: it gives no
// writable attribute, and the stored flag is 1 in spite of the first entry's "N".
TEST_F(NmsFiles, ConfigEntriesKeepTheFlagsOfTheLaterOne)
{
    NmsConfigMngr cfg;
    ASSERT_EQ(NmsLoadNmsConfigFile(Write("n.xml", "<NmsConfig><Common/><ConfigList>"
                                                  "<Config name=\"Audio.Mute\" writable=\"N\"/>"
                                                  "<Config Name=\"AUDIO.MUTE\" report=\"false\"/>"
                                                  "<Config name=\"x\" writable=\"n\" report=\"False\"/>"
                                                  "</ConfigList></NmsConfig>")
                                         .c_str(),
                                     &cfg),
              0u);
    // Checked before the lookups because operator[] on a map adds a missing key, which would hide
    // that the entry was not loaded.
    ASSERT_EQ(cfg.m_configBaseInfoMap.count("AUDIO.MUTE"), 1u);
    EXPECT_EQ(cfg.m_configBaseInfoMap["AUDIO.MUTE"].report, 0u);
    EXPECT_EQ(cfg.m_configBaseInfoMap["AUDIO.MUTE"].writable, 1u);
    EXPECT_EQ(cfg.m_configBaseInfoMap["X"].report, 1u);  // only the exact texts turn a flag off
    EXPECT_EQ(cfg.m_configBaseInfoMap["X"].writable, 1u);
}

TEST_F(NmsFiles, CteiGenerationTableAndItsSizeRule)
{
    auto *cfg = new NmsConfigMngr;
    ASSERT_EQ(NmsLoadNmsConfigFile(Write("n.xml", "<NmsConfig><RestCapability/><CTEIGen><list num=\"3\">"
                                                  "<e barCode=\"B1\" map=\"M1\" tui=\"T1\"/>"
                                                  "<whatever barCode=\"B2\" tui=\"T2\" other=\"x\"/>"
                                                  "</list></CTEIGen></NmsConfig>")
                                         .c_str(),
                                     cfg),
              0u);
    // The count comes from num="3", although only two elements follow. It is asserted because the
    // next lines index the table up to entry 2.
    ASSERT_EQ(cfg->cteiGenNum, 3);
    // The entry came from an element called "whatever" with an unknown attribute: the element's
    // name does not matter, and a missing map attribute leaves an empty string.
    EXPECT_STREQ(cfg->cteiGenTable[1].barCode, "B2");
    EXPECT_STREQ(cfg->cteiGenTable[1].map, "");
    EXPECT_STREQ(cfg->cteiGenTable[2].tui, "");  // more entries counted than given: zero-filled
    std::vector<NmsCteiGenInfo> out(3);
    // The size is in bytes, 27 for each entry: 27 * 3 = 81 covers the table of three and is
    // accepted, while 27 * 2 = 54 below is refused with 1.
    EXPECT_EQ(NmsCopyCteiGen(*cfg, out.data(), 27u * 3u), 0u);
    EXPECT_STREQ(out[0].map, "M1");
    EXPECT_EQ(NmsCopyCteiGen(*cfg, out.data(), 27u * 2u), 1u);
    EXPECT_TRUE(Logged("para error."));
    EXPECT_EQ(NmsCopyCteiGen(*cfg, nullptr, 27u * 3u), 1u);
    delete cfg;

    // A bar code of nine characters is too long for its field, which shows in the log line checked
    // below.
    NmsConfigMngr bad;
    (void)NmsLoadNmsConfigFile(Write("b.xml", "<NmsConfig><CTEIGen><list num=\"1\"><e barCode=\"123456789\"/>"
                                              "</list></CTEIGen></NmsConfig>")
                                   .c_str(),
                               &bad);
    EXPECT_TRUE(Logged("barCodeMap info copy error."));
    // A count of 0 allocates nothing, so the table pointer stays null and readers must check it
    // before use.
    NmsConfigMngr none;
    (void)NmsLoadNmsConfigFile(Write("c.xml", "<NmsConfig><CTEIGen><list num=\"0\"/></CTEIGen></NmsConfig>").c_str(),
                               &none);
    EXPECT_EQ(none.cteiGenTable, nullptr);
    EXPECT_TRUE(Logged("no cteigen num info."));
}

// Keys are folded to upper case as in the configuration list, but here the first entry of a name
// is kept and a later one ignored. The entry with an empty name is skipped without failing the
// load, so one of three entries remains.
TEST_F(NmsFiles, MappingFile)
{
    NmsConfigMngr cfg;
    EXPECT_EQ(NmsLoadCwmpConfigFile(Write("m.xml", "<r><Common><gwPrefix/></Common><mapTable>"
                                                   "<map name=\"audio.mute\" gwname=\"X.Mute\"/>"
                                                   "<other name=\"AUDIO.MUTE\" gwname=\"Y.Mute\"/>"
                                                   "<map name=\"\" gwname=\"Skipped\"/>"
                                                   "</mapTable></r>")
                                          .c_str(),
                                      &cfg),
              0u);
    // An empty gwPrefix element gives this default name; a text in it, such as "P" below, is taken
    // as it is.
    EXPECT_EQ(cfg.acsNamePrefix, "InternetGatewayDevice");
    ASSERT_EQ(cfg.m_cfgNameToAcsNameMap.size(), 1u);
    EXPECT_EQ(cfg.m_cfgNameToAcsNameMap["AUDIO.MUTE"], "X.Mute");  // the first entry wins

    NmsConfigMngr bad;
    // A missing gwname attribute fails the load, but the prefix was read before it and stays set.
    // A caller must not take result 1 to mean an untouched object.
    EXPECT_EQ(NmsLoadCwmpConfigFile(Write("b.xml", "<r><Common><gwPrefix>P</gwPrefix></Common><mapTable>"
                                                   "<map name=\"a\"/></mapTable></r>")
                                        .c_str(),
                                    &bad),
              1u);
    EXPECT_TRUE(Logged("gwname, err child node attr null."));
    EXPECT_TRUE(bad.m_cfgNameToAcsNameMap.empty());
    EXPECT_EQ(bad.acsNamePrefix, "P");
    EXPECT_EQ(NmsLoadCwmpConfigFile("", &bad), 1u);
    EXPECT_TRUE(Logged("param is null."));
}

TEST_F(NmsFiles, SwitchValues)
{
    struct Row {
        const char *text;
        uint32_t result;
        // The output after the call. It starts at 7, which no accepted text can give, so 7 here
        // means that a refused text left the output alone.
        uint32_t value;
        const char *line;
    };
    const Row rows[] = {
        {"0", 0u, 0u, nullptr},
        {"1", 0u, 1u, nullptr},
        {"2", 1u, 7u, "2 out of range[0, 1], str = 2."},
        {"1 ", 1u, 7u, "invalid str = 1 ."},
        {"-1", 1u, 7u, nullptr},
        {"99999999999999999999999", 1u, 7u, "Overflow condition occurred, str = 99999999999999999999999."},
    };
    // The reader takes the whole text or nothing: "1 " is refused for its trailing space, and the
    // long row of nines is reported as an overflow, not as out of range.
    for (const Row &r : rows) {
        uint32_t v = 7u;
        EXPECT_EQ(NmsParseSwitchValue(r.text, &v), r.result) << r.text;
        EXPECT_EQ(v, r.value) << r.text;
        if (r.line != nullptr) {
            EXPECT_TRUE(Logged(r.line)) << r.line;
        }
    }
    uint32_t v = 0u;
    EXPECT_EQ(NmsParseSwitchValue(nullptr, &v), 1u);
}

TEST_F(NmsFiles, PortMap)
{
    std::string events;
    // Makes in0 to in32, one event more than the table holds. The load still returns 0, and the
    // last slot, index 31, holds in31.
    for (int i = 0; i < 33; ++i) {
        events += "<Event input=\"in" + std::to_string(i) + "\" output=\"o\"/>";
    }
    NmsPortMap map{};
    // The fixture has two top-level elements side by side, so it is not a document with a single
    // root, and the reader must accept that.
    EXPECT_EQ(NmsLoadPortMapFile(Write("p.xml", "<InfoConfig><cfg ProductType=\"pc\" InfoNum=\"300\" ParamNum=\"12abc\" "
                                                "Odd=\"1\"/></InfoConfig>"
                                                "<productDisplayInfo>" +
                                                    events + "</productDisplayInfo>")
                                      .c_str(),
                                  &map),
              0u);
    // The expected value is 300 modulo 256, that is 300 - 256 = 44. In the next line the digits
    // before the first letter of "12abc" count, giving 12.
    EXPECT_EQ(map.infoNum, 44u);
    EXPECT_EQ(map.paramNum, 12u);
    EXPECT_TRUE(Logged("NmsParseInfoConfigHead find ERROR!, Odd"));
    EXPECT_STREQ(map.events[31].input, "in31");  // a 33rd event is not stored

    // The sections come in the other order here. The failing InfoConfig is last and decides the
    // result, but the events and parameters read before it stay in the map.
    NmsPortMap audio{};
    EXPECT_EQ(NmsLoadPortMapFile(Write("a.xml", "<productDisplayInfo><Event output=\"MIC\" input=\"AUDIO.INPUT_ENABLE\" "
                                                "closeValue=\"0\"><Param name=\"p0\"/><x name=\"p1\"/></Event>"
                                                "</productDisplayInfo><InfoConfig/>")
                                      .c_str(),
                                  &audio),
              1u);  // the last header has no cfg
    EXPECT_STREQ(audio.events[0].output, "MIC");
    EXPECT_STREQ(audio.events[0].closeValue, "0");
    EXPECT_STREQ(audio.params[0], "p0");
    EXPECT_STREQ(audio.params[1], "p1");
    EXPECT_TRUE(Logged("pchild is nullptr!"));
    // Here the InfoConfig without a cfg comes first and the display section after it, and the load
    // returns 0: the last section's result counts.
    NmsPortMap empty{};
    EXPECT_EQ(NmsLoadPortMapFile(Write("e.xml", "<InfoConfig/><productDisplayInfo/>").c_str(), &empty), 0u);
}

TEST_F(NmsFiles, PathsUnderTheConfigurationAndDataRoots)
{
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(dir_.path().c_str(), static_cast<uint32_t>(dir_.path().size())), 0u);
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(dir_.path().c_str(), static_cast<uint32_t>(dir_.path().size())), 0u);
    char buf[512];
    ASSERT_EQ(GetNmsConfigXmlPath(buf, sizeof(buf)), 0u);
    EXPECT_EQ(std::string(buf), dir_ / "om/nms_config.xml");
    ASSERT_EQ(GetCwmpConfigXmlPath(buf, sizeof(buf)), 0u);
    EXPECT_EQ(std::string(buf), dir_ / "qv_product/etc/config/om/cwmp_config.xml");
    ASSERT_EQ(GetNmsCertSrvFilePath(buf, sizeof(buf)), 0u);
    EXPECT_EQ(std::string(buf), dir_ / "data/nms/cwmp/servercert.pem");
    // The part below the root, data/nms/cwmp/servercert.pem, has 28 characters by itself, so 20
    // bytes are too few whatever the temporary directory is called.
    EXPECT_EQ(GetNmsCertSrvFilePath(buf, 20u), 1u);
    EXPECT_TRUE(Logged("GetNmsCertSrvFilePath strcpy_s failed"));
    EXPECT_EQ(GetNmsCertSrvFilePath(nullptr, 20u), 1u);
    EXPECT_TRUE(Logged("GetNmsCertSrvFilePath input is null"));
    uint32_t link = 0u;
    EXPECT_EQ(VyraOmCwmpGetWebsocketLinkId(&link), 0);
    EXPECT_EQ(link, 0u);
}

}  // namespace nms_files_test
