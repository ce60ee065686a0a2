/*
 * Checks the XML side of the configuration: reading text into a version and an item table, and
 * writing such a table back out. The reader tests feed text built by Table to one ConfigXml and
 * look at the result code, the filled table, the import error and the log. The round-trip tests
 * start from a parsed table, change values in it, print it and read the output with a second
 * ConfigXml, so nothing carries over from the first. The last test writes to disk and compares
 * content and permissions.
 */
#include "test_support.h"
#include "vyra_config_xml.h"

#include <tinyxml2.h>

#include <filesystem>

namespace {
std::string Table(const std::string &body, const std::string &rootAttrs = "version=\"V1\"")
{
    return "<?xml version=\"1.0\"?><ConfigTable " + rootAttrs + ">" + body + "</ConfigTable>";
}

// items is the table size after the call, for failures too: items read before the bad one stay in
// the table. It is not compared after malformed XML.
struct ReadCase {
    const char *name;
    std::string text;
    int result;
    size_t items;
};
} // namespace

class XmlReaderTest : public TempDirTest {
protected:
    ConfigXml xml_;
    std::string version_;
    ConfigItemTable table_;
};

// Limits pinned here: a count runs from 1 to 500, a name that differs only by case or outer blanks
// is a duplicate, and two nameless items collide as well.
TEST_F(XmlReaderTest, ResultTable)
{
    const ReadCase cases[] = {
        {"not xml", "<a><b></a>", CONFIG_XML_PARSE_FAILED, 0},
        {"no table", "<Other version=\"1\"/>", CONFIG_XML_NO_TABLE, 0},
        {"no attributes", "<ConfigTable/>", CONFIG_XML_NO_VERSION, 0},
        {"other attributes", "<ConfigTable ver=\"1\"/>", CONFIG_XML_NO_VERSION, 0},
        {"blank version", "<ConfigTable version=\"   \"/>", CONFIG_XML_NO_VERSION, 0},
        {"empty table", Table(""), CONFIG_XML_OK, 0},
        {"earlier top-level skipped", "<x/><configtable VERSION=\"2\"><cfg name=\"a\"><val>1</val></cfg></configtable>",
         CONFIG_XML_OK, 1},
        {"child not cfg", Table("<cfg name=\"a\"><val>1</val></cfg><item name=\"b\"/>"), CONFIG_XML_INVALID_ITEM, 1},
        {"no val", Table("<cfg name=\"a\"/>"), CONFIG_XML_INVALID_ITEM, 0},
        {"count 0", Table("<cfg name=\"a\" count=\"0\"><val>1</val></cfg>"), CONFIG_XML_INVALID_ITEM, 0},
        {"count 501", Table("<cfg name=\"a\" count=\"501\"><val>1</val></cfg>"), CONFIG_XML_INVALID_ITEM, 0},
        {"count -1", Table("<cfg name=\"a\" count=\"-1\"><val>1</val></cfg>"), CONFIG_XML_INVALID_ITEM, 0},
        {"nested val", Table("<cfg name=\"a\"><val><b/></val></cfg>"), CONFIG_XML_INVALID_ITEM, 0},
        {"duplicate", Table("<cfg name=\"a\"><val>1</val></cfg><cfg name=\" A \"><val>2</val></cfg>"),
         CONFIG_XML_DUPLICATE, 1},
        {"two nameless", Table("<cfg><val>1</val></cfg><cfg><val>2</val></cfg>"), CONFIG_XML_DUPLICATE, 1},
        {"count 500", Table("<cfg name=\"a\" count=\"500\"><val>1</val></cfg>"), CONFIG_XML_OK, 1},
    };
    for (const auto &c : cases) {
        ClearLog();
        // Stale content goes in before each parse. Rows that expect 0 items, such as the blank
        // version, therefore also show that the table is emptied even when no item is read.
        version_ = "stale";
        table_["STALE"] = ConfigItem();
        EXPECT_EQ(xml_.ParseConfigText(c.text.c_str(), version_, table_), c.result) << c.name;
        if (c.result != CONFIG_XML_PARSE_FAILED) {
            EXPECT_EQ(table_.size(), c.items) << c.name;
        }
    }
}

TEST_F(XmlReaderTest, ErrorsLogAndSetImportError)
{
    EXPECT_EQ(xml_.ParseConfigText(Table("<cfg name=\"big\" count=\"501\"><val>1</val></cfg>").c_str(), version_,
                                   table_),
              CONFIG_XML_INVALID_ITEM);
    EXPECT_EQ(xml_.GetImportError(), "BIG");
    EXPECT_TRUE(Logged("Config import failed, invalid nodes exist in config file:BIG"));
    EXPECT_EQ(xml_.ParseConfigText(Table("<cfg name=\"a\" count=\"0\"><val>1</val></cfg>").c_str(), version_, table_),
              CONFIG_XML_INVALID_ITEM);
    // BIG from the parse before is gone. A count of 0 is reported in the log by name but sets no
    // import error, unlike a count of 501.
    EXPECT_EQ(xml_.GetImportError(), "");
    EXPECT_TRUE(Logged("No default value A"));
    EXPECT_EQ(xml_.ParseConfigText(Table("<cfg name=\"a\"><val>1</val></cfg><cfg name=\"a\"><val>1</val></cfg>").c_str(),
                                   version_, table_),
              CONFIG_XML_DUPLICATE);
    EXPECT_TRUE(Logged("Find duplicateconfiguration [A]"));
    EXPECT_EQ(xml_.ParseConfigText(Table("<foo/>").c_str(), version_, table_), CONFIG_XML_INVALID_ITEM);
    EXPECT_TRUE(Logged("NodeName is foo"));
    EXPECT_EQ(xml_.ParseConfigText("<a", version_, table_), CONFIG_XML_PARSE_FAILED);
    EXPECT_EQ(LoggedContaining("Parse failed : "), 1u);
}

TEST_F(XmlReaderTest, AttributesValuesAndCounts)
{
    const std::string text = Table(
        "<cfg name=\" devm.wifi \" NAME=\"Audio.Para\" access=\" ro \" encrypted=\"true\" reserved=\"TRUE\""
        " backup=\"yes\" exportable=\"false\" range=\"[[on,off]]\" group=\"net\" notify=\"devm|web\" count=\"3\">"
        "<val> ON </val></cfg>"
        "<cfg name=\"two\" count=\"2\"><val>a</val><other/><val>b</val><val>c</val></cfg>"
        "<cfg name=\"float\" count=\"1.5\"><val/></cfg>"
        "<cfg name=\"ent\"><val>a&amp;b&lt;</val></cfg>",
        "version=\"  Ver 1.A  \"");
    ASSERT_EQ(xml_.ParseConfigText(text.c_str(), version_, table_), CONFIG_XML_OK);
    EXPECT_EQ(version_, "Ver 1.A");
    ASSERT_EQ(table_.size(), 4u);
    // name and NAME are distinct attributes to XML but the same one to the reader; the later wins
    // here, so the key is AUDIO.PARA and not DEVM.WIFI.
    const ConfigItem &a = table_.at("AUDIO.PARA");
    EXPECT_EQ(a.readOnly, 1u);
    EXPECT_EQ(a.encrypted, 1);
    EXPECT_EQ(a.reserved, 1);
    // The word true sets such a flag in either case, while yes leaves it at 0.
    EXPECT_EQ(a.backup, 0);
    EXPECT_EQ(a.exportable, 0);
    EXPECT_EQ(a.group, "NET");
    EXPECT_EQ(a.range, "[[ON,OFF]]");
    EXPECT_EQ(a.NotifyText(), "DEVM|NMS|WEB");
    ASSERT_EQ(a.count, 3);
    ASSERT_EQ(a.values.size(), 3u);
    // One val for a count of 3 fills the three slots with the same text. Its outer blanks stay,
    // whereas those around the access attribute were ignored.
    for (const auto &v : a.values) {
        EXPECT_EQ(v.first, " ON ");
        EXPECT_EQ(v.second, " ON ");
    }
    // The foreign element is logged and skipped without using up a slot, and c falls beyond the
    // count of 2.
    const ConfigItem &two = table_.at("TWO");
    ASSERT_EQ(two.values.size(), 2u);
    EXPECT_EQ(two.values[0].second, "a");
    EXPECT_EQ(two.values[1].second, "b");
    EXPECT_TRUE(Logged("Error, file illegal: node name is not 'cfg', other"));
    const ConfigItem &f = table_.at("FLOAT");
    // 1.5 is no whole number, so it is logged and the count falls back to 1 instead of failing the
    // parse as 0 or 501 do.
    EXPECT_EQ(f.count, 1);
    EXPECT_EQ(f.values.at(0).second, "");
    EXPECT_EQ(LoggedContaining("Error: invalid cnt: "), 1u);
    EXPECT_EQ(table_.at("ENT").values.at(0).second, "a&b<");
    EXPECT_EQ(table_.at("ENT").exportable, 1);
}

TEST_F(XmlReaderTest, WriterFormatAndRoundTrip)
{
    const std::string text = Table(
        "<cfg name=\"b.multi\" count=\"2\" notify=\"web|devm\" range=\"[0,10]\" group=\"g\" backup=\"true\">"
        "<val>1</val><val>2</val></cfg>"
        "<cfg name=\"a.single\" access=\"RO\" encrypted=\"TRUE\" reserved=\"TRUE\" exportable=\"FALSE\">"
        "<val> spaced &amp; </val></cfg>",
        "version=\"v2\"");
    ASSERT_EQ(xml_.ParseConfigText(text.c_str(), version_, table_), CONFIG_XML_OK);
    // Changes the second half of the pair only. The writer must take that half, so 7 and not the
    // parsed 2 is expected in the output.
    table_.at("B.MULTI").values[1].second = "7";

    std::string out;
    ASSERT_EQ(xml_.WriteConfigText(out, version_, table_), 0);
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(out.c_str()), tinyxml2::XML_SUCCESS);
    EXPECT_NE(out.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), std::string::npos);
    const tinyxml2::XMLElement *root = doc.FirstChildElement("ConfigTable");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Attribute("version"), "v2");
    const tinyxml2::XMLElement *first = root->FirstChildElement("cfg");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Attribute("name"), "A.SINGLE"); // ascending names
    // The fixed attribute order of the output; the null check after the loop makes sure that
    // nothing follows count.
    const char *order[] = {"name", "access", "encrypted", "reserved", "backup",
                           "exportable", "range", "group", "notify", "count"};
    const tinyxml2::XMLAttribute *attr = first->FirstAttribute();
    for (const char *name : order) {
        ASSERT_NE(attr, nullptr) << name;
        EXPECT_STREQ(attr->Name(), name);
        attr = attr->Next();
    }
    EXPECT_EQ(attr, nullptr);
    EXPECT_STREQ(first->Attribute("access"), "RO");
    EXPECT_STREQ(first->Attribute("exportable"), "FALSE");
    EXPECT_STREQ(first->Attribute("notify"), "");
    // A single val carries no id, while the two of B.MULTI are numbered from 0.
    EXPECT_EQ(first->FirstChildElement("val")->Attribute("id"), nullptr);
    const tinyxml2::XMLElement *second = first->NextSiblingElement("cfg");
    EXPECT_STREQ(second->Attribute("notify"), "DEVM|NMS|WEB");
    const tinyxml2::XMLElement *v0 = second->FirstChildElement("val");
    EXPECT_STREQ(v0->Attribute("id"), "0");
    EXPECT_STREQ(v0->NextSiblingElement("val")->Attribute("id"), "1");
    EXPECT_STREQ(v0->NextSiblingElement("val")->GetText(), "7");
    EXPECT_NE(out.find("\n    <cfg"), std::string::npos) << "indented print";

    ConfigXml reader;
    std::string version2;
    ConfigItemTable back;
    ASSERT_EQ(reader.ParseConfigText(out.c_str(), version2, back), CONFIG_XML_OK);
    EXPECT_EQ(version2, "v2");
    ASSERT_EQ(back.size(), table_.size());
    for (const auto &entry : table_) {
        const ConfigItem &x = entry.second;
        const ConfigItem &y = back.at(entry.first);
        EXPECT_EQ(y.readOnly, x.readOnly);
        EXPECT_EQ(y.encrypted, x.encrypted);
        EXPECT_EQ(y.reserved, x.reserved);
        EXPECT_EQ(y.backup, x.backup);
        EXPECT_EQ(y.exportable, x.exportable);
        EXPECT_EQ(y.count, x.count);
        EXPECT_EQ(y.range, x.range);
        EXPECT_EQ(y.group, x.group);
        EXPECT_EQ(y.notify, x.notify);
        ASSERT_EQ(y.values.size(), x.values.size());
        for (size_t i = 0; i < x.values.size(); ++i) {
            EXPECT_EQ(y.values[i].second, x.values[i].second);
        }
    }
}

// Export then import gives back every value and the version byte for byte: each byte a value
// may hold (1 to 255) alone, between others and all in one value, and the white-space mixes
// the parser would otherwise normalise.
TEST_F(XmlReaderTest, EveryByteOfAValueSurvivesTheRoundTrip)
{
    // One val per item is enough, since the parser repeats it up to the count; the loops below
    // then overwrite the 255 and 6 slots.
    ASSERT_EQ(xml_.ParseConfigText(Table("<cfg name=\"bytes.each\" count=\"255\"><val>x</val></cfg>"
                                         "<cfg name=\"bytes.inner\" count=\"255\"><val>x</val></cfg>"
                                         "<cfg name=\"bytes.all\"><val>x</val></cfg>"
                                         "<cfg name=\"bytes.space\" count=\"6\"><val>x</val></cfg>")
                                       .c_str(),
                                   version_, table_),
              CONFIG_XML_OK);
    std::string all;
    // Starts at 1 because the reader takes a C string, which a zero byte would end. Byte b lands
    // in slot b - 1, so byte 255 takes the last slot, 254.
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        table_.at("BYTES.EACH").values[static_cast<size_t>(b - 1)].second = one;
        table_.at("BYTES.INNER").values[static_cast<size_t>(b - 1)].second = "a" + one + "b";
        all += one;
    }
    table_.at("BYTES.ALL").values[0].second = all;
    // An XML reader turns CR LF and a lone CR into LF, so "a\rb" written raw would come back as
    // "a\nb".
    const char *spaces[] = {"\r", "\r\n", "a\rb", "\n\r", " \t\r\n ", "\r\r\n\n"};
    for (size_t i = 0; i < 6; ++i) {
        table_.at("BYTES.SPACE").values[i].second = spaces[i];
    }
    // Exercises escaping inside an attribute. It begins and ends with visible characters, since
    // the reader trims the version.
    const std::string version = "v\r2\r\n&<>\"'";

    const std::string out = ConfigXmlPrint(version, table_);
    EXPECT_EQ(out.find('\r'), std::string::npos) << "a CR is written as a character reference";
    ConfigXml reader;
    std::string version2;
    ConfigItemTable back;
    ASSERT_EQ(reader.ParseConfigText(out.c_str(), version2, back), CONFIG_XML_OK);
    EXPECT_EQ(version2, version);
    for (const char *name : {"BYTES.EACH", "BYTES.INNER", "BYTES.ALL", "BYTES.SPACE"}) {
        const auto &x = table_.at(name).values;
        const auto &y = back.at(name).values;
        ASSERT_EQ(y.size(), x.size()) << name;
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(y[i].second, x[i].second) << name << " value " << i;
        }
    }
}

class XmlFileTest : public ServiceDirsTest {};

// WriteConfigText also leaves a copy of its output in the storage directory, readable and writable
// by its owner only. The check on the bare file name makes sure that no copy lands in the working
// directory.
TEST_F(XmlFileTest, ExportSideCopyIsPrivateUnderStorage)
{
    ConfigXml xml;
    ConfigItemTable table;
    ConfigItem item;
    item.name = "K";
    item.values.emplace_back("v", "v");
    table["K"] = item;
    std::string out;
    ASSERT_EQ(xml.WriteConfigText(out, "1", table), 0);
    EXPECT_EQ(ReadFileText(Store("GenerateXmlFile.xml")), out);
    EXPECT_EQ(ModeOf(Store("GenerateXmlFile.xml")), 0600u);
    EXPECT_FALSE(PathExists("GenerateXmlFile.xml"));

    ASSERT_EQ(xml.WriteConfigFile("1", table, Store("inspect/diag/log/config.xml")), 0);
    EXPECT_EQ(ReadFileText(Store("inspect/diag/log/config.xml")), out);
    std::filesystem::create_directories(Store("blocked"));
    // The target is an existing directory, so no file can be written under that name and 1 comes
    // back.
    EXPECT_EQ(xml.WriteConfigFile("1", table, Store("blocked")), 1);
}
