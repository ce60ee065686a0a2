// The inspection configuration read from files in a temporary folder.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "inspect_config.h"
#include "service_fixture.h"

namespace {

using inspect::Collector;
using inspect::InspectConfigMgr;

struct ConfigCase {
    const char *what;
    const char *xml;  // null: no file
    size_t items;
    size_t logs;
    bool chr;
    std::vector<std::string> lines;  // logged
};

std::string Write(const std::string &name, const char *xml)
{
    const std::string path = insptest::TempDir() + "/" + name;
    std::ofstream(path) << xml;
    return path;
}

TEST(InspectConfig, FixtureTable)
{
    const ConfigCase cases[] = {
        {"missing file", nullptr, 25u, 0u, false, {"use default config InspectItemList."}},
        {"no root", "<!-- nothing -->\n", 25u, 20u, false,
         {"xmlDocGetRootElement fail", "use default config logCollectList.", "no ChrList."}},
        {"item and a foreign element",
         "<c><DiagnoseList><x/><DiagnoseItem name=\"a\" level=\"error\" isSync=\"true\"/>"
         "<Other name=\"b\" level=\"warn\"/></DiagnoseList><Chr/></c>",
         2u, 0u, false,
         {"there is no [LogCollect] in config.", "config file value [isSync] get err.", "no ChrEnable child node.",
          "m_chrCapability: 0"}},
        {"chr 1", "<c><Chr><ChrEnable>1</ChrEnable></Chr></c>", 0u, 0u, true,
         {"there is no [DiagnoseList] in config.", "m_chrCapability: 1"}},
        {"chr 2", "<c><Chr><ChrEnable>2</ChrEnable></Chr></c>", 0u, 0u, false, {"m_chrCapability: 0"}},
        {"long name", "<c><DiagnoseList><DiagnoseItem name=\"0123456789012345678901234567890123\" level=\"errorlevel\"/>"
                      "</DiagnoseList></c>",
         1u, 0u, false,
         {"config file value [name] strcpy_s err, ret 34.", "config file value [level] strcpy_s err, ret 34."}},
    };
    for (const ConfigCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.xml != nullptr ? Write("cfg.xml", c.xml) : insptest::TempDir() + "/none.xml";
        insptest::ClearLog();
        InspectConfigMgr cfg;
        cfg.Load(path);
        EXPECT_EQ(cfg.Items().size(), c.items);
        EXPECT_EQ(cfg.LogCollectList().size(), c.logs);
        EXPECT_EQ(cfg.ChrCapability(), c.chr);
        for (const std::string &l : c.lines) {
            EXPECT_TRUE(insptest::Logged(l)) << l;
        }
    }
}

TEST(InspectConfig, DefaultsAndItemRecords)
{
    InspectConfigMgr cfg;
    cfg.Load(insptest::TempDir() + "/none.xml");
    ASSERT_EQ(cfg.Items().size(), 25u);
    EXPECT_STREQ(cfg.Items()[0].name, "bsp_mainboard_ft");
    EXPECT_STREQ(cfg.Items()[7].level, "warn");
    EXPECT_EQ(cfg.Items()[23].flags, 1u);
    EXPECT_STREQ(cfg.Items()[24].name, "conf_ldapserver_ft");
    EXPECT_EQ(cfg.Items()[24].flags, 0u);

    cfg.Load(Write("noroot.xml", "<!-- x -->"));
    ASSERT_EQ(cfg.LogCollectList().size(), 20u);
    EXPECT_EQ(cfg.LogCollectList()[1].collector, Collector::RotatingLogCopy);
    EXPECT_EQ(cfg.LogCollectList()[12].collector, Collector::FileCopy);
    EXPECT_EQ(cfg.LogCollectList()[19].timeLimit, 20u);
    EXPECT_STREQ(cfg.LogCollectList()[8].srcPath, "/data/media/0/Cadenza/data/com.device.fernvault.velquist/files/log");

    cfg.Load(Write("items.xml", "<c><DiagnoseList><DiagnoseItem name=\"a\" level=\"error\" isSync=\"true\"/>"
                                "<Other name=\"b\" level=\"warn\" isSync=\"yes\"/></DiagnoseList></c>"));
    InspectDiagnoseList list;
    cfg.FillList(&list);
    EXPECT_EQ(list.count, 2u);
    EXPECT_STREQ(list.items[1].name, "b");
    EXPECT_EQ(list.items[0].flags, 1u);
    EXPECT_EQ(list.items[1].flags, 0u);
}

TEST(InspectConfig, LogCollectEntries)
{
    struct Row {
        const char *attrs;
        uint32_t limit;
        Collector collector;
        const char *line;
    } rows[] = {
        {"srcPath=\"/data/log/dorlogs\" dstPath=\"/d\" timeout=\"10\" isFolder=\"false\"", 10u,
         Collector::RotatingLogCopy, nullptr},
        {"srcPath=\"/x\" dstPath=\"/d\" timeout=\"7\" isFolder=\"true\"", 7u, Collector::FolderCopy, nullptr},
        {"srcPath=\"/x\" dstPath=\"/d\" timeout=\"12a\"", 0u, Collector::FileCopy,
         "String2Uint32 err,[12a] is not digit."},
        {"srcPath=\"/x\" dstPath=\"/d\" timeout=\"99999999999\" isFolder=\"TRUE\"", 0u, Collector::FileCopy,
         "TransUint32Attr [timeout] parse err."},
        {"srcPath=\"/x\" dstPath=\"/d\" timeout=\"999999999\"", 999999999u, Collector::FileCopy, nullptr},
        {"srcPath=\"/x\" dstPath=\"/d\"", 0u, Collector::FileCopy, "TransUint32Attr [timeout] parse err."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.attrs);
        insptest::ClearLog();
        const std::string xml = std::string("<c><LogCollect><Log ") + r.attrs + "/></LogCollect></c>";
        InspectConfigMgr cfg;
        cfg.Load(Write("log.xml", xml.c_str()));
        ASSERT_EQ(cfg.LogCollectList().size(), 1u);
        EXPECT_EQ(cfg.LogCollectList()[0].timeLimit, r.limit);
        EXPECT_EQ(cfg.LogCollectList()[0].collector, r.collector);
        if (r.line != nullptr) {
            EXPECT_TRUE(insptest::Logged(r.line));
        }
    }
    uint32_t v = 1;
    EXPECT_FALSE(inspect::String2Uint32("4294967296", &v));
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(insptest::Logged("String2Uint32 err,[4294967296] Out of range."));
    EXPECT_TRUE(inspect::String2Uint32("4294967295", &v));
    EXPECT_EQ(v, 0xFFFFFFFFu);
}

}  // namespace
