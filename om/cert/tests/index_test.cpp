// The certificate index in the service's storage root: a new index against its golden file,
// fixture indexes as a table, inserts and removals, the masks and flags, checked saves, the
// restore from the backup, two threads inserting, and storage switched off.
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cert_frame.h"
#include "cert_index.h"
#include "cert_service_env.h"
#include "cert_util.h"
#include "cert_xml.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_paths.h"

namespace {

using cert::CertificateInfo;
using cert::CertInfoMap;
using cert::CrlInfo;
using cert::CrlInfoMap;

// A missing file reads as an empty string, because the stream then yields no characters. Comparing
// with Golden() therefore also proves that the index file was written.
std::string Read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Truncates what was there. The temporary stream is closed at the end of the statement, so the
// text is complete on disk before the next call, usually Reload(), opens the file.
void Write(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Golden() { return Read(std::string(CERT_TEST_DATA) + "/certinfolist_new.xml"); }

// Field elements of a record as the writer makes them.
std::string Val(const char *name, const char *type, const std::string &text)
{
    // The text goes in as it stands, without XML escaping, so callers pass only text that holds no
    // markup characters.
    return "<val name=\"" + std::string(name) + "\" type=\"" + type + "\">" + text + "</val>";
}

// A complete record except for the SHA-256 fields and CerAlarm, which are left out so that the
// tests can see what the loader takes for them. The index and the types are text, not numbers, so
// that a row can pass unreadable values such as 12a or zz.
std::string SrvRecord(const std::string &issuer, const std::string &sn, const std::string &types = "0x101",
                      const std::string &index = "1")
{
    return "<srvcert name=\"" + issuer + sn + "\" InstId=\"0\">" + Val("CerIndex", "uint32_t", index) +
           Val("CerJksFlag", "uint32_t", "0") + Val("CerGmFlag", "uint32_t", "1") +
           Val("CerFileSize", "uint32_t", "1200") + Val("CerPrvKeyFileSize", "uint32_t", "1700") +
           Val("CerPrvKeyPwdFileSize", "uint32_t", "48") + Val("CerIssuer", "char", issuer) +
           Val("CerSn", "char", sn) + Val("CerSubject", "char", "leaf") + Val("CerFileName", "char", "a.pem") +
           Val("CerPrvKeyFileName", "char", "a.key") + Val("CerPrvKeyPwdFileName", "char", "a.pwd") +
           Val("CerJksFileName", "char", "") + Val("CerTypeFlag", "uint16_t", types) + "</srvcert>";
}

// Without withSn only the CerSn element goes; the name attribute still carries the serial. A
// record skipped in that form shows that the loader needs the field and does not take the serial
// from the name.
std::string CaRecord(const std::string &issuer, const std::string &sn, bool withSn = true)
{
    return "<cacert name=\"" + issuer + sn + "\" InstId=\"0\">" + Val("CerIndex", "uint32_t", "3") +
           Val("CerIssuer", "char", issuer) + (withSn ? Val("CerSn", "char", sn) : std::string()) +
           Val("CerSubject", "char", "ca") + Val("CerFileName", "char", "ca.pem") +
           Val("CerJksFlag", "uint32_t", "0") + Val("CerJksFileName", "char", "") +
           Val("CerFileSize", "uint32_t", "900") + Val("CerFileSHA256", "char", "ab") +
           Val("CerAlarm", "uint32_t", "0") + "</cacert>";
}

// The counts are passed apart from the records so that NumOfInst can disagree with what the list
// holds. The root has a foreign name and version, the compatibility step is missing, and the one
// CRL record has neither type attributes nor an alarm field, so every fixture also exercises those
// cases. The init step value 5 is binary 101: steps 0 and 2 are done.
std::string Index(const std::string &srv, const std::string &ca, uint32_t srvCount, uint32_t caCount,
                  bool managerLists = true, bool initStep = true)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Anything version=\"9\">\n" +
           std::string(initStep ? "    <CertDefaultInitStep type=\"uint32_t\">5</CertDefaultInitStep>\n" : "") +
           "    <CertInfoListServer NumOfInst=\"" + std::to_string(srvCount) + "\">" + srv + "</CertInfoListServer>\n" +
           "    <CertInfoListCA NumOfInst=\"" + std::to_string(caCount) + "\">" + ca + "</CertInfoListCA>\n" +
           (managerLists ? "    <CertInfoListManagerCA NumOfInst=\"0\"/>\n" : "") +
           "    <CertInfoListCRL NumOfInst=\"1\"><crl name=\"CN=crl\"><val name=\"CrlIssuer\">CN=crl</val>"
           "<val name=\"CrlFileName\">c.crl</val></crl></CertInfoListCRL>\n" +
           (managerLists ? "    <CertInfoListManagerCRL NumOfInst=\"0\"/>\n" : "") + "</Anything>\n";
}

// Gives the keys in the map's own order, which says nothing about the order in the file;
// FileNames() is for that.
std::vector<std::string> Keys(const CertInfoMap &m)
{
    std::vector<std::string> out;
    for (const auto &kv : m) {
        out.push_back(kv.first);
    }
    return out;
}

// The record names of a list in the index file, in order.
std::vector<std::string> FileNames(const char *list)
{
    // Parses the file anew instead of asking CertXml, so the tests see what was saved and not what
    // is in memory. An unreadable file and a missing list both give an empty vector.
    tinyxml2::XMLDocument doc;
    std::vector<std::string> out;
    if (doc.LoadFile(cert::CertIndexPath().c_str()) != tinyxml2::XML_SUCCESS) {
        return out;
    }
    const tinyxml2::XMLElement *l = doc.RootElement()->FirstChildElement(list);
    for (const tinyxml2::XMLElement *e = l != nullptr ? l->FirstChildElement() : nullptr; e != nullptr;
         e = e->NextSiblingElement()) {
        // A record without a name still adds an empty entry, so the size of the result stays the
        // number of records.
        out.push_back(e->Attribute("name") != nullptr ? e->Attribute("name") : "");
    }
    return out;
}

// The count attribute as text. It is empty when the file, the list or the attribute is missing, so
// a result of "0" proves that an empty list was really written.
std::string FileCount(const char *list)
{
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(cert::CertIndexPath().c_str()) != tinyxml2::XML_SUCCESS) {
        return "";
    }
    const tinyxml2::XMLElement *l = doc.RootElement()->FirstChildElement(list);
    return l != nullptr && l->Attribute("NumOfInst") != nullptr ? l->Attribute("NumOfInst") : "";
}

// The subject holds the characters XML must escape, and the types are given in descending order,
// which the set sorts. The alarm flag keeps the default of the struct.
CertificateInfo Info(const std::string &issuer, const std::string &sn)
{
    CertificateInfo info;
    info.index = 7;
    info.issuer = issuer;
    info.serial = sn;
    info.subject = "subject <&>";
    info.certFileName = "x.pem";
    info.srvTypes = {262u, 257u};
    info.certSha256 = std::string(64, 'a');
    return info;
}

// All tests share the one CertXml instance of the process and the real index paths in the storage
// root. Each test therefore starts with neither an index in memory nor a file or backup on disk,
// and hands back a working index at its end.
class CertIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Forgets the loaded index, so that the next Init() goes to the files again.
        Xml().ResetIndex();
        (void)unlink(cert::CertIndexPath().c_str());
        (void)unlink(cert::CertIndexBackupPath().c_str());
        // ServerLogged() is asked for messages of this test, so lines left by earlier tests have
        // to go.
        certsrv::ClearServerLog();
    }
    void TearDown() override
    {
        // A test may have left storage off, and with it off Init() would create no index file. It
        // has to be on again before the Init() below.
        Xml().SetEnableStorage(true);
        Xml().ResetIndex();
        (void)unlink(cert::CertIndexPath().c_str());
        (void)unlink(cert::CertIndexBackupPath().c_str());
        ASSERT_EQ(Xml().Init(), 0u);  // the service goes on with a good index
    }
    static cert::CertXml &Xml() { return cert::CertXml::Instance(); }
    // The reset is what makes this a real reload: a second Init() alone reports "already inited"
    // and goes on with the index in memory, so a file written by the test would not be looked at.
    static uint32_t Reload()
    {
        Xml().ResetIndex();
        return Xml().Init();
    }
};

TEST_F(CertIndex, NewIndexIsTheGoldenFile)
{
    // With neither index nor backup on disk, Init() builds a new index and saves it at once.
    ASSERT_EQ(Xml().Init(), 0u);
    EXPECT_TRUE(certsrv::ServerLogged("xml not exist, init success"));
    EXPECT_EQ(Read(cert::CertIndexPath()), Golden());
    EXPECT_FALSE(cert::CertFileExists(cert::CertIndexBackupPath()));  // no backup at creation
    EXPECT_TRUE(Xml().IsCompatibilityStepDone(17));
    EXPECT_FALSE(Xml().IsCompatibilityStepDone(18));
    EXPECT_FALSE(Xml().IsDefaultInitStepDone(0));
    // Init() may be called again: it succeeds and only logs that there is nothing to do.
    EXPECT_EQ(Xml().Init(), 0u);
    EXPECT_TRUE(certsrv::ServerLogged("already inited"));
    struct stat st;
    ASSERT_EQ(stat(cert::CertIndexPath().c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Loaded again, the file reads as it was written.
    ASSERT_EQ(Reload(), 0u);
    EXPECT_TRUE(certsrv::ServerLogged("xml exist, init success"));
    // Step 17 is already done in a new index, so this changes no value but still saves. The file
    // must come out byte for byte the same, which shows that loading and saving lose or reorder
    // nothing.
    ASSERT_EQ(Xml().SetCompatibilityStep(17, 1), 0u);
    EXPECT_EQ(Read(cert::CertIndexPath()), Golden());
}

// One index file and what loading it must give: either the keys of one list, or, with newIndex, a
// file that cannot be used and is replaced by a new index.
struct LoadCase {
    const char *what;
    std::string xml;
    uint32_t kind;
    std::vector<std::string> keys;  // of the map; empty with newIndex
    bool newIndex;
};

TEST_F(CertIndex, LoadingFixtureIndexes)
{
    const std::string noSn = CaRecord("CN=ca", "01", false);
    std::string nonVal = SrvRecord("CN=i", "0a");
    // Renames the subject's element from val to any. Both names have the same length after the
    // bracket, so four characters are swapped for four. The next line changes the first closing
    // tag found after that point, which is the one belonging to the same field.
    nonVal.replace(nonVal.find("<val name=\"CerSubject\""), 4, "<any");
    nonVal.replace(nonVal.find("</val>", nonVal.find("<any")), 6, "</any>");
    // NumOfInst limits how many records are read: 2 of 3 gives the first two, a larger count such
    // as 9 stops at the end of the list. In the number row only record 04 survives: its index
    // 2147483647 is the largest taken, while 2147483648, 4294967296 and 12a are refused, as are
    // the types -1 and zz. A refused record is skipped and the ones after it are still read.
    const LoadCase cases[] = {
        {"two of three", Index(SrvRecord("CN=i", "01") + SrvRecord("CN=i", "02") + SrvRecord("CN=i", "03"), "", 2, 0),
         cert::kCertKindSrv, {"CN=i01", "CN=i02"}, false},
        {"count 0 still takes one", Index(SrvRecord("CN=i", "01") + SrvRecord("CN=i", "02"), "", 0, 0),
         cert::kCertKindSrv, {"CN=i01"}, false},
        {"a field under another element name", Index(nonVal, "", 1, 0), cert::kCertKindSrv, {"CN=i0a"}, false},
        {"unreadable numbers skip their records",
         Index(SrvRecord("CN=i", "01", "0x101", "12a") + SrvRecord("CN=i", "02", "0x101", "4294967296") +
                   SrvRecord("CN=i", "03", "0x101", "2147483648") + SrvRecord("CN=i", "04", "0x101", "2147483647") +
                   SrvRecord("CN=i", "05", "-1") + SrvRecord("CN=i", "06", "zz"),
               "", 9, 0),
         cert::kCertKindSrv, {"CN=i04"}, false},
        {"a CA without its serial is skipped", Index("", noSn + CaRecord("CN=ca", "02"), 0, 2), cert::kCertKindCa,
         {"CN=ca02"}, false},
        {"manager lists missing", Index("", CaRecord("CN=ca", "05"), 0, 1, false), cert::kCertKindCa, {"CN=ca05"},
         false},
        {"no CertDefaultInitStep", Index(SrvRecord("CN=i", "01"), "", 1, 0, true, false), cert::kCertKindSrv, {},
         true},
        {"not XML", "<CertTable><CertInfoListServer", cert::kCertKindSrv, {}, true},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.what);
        Write(cert::CertIndexPath(), c.xml);
        // Init() succeeds for unusable files too, since it then starts a new index. The return
        // value cannot tell the two outcomes apart, so the content is compared below.
        ASSERT_EQ(Reload(), 0u);
        if (c.newIndex) {
            // This outcome depends on there being no backup, from which the index would be
            // restored instead. The rows before it must not leave one behind, and loading these
            // fixtures does not create any.
            EXPECT_EQ(Read(cert::CertIndexPath()), Golden());
            continue;
        }
        // Made anew for each row, because LoadCertList() refuses a map that already holds entries.
        CertInfoMap map;
        ASSERT_EQ(Xml().LoadCertList(c.kind, map, cert::kCertListBusiness), 0u);
        EXPECT_EQ(Keys(map), c.keys);
        // The fixture's step value 5 has bits 0 and 2 set.
        EXPECT_TRUE(Xml().IsDefaultInitStepDone(0));
        EXPECT_TRUE(Xml().IsDefaultInitStepDone(2));
        EXPECT_FALSE(Xml().IsCompatibilityStepDone(0));  // missing: nothing done
        CrlInfoMap crls;
        ASSERT_EQ(Xml().LoadCrlList(crls, cert::kCertListBusiness), 0u);
        ASSERT_EQ(crls.size(), 1u);
        EXPECT_EQ(crls.begin()->second->fileName, "c.crl");
        // The CRL record of the fixture has no alarm field, and a missing one counts as on.
        EXPECT_TRUE(crls.begin()->second->alarm);
    }
    // The last fixture with manager lists missing: the next save writes them, empty.
    Write(cert::CertIndexPath(), Index("", CaRecord("CN=ca", "05"), 0, 1, false));
    ASSERT_EQ(Reload(), 0u);
    // Setting step 4 adds bit 4 to the stored 5: 5 + 16 = 21, the value looked for below. The save
    // writes the whole document, so the missing manager lists come along with it.
    ASSERT_EQ(Xml().SetDefaultInitStep(4, 1), 0u);
    EXPECT_EQ(FileCount("CertInfoListManagerCRL"), "0");
    EXPECT_EQ(FileCount("CertInfoListManagerCA"), "0");
    // The foreign root name and version were kept from the file; a save does not put the usual
    // root in their place.
    EXPECT_NE(Read(cert::CertIndexPath()).find("<Anything version=\"9\">"), std::string::npos);
    EXPECT_NE(Read(cert::CertIndexPath()).find("<CertDefaultInitStep type=\"uint32_t\">21</CertDefaultInitStep>"),
              std::string::npos);
    EXPECT_FALSE(cert::CertFileExists(cert::CertIndexBackupPath()));  // step changes make no backup
}

TEST_F(CertIndex, FieldsReadAndWrittenBack)
{
    // The type list has blanks around its entries, an entry of only a blank, and descending
    // values. All of this must be read as the two types 0x8000 and 0x101.
    Write(cert::CertIndexPath(), Index(SrvRecord("CN=i", "01", " 0x8000, ,0x101 "), "", 1, 0));
    ASSERT_EQ(Reload(), 0u);
    CertInfoMap map;
    ASSERT_EQ(Xml().LoadCertList(cert::kCertKindSrv, map), 0u);
    ASSERT_EQ(map.size(), 1u);
    // Refers to the record owned by the map, so the map must outlive every use of info below.
    const CertificateInfo &info = *map.begin()->second;
    EXPECT_EQ(info.srvTypes, (std::set<uint16_t>{257u, 32768u}));
    EXPECT_EQ(info.gmFlag, 1u);
    EXPECT_EQ(info.prvKeyPwdFileSize, 48u);
    EXPECT_TRUE(info.certSha256.empty() && info.prvKeySha256.empty() && info.prvKeyPwdSha256.empty());
    EXPECT_TRUE(info.alarm);  // absent: on
    EXPECT_TRUE(info.jksFileName.empty());
    // Inserting the record under its own key replaces it and rewrites each field from the struct.
    // The types now stand sorted and in hex, and the alarm that was absent is written out as 1.
    ASSERT_EQ(Xml().InsertSrvNode("CN=i01", info), 0u);
    const std::string text = Read(cert::CertIndexPath());
    EXPECT_NE(text.find("<val name=\"CerTypeFlag\" type=\"uint16_t\">0x101,0x8000</val>"), std::string::npos);
    EXPECT_NE(text.find("<val name=\"CerAlarm\" type=\"uint32_t\">1</val>"), std::string::npos);
    EXPECT_EQ(Read(cert::CertIndexBackupPath()), text);  // inserts are backed up

    // Entries are read as hex with or without a prefix: 101zz gives 0x101, as reading stops at the
    // first character that is no hex digit, while x1 has no digit to start with and fails. Empty
    // entries are passed over. A value must fit 16 bits, so 0xffff is the last one taken and
    // 0x10000 fails the whole text.
    struct TypeCase {
        const char *text;
        bool ok;
        std::set<uint16_t> types;
    } types[] = {
        {"", true, {}},           {"0x101,0x106", true, {257u, 262u}}, {"101zz", true, {257u}},
        {",,0X1,", true, {1u}},   {"-1", false, {}},                   {"x1", false, {}},
        {"0x10000", false, {}},   {"0xffff", true, {65535u}},
    };
    for (const TypeCase &t : types) {
        std::set<uint16_t> got;
        EXPECT_EQ(cert::CertIndexReadTypes(t.text, &got), t.ok) << t.text;
        // After a failure only the return value counts; what the set then holds is not checked.
        if (t.ok) {
            EXPECT_EQ(got, t.types) << t.text;
        }
    }
    EXPECT_EQ(cert::CertIndexWriteTypes({32768u, 257u, 262u}), "0x101,0x106,0x8000");
}

TEST_F(CertIndex, UpperCaseSerialsAreReKeyedAndMovedLast)
{
    // In each list the record with the upper-case serial comes first. Only then does its move to
    // the end show in the file.
    Write(cert::CertIndexPath(), Index(SrvRecord("CN=s", "AB01") + SrvRecord("CN=s", "cd02"),
                                       CaRecord("CN=ca", "0FE1") + CaRecord("CN=ca", "0ab2"), 2, 2));
    ASSERT_EQ(Reload(), 0u);
    CertInfoMap cas;
    ASSERT_EQ(Xml().LoadCertList(cert::kCertKindCa, cas, cert::kCertListBusiness), 0u);
    EXPECT_EQ(Keys(cas), (std::vector<std::string>{"CN=ca0ab2", "CN=ca0fe1"}));
    EXPECT_EQ(cas["CN=ca0fe1"]->serial, "0fe1");
    // The file had 0FE1 first. The record got its lower-case name and was added at the end, so
    // 0ab2 now leads and the count stays 2.
    EXPECT_EQ(FileNames("CertInfoListCA"), (std::vector<std::string>{"CN=ca0ab2", "CN=ca0fe1"}));
    EXPECT_EQ(FileCount("CertInfoListCA"), "2");
    CertInfoMap srvs;
    ASSERT_EQ(Xml().LoadCertList(cert::kCertKindSrv, srvs), 0u);
    // A service record keeps its key as read; the index is rewritten under the new one.
    EXPECT_EQ(Keys(srvs), (std::vector<std::string>{"CN=sAB01", "CN=scd02"}));
    EXPECT_EQ(srvs["CN=sAB01"]->serial, "ab01");
    // Sorted by name, sab01 would come first. Its place at the end shows that the record was moved
    // and the list was not sorted.
    EXPECT_EQ(FileNames("CertInfoListServer"), (std::vector<std::string>{"CN=scd02", "CN=sab01"}));
    // Re-keying during a load is a change to the records, so it is saved together with a backup,
    // as an insert is.
    EXPECT_EQ(Read(cert::CertIndexBackupPath()), Read(cert::CertIndexPath()));
    // The map still holds the entries of the first load. A filled map is refused with 1 and not
    // merged into.
    EXPECT_EQ(Xml().LoadCertList(cert::kCertKindSrv, srvs), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("please clear input first"));
}

TEST_F(CertIndex, InsertReplacesAndRemoveNeedsACount)
{
    ASSERT_EQ(Xml().Init(), 0u);
    ASSERT_EQ(Xml().InsertCaNode("CN=a1", Info("CN=a", "1"), cert::kCertListManager), 0u);
    ASSERT_EQ(Xml().InsertCaNode("CN=b2", Info("CN=b", "2"), cert::kCertListManager), 0u);
    // The second insert of a1 takes the old record out and adds the new one at the end, so b2
    // moves to the front and the count stays at 2.
    ASSERT_EQ(Xml().InsertCaNode("CN=a1", Info("CN=a", "1"), cert::kCertListManager), 0u);
    EXPECT_EQ(FileNames("CertInfoListManagerCA"), (std::vector<std::string>{"CN=b2", "CN=a1"}));
    EXPECT_EQ(FileCount("CertInfoListManagerCA"), "2");
    // As the second of two records a1 carries the instance number 1; the numbers start at 0.
    EXPECT_NE(Read(cert::CertIndexPath()).find("<cacert name=\"CN=a1\" InstId=\"1\">"), std::string::npos);
    EXPECT_NE(Read(cert::CertIndexPath()).find("subject &lt;&amp;&gt;"), std::string::npos);
    CrlInfo crl;
    crl.issuer = "CN=c";
    crl.fileName = "c.crl";
    // The opposite of what a missing field means, so the value found after the reload can only
    // come from the file.
    crl.alarm = false;
    ASSERT_EQ(Xml().InsertCrlNode("CN=c", crl, cert::kCertListBusiness), 0u);
    ASSERT_EQ(Xml().DeleteCertNode(cert::kCertKindCa, "CN=b2", cert::kCertListManager), 0u);
    EXPECT_EQ(FileNames("CertInfoListManagerCA"), (std::vector<std::string>{"CN=a1"}));
    EXPECT_EQ(FileCount("CertInfoListManagerCA"), "1");
    ASSERT_EQ(Reload(), 0u);
    CrlInfoMap crls;
    ASSERT_EQ(Xml().LoadCrlList(crls, cert::kCertListBusiness), 0u);
    // The count is checked first because the subscript below would add an empty entry for a
    // missing key.
    ASSERT_EQ(crls.count("CN=c"), 1u);
    EXPECT_FALSE(crls["CN=c"]->alarm);

    // A list whose count says 0 gives nothing up, whatever it holds.
    Write(cert::CertIndexPath(), Index(SrvRecord("CN=i", "01"), "", 0, 0));
    ASSERT_EQ(Reload(), 0u);
    // Returns 0 although the record stays, so success here does not prove a removal. The stored
    // count, not the number of elements, decides whether the list is searched.
    ASSERT_EQ(Xml().DeleteCertNode(cert::kCertKindSrv, "CN=i01", 0), 0u);
    EXPECT_EQ(FileNames("CertInfoListServer"), (std::vector<std::string>{"CN=i01"}));
    // There is no CA list with number 2, so nothing is inserted and the call reports 1.
    EXPECT_EQ(Xml().InsertCaNode("CN=x", Info("CN=x", ""), 2u), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("ca node null"));
}

TEST_F(CertIndex, FlagsAndGlobalSignNames)
{
    ASSERT_EQ(Xml().Init(), 0u);
    // A step is reduced to the 32 bits of the stored value: 35 - 32 = 3. The log still names the
    // step as it was passed, after the value before the change.
    ASSERT_EQ(Xml().SetDefaultInitStep(35, 1), 0u);  // bit 3
    EXPECT_TRUE(Xml().IsDefaultInitStepDone(3));
    EXPECT_TRUE(certsrv::ServerLogged("set step CertDefaultInitStep start now:0,step:35,status:1"));
    ASSERT_EQ(Xml().SetDefaultInitStep(3, 0), 0u);
    EXPECT_FALSE(Xml().IsDefaultInitStepDone(3));
    ASSERT_EQ(Xml().SetZulCertIsChanged(1), 0u);
    EXPECT_TRUE(certsrv::ServerLogged("set ZULCertIsChanged status:1"));
    // The setter writes the document only; the getter answers from what the last load found. The
    // new value shows after Reload().
    EXPECT_FALSE(Xml().ZulCertIsChanged());  // the flag as loaded
    ASSERT_EQ(Reload(), 0u);
    EXPECT_TRUE(Xml().ZulCertIsChanged());
    EXPECT_FALSE(Xml().ZulCertIsUpdated());

    tinyxml2::XMLDocument doc;
    // Only the GlobalSign section names CAs. The ZUL section has its lists but leaves them empty.
    ASSERT_EQ(doc.Parse("<CertSwitchConfig><ZULCertAutoSwitch><SwitchToServerCertList/><AlarmOffCACertList/>"
                        "</ZULCertAutoSwitch><GlobalSignCertAutoSwitch><AlarmOffCACertList><CACert name=\"gs1\"/>"
                        "<CACert name=\"gs2\"/></AlarmOffCACertList></GlobalSignCertAutoSwitch></CertSwitchConfig>"),
              tinyxml2::XML_SUCCESS);
    (void)Xml().ReadAutoSwitch(doc);
    ASSERT_EQ(Xml().GlobalSignAlarmOffCaList(), (std::vector<std::string>{"gs1", "gs2"}));
    EXPECT_TRUE(Xml().HasPendingGlobalSignCa());
    // Added twice on purpose: the changed list keeps the name once, as the final comparison with
    // two names shows. While gs2 is missing from it, a CA is still pending.
    ASSERT_EQ(Xml().AddGlobalSignChangedCa("gs1"), 0u);
    ASSERT_EQ(Xml().AddGlobalSignChangedCa("gs1"), 0u);
    EXPECT_TRUE(Xml().HasPendingGlobalSignCa());
    ASSERT_EQ(Xml().AddGlobalSignChangedCa("gs2"), 0u);
    EXPECT_FALSE(Xml().HasPendingGlobalSignCa());
    EXPECT_EQ(FileNames("GlobalSignCAChangedList"), (std::vector<std::string>{"gs1", "gs2"}));
    // Back to what the service read at start (the reset turns every capability on).
    Xml().ResetConfiguration();
    (void)cert::CertCapabilityInit();
    (void)cert::AutoSwitchXmlInit();
}

TEST_F(CertIndex, FailedSaveIsReportedAndRetried)
{
    ASSERT_EQ(Xml().Init(), 0u);
    // The save's temporary name is taken by a folder: the write cannot happen.
    const std::string blocker = cert::CertIndexPath() + ".tmp";
    ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0);
    // The insert changes the document in memory first and saves afterwards. The 1 reports the
    // failed save, not a refused record.
    EXPECT_EQ(Xml().InsertSrvNode("CN=s01", Info("CN=s", "01")), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("save file certinfolist.xml err 1"));
    EXPECT_EQ(Read(cert::CertIndexPath()), Golden());  // the file as it was
    CertInfoMap map;
    ASSERT_EQ(Xml().LoadCertList(cert::kCertKindSrv, map), 0u);
    EXPECT_EQ(map.count("CN=s01"), 1u);  // the change kept in memory
    // The folder has to go before the next save, and TearDown() removes only the index and its
    // backup.
    ASSERT_EQ(rmdir(blocker.c_str()), 0);
    // An unrelated change, but each save writes the whole document, so the record whose save
    // failed reaches the file with it.
    ASSERT_EQ(Xml().SetDefaultInitStep(1, 1), 0u);
    EXPECT_EQ(FileNames("CertInfoListServer"), (std::vector<std::string>{"CN=s01"}));
}

TEST_F(CertIndex, SaveIntoAFolderTheUserCannotWriteFails)
{
    // In a fresh process of its own, which runs as another user for the save.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In this style gtest starts the test program again for the block, so the user and mode
    // changes do not touch the other tests. The block has to end the process with code 0; a failed
    // ASSERT returns from it early instead, and gtest counts that as a failure.
    EXPECT_EXIT(
        {
            ASSERT_EQ(Xml().Init(), 0u);
            const std::string before = Read(cert::CertIndexPath());
            if (getuid() == 0) {
                // Only the effective user changes. The real user stays root, so getuid() takes the
                // same branch further down and the way back to root remains open.
                ASSERT_EQ(seteuid(65534), 0);  // nobody: the store folder is root's, 0755
            } else {
                // Without root, taking the write permission from the folder has the same effect:
                // the owner can no longer create a file in it.
                ASSERT_EQ(chmod(cert::CertStoreDir().c_str(), 0555), 0);
            }
            certsrv::ClearServerLog();
            EXPECT_EQ(Xml().InsertSrvNode("CN=ro01", Info("CN=ro", "01")), 1u);
            EXPECT_TRUE(certsrv::ServerLogged("save file certinfolist.xml err 1"));
            if (getuid() == 0) {
                ASSERT_EQ(seteuid(0), 0);
            } else {
                ASSERT_EQ(chmod(cert::CertStoreDir().c_str(), 0755), 0);
            }
            EXPECT_EQ(Read(cert::CertIndexPath()), before);
            CertInfoMap map;
            EXPECT_EQ(Xml().LoadCertList(cert::kCertKindSrv, map), 0u);
            EXPECT_EQ(map.count("CN=ro01"), 1u);  // kept in memory for the next save
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CertIndex, UnusableIndexIsRestoredFromItsBackup)
{
    ASSERT_EQ(Xml().Init(), 0u);
    ASSERT_EQ(Xml().InsertSrvNode("CN=s01", Info("CN=s", "01")), 0u);
    const std::string good = Read(cert::CertIndexPath());
    ASSERT_EQ(Read(cert::CertIndexBackupPath()), good);
    // Cut off inside an attribute, like a file whose writing was interrupted. It cannot be parsed,
    // so the backup is tried.
    Write(cert::CertIndexPath(), "<CertTable version=\"2.0\"><CertInfoListServer NumOfInst=");
    ASSERT_EQ(Reload(), 0u);
    EXPECT_TRUE(certsrv::ServerLogged("certinfolist.xml restored from backup"));
    // The restore also puts the index file itself right, not just the index in memory.
    EXPECT_EQ(Read(cert::CertIndexPath()), good);
    CertInfoMap map;
    ASSERT_EQ(Xml().LoadCertList(cert::kCertKindSrv, map), 0u);
    EXPECT_EQ(map.count("CN=s01"), 1u);
    // Without a usable backup the store starts again from a new index.
    Write(cert::CertIndexPath(), "<CertTable/>");
    // Here the index is well-formed XML but has none of the expected content, and the backup is no
    // XML at all. Both are turned down for different reasons.
    Write(cert::CertIndexBackupPath(), "garbage");
    // The first restore left its message in the log. Without clearing it, the check below that no
    // restore took place would fail.
    certsrv::ClearServerLog();
    ASSERT_EQ(Reload(), 0u);
    EXPECT_FALSE(certsrv::ServerLogged("certinfolist.xml restored from backup"));
    EXPECT_EQ(Read(cert::CertIndexPath()), Golden());
}

TEST_F(CertIndex, TwoThreadsInsertTogether)
{
    ASSERT_EQ(Xml().Init(), 0u);
    constexpr int kEach = 40;
    // Each thread uses its own issuer, so the keys CN=a0 to CN=a39 and CN=b0 to CN=b39 never
    // replace one another. The flag is read between the inserts so that readers run against the
    // other thread's writer.
    auto insert = [](const std::string &issuer) {
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ(Xml().InsertSrvNode(issuer + std::to_string(i), Info(issuer, std::to_string(i))), 0u);
            EXPECT_TRUE(Xml().IsCompatibilityStepDone(1));
        }
    };
    std::thread a(insert, "CN=a");
    std::thread b(insert, "CN=b");
    // Both threads must have ended before the file is read, or the counts would be taken in the
    // middle of the inserts.
    a.join();
    b.join();
    // An insert lost between the threads would leave fewer than 2 * 40 = 80 names, or a count that
    // differs from the records.
    EXPECT_EQ(FileNames("CertInfoListServer").size(), 2u * kEach);
    EXPECT_EQ(FileCount("CertInfoListServer"), std::to_string(2 * kEach));
    ASSERT_EQ(Reload(), 0u);
    CertInfoMap map;
    ASSERT_EQ(Xml().LoadCertList(cert::kCertKindSrv, map), 0u);
    EXPECT_EQ(map.size(), 2u * kEach);
}

TEST_F(CertIndex, StorageOffTouchesNoFile)
{
    // With storage off the calls below still report success but leave nothing on disk. Callers
    // cannot tell from the return value that nothing was kept.
    Xml().SetEnableStorage(false);
    EXPECT_EQ(Xml().Init(), 0u);
    EXPECT_EQ(Xml().InsertSrvNode("CN=s01", Info("CN=s", "01")), 0u);
    EXPECT_EQ(Xml().InsertCrlNode("CN=c", CrlInfo(), 0), 0u);
    EXPECT_EQ(Xml().DeleteCertNode(cert::kCertKindSrv, "CN=s01", 0), 0u);
    EXPECT_EQ(Xml().SetDefaultInitStep(1, 1), 0u);
    EXPECT_EQ(Xml().AddGlobalSignChangedCa("gs"), 0u);
    EXPECT_FALSE(cert::CertFileExists(cert::CertIndexPath()));
    EXPECT_FALSE(cert::CertFileExists(cert::CertIndexBackupPath()));
    EXPECT_TRUE(Xml().HasPendingGlobalSignCa());
}

}  // namespace
