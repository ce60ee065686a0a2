// The inspection results of the service: text forms, issuer classes read from the configuration,
// the bounded diagnosis summary and its verdict, and the three result documents byte for byte,
// with certificates made at test time.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "ca_crl_support.h"
#include "cert_config.h"
#include "cert_inspect.h"
#include "cert_requests.h"
#include "inspect_result.h"
#include "vyra_om_inspect_client.h"
#include "vyra_om_inspect_server.h"
#include "vyra_test_tls.h"
#include "vyra_test_temp_dir.h"

namespace {

using cert::CertificateInfo;

// Takes the date as people write it and converts it to the offsets of struct tm: 2024-1-5 becomes
// year 124, month 0, day 5. The daylight flag of -1 leaves it to mktime() to find out whether
// summer time applies on that day.
struct tm Tm(int y, int mon, int d, int h = 0, int mi = 0, int s = 0)
{
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return t;
}

// A file that cannot be opened reads as an empty string, so each comparison with a known text also
// proves that the file exists.
std::string Slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The markers a test sets; restored to the shipped (empty) set afterwards.
class InspectMarkersTest : public ::testing::Test {
protected:
    // Markers and configuration readers belong to the process and not to a test. Left in place,
    // they would decide the issuer classes and settings seen by the tests that follow.
    void TearDown() override
    {
        cert::CertSetInspectMarkers(cert::CertInspectMarkers());
        cert::CertConfigSetIoForTest(nullptr, nullptr);
    }
};

// The settings that ReadFake() serves. Tests fill it before they make the call that reads it, and
// clear it so that no key of an earlier case remains.
std::map<std::string, std::string> g_config;

// A key that is not in the map returns 1 and leaves the value alone, while a key with an empty
// value returns 0. Tests use the difference between an unreadable setting and an empty one.
uint32_t ReadFake(const char *key, std::string *value)
{
    auto it = g_config.find(key);
    if (it == g_config.end()) {
        return 1u;
    }
    *value = it->second;
    return 0u;
}

TEST(CertInspectText, FormsNumbersWithoutPadding)
{
    // The validity form drops the time of day, and neither form pads its numbers: January 5 is 1-5
    // and not 01-05.
    EXPECT_EQ(cert::CertFormatValidity(Tm(2024, 1, 5), Tm(2034, 12, 31)), "2024-1-5~2034-12-31");
    EXPECT_EQ(cert::CertFormatDateTime(Tm(2024, 1, 5, 3, 4, 5)), "2024/1/5 3:4:5");
    EXPECT_EQ(cert::CertFormatDateTime(Tm(1999, 12, 31, 23, 59, 0)), "1999/12/31 23:59:0");
    struct Case {
        uint32_t state;
        const char *text;
    } cases[] = {
        {cert::kInspectExpired, "Status:Expired"},
        {cert::kInspectValid, "Status:Valid"},
        {cert::kInspectWillExpire, "Status:Will expire in 45 days"},
        {2u, ""},
        {cert::kInspectUnknown, ""},
    };
    // The 45 days are passed for every state, but only "Will expire" prints them. State 2 and the
    // unknown state give an empty text.
    for (const Case &c : cases) {
        EXPECT_EQ(cert::CertOverdueText(c.state, 45u), c.text) << c.state;
    }
}

TEST(CertInspectText, AlarmDateCountsBackInLocalDays)
{
    // 15 March less 10 days is 5 March, and 2 January less 2 days falls back into the old year as
    // 31 December. The last end date lies only 19 days after the epoch, less than its 90 days, so
    // the result would be before 1970. The ends are at noon, so a clock change of an hour in
    // between cannot move the result to another day.
    struct Case {
        struct tm end;
        uint32_t days;
        const char *text;
    } cases[] = {
        {Tm(2030, 3, 15, 12), 10u, "2030/3/5"},
        {Tm(2030, 3, 15, 12), 0u, "2030/3/15"},
        {Tm(2031, 1, 2, 12), 2u, "2030/12/31"},
        // Closer to the epoch than the threshold: no date.
        {Tm(1970, 1, 20, 12), 90u, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cert::CertFormatAlarmDate(c.end, c.days), c.text) << c.days;
    }
}

TEST_F(InspectMarkersTest, IssuerClassesFollowTheConfiguredMarkers)
{
    // Shipped: no markers; an empty equipment or root marker is found in every issuer.
    EXPECT_EQ(cert::CertClassifyIssuer("CN=Anything"), cert::kIssuerEquipmentOrRoot);

    g_config = {
        {"CERTIFICATE.INSPECT.OWNCAMARKER1", "Own Alpha"},
        {"CERTIFICATE.INSPECT.OWNCAMARKER2", "Own Beta"},
        {"CERTIFICATE.INSPECT.OWNCAMARKER3", ""},
        // After the first empty marker the list has ended.
        {"CERTIFICATE.INSPECT.OWNCAMARKER4", "Late"},
        {"CERTIFICATE.INSPECT.EQUIPMENTCAMARKER", "Equip CA"},
        {"CERTIFICATE.INSPECT.ROOTCAMARKER", std::string(64, 'R')},
    };
    // From here on the settings come from g_config. The second, null argument leaves the other
    // hook unset, since this test reads only.
    cert::CertConfigSetIoForTest(ReadFake, nullptr);
    const cert::CertInspectMarkers m = cert::CertLoadInspectMarkers();
    // The third marker is empty and ends the list, so the fourth, "Late", is not read. That is why
    // the issuer CN=Late counts as other further down.
    EXPECT_EQ(m.ownCa, (std::vector<std::string>{"Own Alpha", "Own Beta"}));
    EXPECT_EQ(m.equipmentCa, "Equip CA");
    EXPECT_TRUE(m.rootCa.empty()) << "a marker over 63 characters is dropped";

    // With an empty root marker every issuer counts as root; set one to see the third class.
    cert::CertInspectMarkers set = m;
    set.rootCa = "Root CA";
    cert::CertSetInspectMarkers(set);
    struct Case {
        const char *issuer;
        uint32_t cls;
    } cases[] = {
        {"C=XX, O=Own Beta, CN=Sub", cert::kIssuerOwnCa},
        {"CN=Own Alpha Equip CA", cert::kIssuerOwnCa},
        {"CN=Equip CA 2", cert::kIssuerEquipmentOrRoot},
        {"CN=Some Root CA", cert::kIssuerEquipmentOrRoot},
        {"CN=Late", cert::kIssuerOther},
        {"", cert::kIssuerOther},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cert::CertClassifyIssuer(c.issuer), c.cls) << c.issuer;
    }
}

TEST(CertInspectDiagnosis, CaFileFindingsAsATable)
{
    // The first two numbers are the verification results, the three flags tell whether key length,
    // signature algorithm and revocation status are in order. Only 4 as the first result and 19 as
    // the second have a text of their own; the other values here give the general error without a
    // file name. A result text follows the colon directly, while each flag adds its part with a
    // leading blank, so several faults join into one finding closed by a semicolon.
    struct Case {
        cert::CertCaFileCheck check;
        const char *finding;
    } cases[] = {
        {{0u, 0u, true, true, true}, ""},
        {{4u, 0u, true, true, true}, "ca cert root.pem:cert expired;"},
        {{0u, 19u, true, true, true}, "ca cert root.pem:cert not active;"},
        {{0u, 0u, false, false, false},
         "ca cert root.pem: pubkey length invalid sign algorithm invalid revocation status is abnormal;"},
        {{4u, 0u, true, false, true}, "ca cert root.pem:cert expired sign algorithm invalid;"},
        // A verification that did not run at all.
        {{7u, 0u, true, true, true}, "ca cert error;"},
        {{0u, 10u, true, true, true}, "ca cert error;"},
    };
    for (const Case &c : cases) {
        // The folder is stripped from the path, so a finding names just the file.
        EXPECT_EQ(cert::CertCaFileFinding("/some/folder/root.pem", c.check), c.finding)
            << c.check.caResult << " " << c.check.crlResult;
    }
}

TEST(CertInspectDiagnosis, SummaryStaysBoundedAtAFindingBoundary)
{
    cert::CertInspectSummary s;
    const std::string finding = "ca cert a-rather-long-file-name-of-a-ca.pem: sign algorithm invalid;";
    size_t added = 0;
    for (int i = 0; i < 20; ++i) {
        // Append() takes a finding whole or not at all, and its result tells which. Twenty tries
        // are meant to be more than the summary can hold.
        added += s.Append(finding) ? 1u : 0u;
        ASSERT_LE(s.Text().size(), cert::kInspectSummaryMax);
    }
    // Integer division gives the number of whole findings that fit. Each of them must have been
    // added, and not one more.
    EXPECT_EQ(added, cert::kInspectSummaryMax / finding.size());
    EXPECT_EQ(s.Text().size() % finding.size(), 0u) << "never a cut finding";
    // A short finding still fits into what is left.
    EXPECT_TRUE(s.Append("gm cert error;") || s.Text().size() + 14u > cert::kInspectSummaryMax);

    InspectItemResult r;
    // An empty summary is what decides between the two verdicts. With text in it the item fails
    // and the text becomes the detail; without any the detail is the fixed word "normal".
    cert::CertFillVerdict(s.Text(), "devm_cert_valid_ft", &r);
    EXPECT_STREQ(r.itemName, "devm_cert_valid_ft");
    EXPECT_STREQ(r.result, "fail");
    EXPECT_EQ(std::string(r.detail), s.Text()) << "the whole summary fits the data";

    cert::CertFillVerdict("", "devm_cert_valid_ft", &r);
    EXPECT_STREQ(r.result, "success");
    EXPECT_STREQ(r.detail, "normal");
}

// The preset and the validity document share this form. A root without entries is written as one
// self-closed element.
const char kEmptyPreset[] = "<?xml version='1.0' encoding='UTF-8'?>\n<InspectResult/>\n";

TEST(CertInspectDocuments, EmptyStoresGiveEmptyRoots)
{
    EXPECT_EQ(cert::CertPresetDocument({}), kEmptyPreset);
    EXPECT_EQ(cert::CertValidityDocument({}, 30u), kEmptyPreset);
    EXPECT_EQ(cert::CertListDocument({}, {}, cert::CertListDevice(), 30u, 30u),
              "<?xml version='1.0' encoding='UTF-8'?>\n<CertList/>\n");
}

// A certificate file valid from `fromDays` to `days` days from now, written into the folder.
CertificateInfo CertFileRecord(const std::string &dir, const std::string &name, long fromDays, long days, long serial)
{
    vyra::test::CertSpec spec;
    spec.commonName = name;
    spec.serial = serial;
    // The start is given to the certificate in seconds from now and its end in days: -10 becomes
    // -864000 seconds.
    spec.notBefore = fromDays * 86400L;
    spec.days = days;
    auto key = vyra::test::MakeEcKey();
    auto x = vyra::test::MakeCert(spec, key.get());
    CertificateInfo c;
    c.certFileName = dir + "/" + name + ".pem";
    std::ofstream(c.certFileName) << vyra::test::CertPem(x.get());
    c.issuer = "CN=" + name;
    c.serial = std::to_string(serial);
    // These dates have nothing to do with the certificate made above. The difference lets the test
    // tell which parts of a document come from the record and which from the file.
    c.notBefore = Tm(2020, 2, 3);
    c.notAfter = Tm(2040, 11, 9, 8, 7, 6);
    return c;
}

TEST(CertInspectDocuments, ValidityDocumentShowsEachFilesState)
{
    const vyra::test::TempDir scratch("certinspect");
    ASSERT_FALSE(scratch.path().empty());
    const std::string dir = scratch.path();
    // Seen with a threshold of 30 days, these are past their end, within 30 days of it, far from
    // it, and not yet begun.
    std::vector<CertificateInfo> certs = {
        CertFileRecord(dir, "expired", -10, -5, 1),
        CertFileRecord(dir, "soon", -1, 10, 2),
        CertFileRecord(dir, "fine", -1, 400, 3),
        CertFileRecord(dir, "future", 5, 400, 4),
    };
    // A record whose file does not exist. Its state cannot be found, so its entry is still listed
    // but has no overdueType element.
    CertificateInfo missing;
    missing.certFileName = dir + "/missing.pem";
    missing.issuer = "CN=missing";
    missing.serial = "5";
    missing.notBefore = Tm(2021, 1, 1);
    missing.notAfter = Tm(2022, 1, 1);
    certs.push_back(missing);

    const std::string doc = cert::CertValidityDocument(certs, 30u);
    // Every row shows the validity of the record, 2020-2-3 to 2040-11-9, even for the expired
    // certificate. Only the status below it is taken from the file. The string also serves as the
    // format for rowOf().
    const std::string row = "    <cert>\n        <issuer>CN=%s</issuer>\n        <SN>%d</SN>\n"
                            "        <validity>2020-2-3~2040-11-9</validity>\n";
    auto rowOf = [&](const char *name, int sn, const char *overdue) {
        char buf[512];
        std::snprintf(buf, sizeof(buf), row.c_str(), name, sn);
        std::string out = buf;
        if (overdue != nullptr) {
            out += std::string("        <overdueType>") + overdue + "</overdueType>\n";
        }
        return out + "    </cert>\n";
    };
    // "soon" has about 10 days left, yet the text says 30: it names the threshold and not the days
    // remaining. A certificate that starts in 5 days counts as valid, because only its end matters
    // here.
    const std::string expected = std::string("<?xml version='1.0' encoding='UTF-8'?>\n<InspectResult>\n") +
                                 rowOf("expired", 1, "Status:Expired") +
                                 rowOf("soon", 2, "Status:Will expire in 30 days") +
                                 rowOf("fine", 3, "Status:Valid") + rowOf("future", 4, "Status:Valid") +
                                 "    <cert>\n        <issuer>CN=missing</issuer>\n        <SN>5</SN>\n"
                                 "        <validity>2021-1-1~2022-1-1</validity>\n    </cert>\n</InspectResult>\n";
    EXPECT_EQ(doc, expected);
}

TEST_F(InspectMarkersTest, ListDocumentHoldsCertificatesThenCrlsInElementOrder)
{
    // All markers are filled, since an empty equipment or root marker would match every issuer and
    // hide the difference between the rows.
    cert::CertInspectMarkers markers;
    markers.ownCa = {"Own"};
    markers.equipmentCa = "Equip";
    markers.rootCa = "Root";
    cert::CertSetInspectMarkers(markers);

    // The base record. The next two rows are copies that change only file, issuer, types and the
    // CA flag, so the dates and the serial number are the same in all three.
    cert::CertListRow one;
    one.record.certFileName = "/store/srv1.pem";
    one.record.notBefore = Tm(2024, 1, 2, 3, 4, 5);
    one.record.notAfter = Tm(2030, 3, 15, 12, 0, 0);
    one.record.issuer = "CN=Own Sub";
    one.record.serial = "0A1B";
    one.record.srvTypes = {261};
    cert::CertListRow two = one;
    two.record.certFileName = "/store/srv2.pem";
    two.record.issuer = "CN=Elsewhere";
    two.record.srvTypes = {261, 263};
    cert::CertListRow ca = one;
    ca.record.certFileName = "/store/ca.pem";
    ca.record.issuer = "CN=Equip";
    ca.record.srvTypes.clear();
    ca.ca = true;

    cert::CertCrlRow crl;
    crl.name = "root.crl";
    crl.issuer = "CN=Root";
    // The times of a CRL are kept in seconds, while the document prints local time. mktime() makes
    // the local conversion here, and because it may adjust its argument the two values are not
    // const.
    struct tm from = Tm(2025, 6, 7, 8, 9, 10);
    struct tm to = Tm(2025, 7, 7, 8, 9, 10);
    crl.thisUpdate = static_cast<uint64_t>(mktime(&from));
    crl.nextUpdate = static_cast<uint64_t>(mktime(&to));

    cert::CertListDevice device;  // no model on this platform, no serial number
    // The certificates are reported 10 days ahead and the CRL 7 days: 15 March gives 2030/3/5 and
    // 7 July gives 2025/6/30.
    const std::string doc = cert::CertListDocument({one, two, ca}, {crl}, device, 10u, 7u);
    // Builds a certificate entry in the exact element order of the document. Subject and DeviceESN
    // have no value here and must appear as self-closed elements, not be left out.
    auto certRow = [](const char *name, const char *issuer, const char *sn, const char *type, const char *status) {
        return std::string("    <cert>\n        <CertificateName>") + name +
               "</CertificateName>\n        <ValidFrom>2024/1/2 3:4:5</ValidFrom>\n"
               "        <ValidTo>2030/3/15 12:0:0</ValidTo>\n        <Issuer>" + issuer +
               "</Issuer>\n        <Subject/>\n        <SerialNumber>" + sn +
               "</SerialNumber>\n        <CertificateType>" + type + "</CertificateType>\n        <CertificateStatus>" +
               status + "</CertificateStatus>\n        <DeviceESN/>\n        <AlarmReportedTime>2030/3/5</AlarmReportedTime>\n"
               "    </cert>\n";
    };
    // With one type and an own issuer, srv1 has type 0 and status 0. With two types and a foreign
    // issuer, srv2 has 2 and 1. The CA and the CRL both have 1 and 1. The order follows the
    // arguments: certificates first, CRLs last.
    const std::string expected =
        std::string("<?xml version='1.0' encoding='UTF-8'?>\n<CertList>\n") +
        certRow("/store/srv1.pem", "CN=Own Sub", "0A1B", "0", "0") +
        certRow("/store/srv2.pem", "CN=Elsewhere", "0A1B", "2", "1") +
        certRow("/store/ca.pem", "CN=Equip", "0A1B", "1", "1") +
        "    <cert>\n        <CertificateName>root.crl</CertificateName>\n"
        "        <ValidFrom>2025/6/7 8:9:10</ValidFrom>\n        <ValidTo>2025/7/7 8:9:10</ValidTo>\n"
        "        <Issuer>CN=Root</Issuer>\n        <Subject/>\n        <SerialNumber/>\n"
        "        <CertificateType>1</CertificateType>\n        <CertificateStatus>1</CertificateStatus>\n"
        "        <DeviceESN/>\n        <AlarmReportedTime>2025/6/30</AlarmReportedTime>\n    </cert>\n</CertList>\n";
    EXPECT_EQ(doc, expected);

    // With a terminal model the product elements lead each entry.
    device.model = "RoomBox";
    device.version = "V1.2";
    device.esn = "ESN9";
    const std::string withModel = cert::CertListDocument({one}, {}, device, 10u, 7u);
    // The one version of the device fills both ProductVersion and PatchVersion.
    EXPECT_NE(withModel.find("    <cert>\n        <ProductName>RoomBox</ProductName>\n        <ProductVersion>V1.2"
                             "</ProductVersion>\n        <PatchVersion>V1.2</PatchVersion>\n        <CertificateName>"),
              std::string::npos)
        << withModel;
    EXPECT_NE(withModel.find("<DeviceESN>ESN9</DeviceESN>"), std::string::npos);
}

TEST(CertInspectDocuments, SaveReportsTheOutcomeWithThePath)
{
    const vyra::test::TempDir scratch("certinspect");
    ASSERT_FALSE(scratch.path().empty());
    const std::string dir = scratch.path();
    InspectItemResult r{};
    // The document goes into the given folder under the given file name, and the full path becomes
    // the detail of the item. A reader finds the file by that path, as the Slurp() below does.
    EXPECT_EQ(cert::CertSaveInspectResult(dir, CERT_INSPECT_PRESET_FILE, kEmptyPreset, &r), 0u);
    EXPECT_STREQ(r.result, "success");
    EXPECT_EQ(std::string(r.detail), dir + "/certpresetinspectresult.xml");
    EXPECT_EQ(Slurp(r.detail), kEmptyPreset);

    // A folder that is not there: the item says so instead of claiming a file.
    InspectItemResult f{};
    EXPECT_NE(cert::CertSaveInspectResult(dir + "/gone", CERT_INSPECT_LIST_FILE, kEmptyPreset, &f), 0u);
    EXPECT_STREQ(f.result, "fail");
    // Even on failure the detail holds the path that was tried, so only the result field tells
    // whether there is a file.
    EXPECT_EQ(std::string(f.detail), dir + "/gone/certlistinspectresult.xml");
}

// A self-signed CA valid from `from` seconds to `days` days from now, re-signed with md when given.
std::string CaPem(const std::string &cn, EVP_PKEY *key, long from, long days, const EVP_MD *md = nullptr)
{
    vyra::test::CertSpec spec;
    spec.commonName = cn;
    spec.isCa = true;
    spec.notBefore = from;
    spec.days = days;
    vyra::test::X509Ptr x = vyra::test::MakeCert(spec, key);
    // Signing again replaces the signature and its algorithm but leaves the rest of the
    // certificate alone. This is how a CA with a SHA-1 signature is made. X509_sign() returns the
    // signature's size, and 0 when it fails.
    if (md != nullptr) {
        EXPECT_GT(X509_sign(x.get(), key, md), 0);
    }
    return vyra::test::CertPem(x.get());
}

// The diagnosis over the real CA and CRL stores, with the last CA import path and the GM switch
// set as a test wants them; no service certificate is stored, so SIP/BFCP always reports.
class CertInspectDiag : public certsrv::StoreTest {
protected:
    // The base class sets up the stores first; the import paths and settings are then put into a
    // known state on top of it. TearDown() goes the opposite way.
    void SetUp() override
    {
        certsrv::StoreTest::SetUp();
        // The last import path is remembered for the whole process. One left by an earlier test
        // would take the place of "no import since start".
        cert::CertForgetImportPathsForTest();
        g_config.clear();
        cert::CertConfigSetIoForTest(ReadFake, nullptr);
        dir_ = certsrv::FreshDir("inspect_ca");
    }
    void TearDown() override
    {
        cert::CertConfigSetIoForTest(nullptr, nullptr);
        cert::CertForgetImportPathsForTest();
        certsrv::StoreTest::TearDown();
    }
    // Only records the path, as an import by path does; nothing is put into a store. The diagnosis
    // later goes to this path and examines the files it finds there.
    void ImportedFrom(const std::string &path, const char *pwd = "")
    {
        CertFilePathInfo p{};
        std::snprintf(p.certFileName, sizeof(p.certFileName), "%s", path.c_str());
        std::snprintf(p.keyPwd, sizeof(p.keyPwd), "%s", pwd);
        cert::CertRecordImportPath(CERT_FILE_TYPE_CA, p);
    }
    std::string dir_;
};

TEST_F(CertInspectDiag, VerdictsAsATable)
{
    auto rsa = vyra::test::MakeRsaKey(2048);
    // The GM case needs an SM2 key; the RSA helper above cannot supply one.
    vyra::test::PkeyPtr sm2(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
    const std::string single = dir_ + "/single";
    const std::string gmOnly = dir_ + "/gm";
    ASSERT_EQ(mkdir(single.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(gmOnly.c_str(), 0700), 0);
    certsrv::WriteText(single + "/root.pem", CaPem("Single Root", rsa.get(), -3600, 400));
    certsrv::WriteText(gmOnly + "/gm.pem", CaPem("GM Root", sm2.get(), -3600, 400));
    const std::string empty = dir_ + "/empty";
    ASSERT_EQ(mkdir((empty).c_str(), 0700), 0);
    // The folder holds a subfolder but no file. The diagnosis must not take the subfolder for a CA
    // file, so this case reads "no ca file found" and not "ca cert error".
    ASSERT_EQ(mkdir((empty + "/sub").c_str(), 0700), 0);

    // The findings come in a fixed order: CA, SIP/BFCP, GM. The path may name a folder or a single
    // file with the same outcome. A folder whose only CA is an SM2 one counts as a CA error
    // although the file is there. The GM part is looked at only when the switch reads as 1; an
    // unreadable key or the text "on" leaves it out.
    struct Case {
        const char *what;
        std::string importPath;  // empty: no import since start
        const char *gmSwitch;    // null: the key cannot be read
        std::string verdict;
    } cases[] = {
        {"no import", "", nullptr, "ca cert error;bfcp cert error;"},
        {"folder without files", empty, nullptr, "no ca file found;bfcp cert error;"},
        {"a path that is not there", dir_ + "/gone", nullptr, "ca cert error;bfcp cert error;"},
        {"one clean CA in a folder", single, "0", "bfcp cert error;"},
        {"one clean CA as a file", single + "/root.pem", "0", "bfcp cert error;"},
        {"one GM-only CA", gmOnly, "0", "ca cert error;bfcp cert error;"},
        {"GM switch on", single, "1", "bfcp cert error;gm cert error;"},
        {"GM switch not a number", single, "on", "bfcp cert error;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts without a remembered path and without settings, so the rows do not
        // depend on their order.
        cert::CertForgetImportPathsForTest();
        if (!c.importPath.empty()) {
            ImportedFrom(c.importPath);
        }
        g_config.clear();
        if (c.gmSwitch != nullptr) {
            g_config[CERT_CFG_DOMESTIC_ENCRYPTION] = c.gmSwitch;
        }
        EXPECT_EQ(cert::CertInspectDiagSummary(), c.verdict);
    }
}

TEST_F(CertInspectDiag, MixedFindingsNameEachFileAndItsFaults)
{
    auto rsa = vyra::test::MakeRsaKey(2048);
    // Together with the 2048-bit key above, this one is used to make a CA whose only fault is its
    // length.
    auto shortKey = vyra::test::MakeRsaKey(1024);
    certsrv::WriteText(dir_ + "/good.pem", CaPem("Good Root", rsa.get(), -3600, 400));
    // Each of these files carries one fault only. This one ran from 20 to 5 days ago, the next
    // begins in 5 days, both with a good key and signature. The good file must not appear in the
    // verdict at all.
    certsrv::WriteText(dir_ + "/expired.pem", CaPem("Old Root", rsa.get(), -20L * 86400, -5));
    certsrv::WriteText(dir_ + "/future.pem", CaPem("New Root", rsa.get(), 5L * 86400, 400));
    certsrv::WriteText(dir_ + "/sha1.pem", CaPem("Weak Root", rsa.get(), -3600, 400, EVP_sha1()));
    certsrv::WriteText(dir_ + "/short.pem", CaPem("Short Root", shortKey.get(), -3600, 400));
    // A certificate of a stored CA whose list revokes its serial number.
    certsrv::TestCa x = certsrv::MakeCaOf("Revoking CA", 1, true);
    // The leaf's serial number 5 is the one that the CRL below revokes. It lies in the import
    // folder like the CA files and is examined with them.
    certsrv::TestLeaf leaf = certsrv::MakeTestLeaf("rsa", x, "revoked leaf", 5);
    certsrv::WriteText(dir_ + "/revoked.pem", vyra::test::CertPem(leaf.cert.get()));
    // The revocation status is looked up in the stores, so the CA and its CRL have to be there
    // before the diagnosis runs.
    ASSERT_EQ(Ca()->ImportCert({1u, 2u}, certsrv::TextImport(certsrv::PemOf(x))), 0u);
    certsrv::CrlSpec crl;
    crl.revoked = {5};
    ASSERT_EQ(Crl()->ImportCrl({2u, 2u}, certsrv::MakeCrlText(x.cert.get(), x.key.get(), crl), ""), 0u);

    ImportedFrom(dir_, "the import password");
    CertFilePathInfo kept{};
    ASSERT_TRUE(cert::CertLastImportPath(CERT_FILE_TYPE_CA, &kept));
    // The whole field is compared with zeros, not just its first character, so no remainder of the
    // password can stand behind a terminator.
    EXPECT_EQ(std::string(kept.keyPwd, sizeof(kept.keyPwd)), std::string(sizeof(kept.keyPwd), '\0'))
        << "the remembered record holds no password";

    const std::string verdict = cert::CertInspectDiagSummary();
    const std::vector<std::string> findings = {
        "ca cert expired.pem:cert expired;",
        "ca cert future.pem:cert not active;",
        "ca cert sha1.pem: sign algorithm invalid;",
        "ca cert short.pem: pubkey length invalid;",
        "ca cert revoked.pem: revocation status is abnormal;",
        "bfcp cert error;",
    };
    // The order in which a folder is read is not fixed, so each finding is searched for by itself.
    // The sum of their lengths must then equal the length of the verdict, which leaves no room for
    // a finding about good.pem or for a duplicate.
    size_t total = 0;
    for (const std::string &f : findings) {
        EXPECT_NE(verdict.find(f), std::string::npos) << f << " in " << verdict;
        total += f.size();
    }
    EXPECT_EQ(verdict.size(), total) << "nothing about the clean CA: " << verdict;
    // The SIP/BFCP finding, 16 characters long, is added after those of the files, so this one
    // position can be checked.
    EXPECT_EQ(verdict.compare(verdict.size() - 16u, 16u, "bfcp cert error;"), 0) << verdict;

    InspectItemResult r{};
    cert::CertFillVerdict(verdict, CERT_INSPECT_DIAG_ITEM, &r);
    EXPECT_STREQ(r.result, "fail");
    EXPECT_EQ(std::string(r.detail), verdict);
}

// With a clean CA set, the SIP/BFCP certificate stored and, when the domestic-encryption switch
// asks for it, a GM certificate stored, the diagnosis finds nothing: "success" with "normal".
TEST_F(CertInspectDiag, CleanSetGivesTheNormalVerdict)
{
    cert::CertManagerSrv *srv = cert::CertManagerSrv::GetInstance();
    // The store of service certificates is shared by the process, and the first row needs it
    // empty.
    srv->ClearForTest();
    auto rsa = vyra::test::MakeRsaKey(2048);
    const std::string single = dir_ + "/single";
    ASSERT_EQ(mkdir(single.c_str(), 0700), 0);
    certsrv::WriteText(single + "/root.pem", CaPem("Clean Root", rsa.get(), -3600, 400));
    const certsrv::TestCa rsaCa = certsrv::MakeTestCa("rsa", "Diag Srv CA");
    const certsrv::TestCa gmCa = certsrv::MakeTestCa("ec", "Diag Gm CA");
    const certsrv::TestLeaf sip = certsrv::MakeTestLeaf("rsa", rsaCa, "diag sip", 0x31);
    // The GM leaf has an SM2 key, while the CA that signs it has an ordinary EC key.
    const certsrv::TestLeaf gm = certsrv::MakeTestLeaf("sm2", gmCa, "diag gm", 0x32);

    // The two certificates are stored independently of each other, so that each missing one can be
    // seen alone. In the last row the GM certificate does not stand in for the SIP/BFCP one.
    struct Case {
        const char *what;
        bool sipStored;
        bool gmStored;
        const char *gmSwitch;
        const char *verdict;  // empty: normal
    } cases[] = {
        {"SIP/BFCP missing", false, false, "0", "bfcp cert error;"},
        {"SIP/BFCP stored, switch off", true, false, "0", ""},
        {"switch on without a GM certificate", true, false, "1", "gm cert error;"},
        {"switch on with a GM certificate", true, true, "1", ""},
        {"a GM certificate alone", false, true, "1", "bfcp cert error;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Rows before may have stored certificates. Without this the last row would still find the
        // SIP/BFCP certificate of the row above it.
        srv->ClearForTest();
        if (c.sipStored) {
            ASSERT_EQ(certsrv::ClientImport(sip, {cert::kSrvTypeSip}), 0u);
        }
        if (c.gmStored) {
            ASSERT_EQ(certsrv::ClientImport(gm, {0x103u}), 0u);
        }
        cert::CertForgetImportPathsForTest();
        ImportedFrom(single);
        g_config.clear();
        g_config[CERT_CFG_DOMESTIC_ENCRYPTION] = c.gmSwitch;
        EXPECT_EQ(cert::CertInspectDiagSummary(), c.verdict);

        InspectItemResult r{};
        certsrv::ClearServerLog();
        // Runs the same diagnosis once more as the inspection item. Its fields and its log line
        // must agree with the summary checked above, with "normal" in place of an empty text.
        cert::CertInspectDiagValidity(nullptr, 0u, &r);
        EXPECT_STREQ(r.itemName, CERT_INSPECT_DIAG_ITEM);
        EXPECT_STREQ(r.result, c.verdict[0] == '\0' ? "success" : "fail");
        EXPECT_STREQ(r.detail, c.verdict[0] == '\0' ? "normal" : c.verdict);
        EXPECT_TRUE(certsrv::ServerLogged(std::string("Inspect Certificate result = ") + r.result +
                                          ", data = " + r.detail + " ."));
    }
    // Other tests of this fixture expect "bfcp cert error;" and so need the store without these
    // certificates.
    srv->ClearForTest();
}

// "task_main" records the last import paths while the inspection thread reads them: every read
// is one whole record as it was written, and the password never comes back.
TEST_F(CertInspectDiag, ImportPathsReadWhileRecordedAreWholeRecords)
{
    // The two paths differ in their text and in their length. A mixture of two records, or a short
    // path with the rest of a long one behind it, would equal neither.
    const std::string a = dir_ + "/first/ca.pem";
    const std::string b = dir_ + "/a-second-and-rather-longer-folder/another-ca.pem";
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The writer alternates between the paths, so almost every record replaces a different
        // one, and each comes with a password that must not be kept.
        for (int i = 0; i < 2000; ++i) {
            ImportedFrom(i % 2 == 0 ? a : b, "the import password");
        }
        done = true;
    });
    size_t reads = 0;
    // Goes on until the writer is done and at least one record was read. If the writer finishes
    // before the first read, its last record is still there, so the loop ends and the test cannot
    // pass without having compared anything.
    while (!done || reads == 0u) {
        CertFilePathInfo got{};
        if (cert::CertLastImportPath(CERT_FILE_TYPE_CA, &got)) {
            // The length is limited to the field, so a record without a terminator would be
            // compared as it is and not read past its end.
            const std::string path(got.certFileName, strnlen(got.certFileName, sizeof(got.certFileName)));
            ASSERT_TRUE(path == a || path == b) << path;
            ASSERT_EQ(std::string(got.keyPwd, sizeof(got.keyPwd)), std::string(sizeof(got.keyPwd), '\0'));
            ++reads;
        }
    }
    writer.join();
}

TEST_F(CertInspectDiag, ManyFaultyFilesKeepTheSummaryBounded)
{
    auto shortKey = vyra::test::MakeRsaKey(1024);
    // One text for all files: the short key and the SHA-1 signature give two faults, which makes
    // each finding longer.
    const std::string text = CaPem("Short Root", shortKey.get(), -3600, 400, EVP_sha1());
    for (int i = 0; i < 20; ++i) {
        // The numbers run from 100 to 119, so all names, and with them all findings, have the same
        // length. The single finding built below can then stand for any of them.
        certsrv::WriteText(dir_ + "/a-long-file-name-for-a-faulty-ca-number-" + std::to_string(100 + i) + ".pem", text);
    }
    ImportedFrom(dir_);
    // With the switch on, the GM finding asks for space as well. The limit must hold for what
    // comes after the files too.
    g_config[CERT_CFG_DOMESTIC_ENCRYPTION] = "1";
    const std::string verdict = cert::CertInspectDiagSummary();
    EXPECT_LE(verdict.size(), cert::kInspectSummaryMax);
    EXPECT_EQ(verdict.back(), ';') << "cut at a finding's end: " << verdict;
    const std::string one = "ca cert a-long-file-name-for-a-faulty-ca-number-100.pem: pubkey length invalid sign "
                            "algorithm invalid;";
    // What is left must be too small for another finding of this length; otherwise the summary
    // stopped too early.
    EXPECT_GT(verdict.size() + one.size(), cert::kInspectSummaryMax) << "as many findings as fit";
}

TEST_F(CertInspectDiag, ListItemShowsStoredCasAndBusinessCrls)
{
    certsrv::TestCa x = certsrv::MakeCaOf("Listed CA", 1, true);
    ASSERT_EQ(Ca()->ImportCert({1u, 2u}, certsrv::TextImport(certsrv::PemOf(x))), 0u);
    certsrv::CrlSpec crl;
    crl.revoked = {5};
    ASSERT_EQ(Crl()->ImportCrl({2u, 2u}, certsrv::MakeCrlText(x.cert.get(), x.key.get(), crl), ""), 0u);

    InspectItemResult r{};
    // The item writes its document to a file and returns only the path in the detail, which is
    // then loaded from there.
    cert::CertInspectList(nullptr, 0u, &r);
    ASSERT_STREQ(r.result, "success") << r.detail;
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(r.detail), tinyxml2::XML_SUCCESS);
    std::vector<std::pair<std::string, std::string>> seen;  // issuer, status
    size_t crls = 0;
    for (const tinyxml2::XMLElement *e = doc.RootElement()->FirstChildElement("cert"); e != nullptr;
         e = e->NextSiblingElement("cert")) {
        // GetText() returns null for an element without text, so the values are checked before
        // they become strings.
        const char *issuer = e->FirstChildElement("Issuer")->GetText();
        const char *status = e->FirstChildElement("CertificateStatus")->GetText();
        seen.emplace_back(issuer != nullptr ? issuer : "", status != nullptr ? status : "");
        const tinyxml2::XMLElement *sn = e->FirstChildElement("SerialNumber");
        // Counts the entries without a serial number. With one CA and one CRL in the stores this
        // must be exactly one.
        crls += sn->GetText() == nullptr ? 1u : 0u;
    }
    ASSERT_EQ(seen.size(), 2u) << "the CA, then its list";
    EXPECT_NE(seen[0].first.find("Listed CA"), std::string::npos);
    EXPECT_EQ(seen[0].second, "1");
    EXPECT_NE(seen[1].first.find("Listed CA"), std::string::npos);
    EXPECT_EQ(crls, 1u) << "a CRL has no serial number";
}

TEST_F(CertInspectDiag, FileItemsFailWhenNothingIsStored)
{
    // Without file storage no result file can be written; the items must not hand out its path
    // as a result.
    cert::CertXml::Instance().SetEnableStorage(false);
    // A file left by an earlier run has to go first, or its presence would look like a result of
    // this one.
    const std::string path = cert::CertStoreDir() + "/certoverdueinspectresult.xml";
    (void)unlink(path.c_str());
    InspectItemResult r{};
    cert::CertInspectValidity(nullptr, 0u, &r);
    // Switched on again before the checks, so that the tests after this one have their storage
    // whatever the checks say.
    cert::CertXml::Instance().SetEnableStorage(true);
    EXPECT_STREQ(r.result, "fail");
    // The path is still given as the detail, but with "fail" beside it and no file behind it.
    EXPECT_EQ(std::string(r.detail), path);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

InspectItemResult RunThroughService(const char *name)
{
    // The request names the item in the service's request text.
    char param[128];
    std::snprintf(param, sizeof(param), "{\"name\":\"%s\",\"cmd\":\"\"}", name);
    InspectItemInfo item;
    std::memset(&item, 0, sizeof(item));
    std::snprintf(item.itemName, sizeof(item.itemName), "%s", name);
    // The length includes the terminating zero of the text.
    item.paramLen = static_cast<uint32_t>(std::strlen(param) + 1u);
    item.param = param;
    InspectItemResult result;
    std::memset(&result, 0, sizeof(result));
    // A request that does not get through is turned into a result of its own. It equals neither
    // "success" nor "fail", so callers can compare or retry without looking at a return code.
    if (VyraOmInspectSyncRequest(&item, &result) != 0) {
        std::snprintf(result.result, sizeof(result.result), "%s", "request failed");
    }
    return result;
}

// The four items registered by the service's own call and run by the real inspection service.
TEST_F(CertInspectDiag, ItemsRunThroughTheInspectionService)
{
    // The service loop is started once per process and runs detached until the process ends. The
    // static pointer keeps a repeated run of this test from starting a second one.
    static std::thread *service = nullptr;
    // Counted before the start, so that the wait below is for a message of this service and is not
    // satisfied by an older one.
    const size_t before = certsrv::Sysctrl().Messages(OS_MSG_SERVICE_CREATED).size();
    if (service == nullptr) {
        service = new std::thread([] { (void)VyraInspectTaskMain(nullptr); });
        service->detach();
        ASSERT_TRUE(keymtest::WaitFor(
            [&] { return certsrv::Sysctrl().Messages(OS_MSG_SERVICE_CREATED).size() > before; }, 30000));
    }
    certsrv::ClearServerLog();
    cert::CertRegInspect();
    ASSERT_TRUE(certsrv::ServerLogged("[CertRegInspect] Reg Inspect success!"));
    // Registration travels asynchronously: wait until the service runs an item.
    InspectItemResult r;
    ASSERT_TRUE(keymtest::WaitFor(
        [&] {
            // Stored outside the lambda, so that the answer of the last, successful try is at hand
            // for the checks on its path further down.
            r = RunThroughService("cert_inspect_preset_status");
            return std::strcmp(r.result, "success") == 0;
        },
        30000))
        << r.result << " " << r.detail;
    // The service waits 100 ms for a final answer of each of the four items.
    for (const char *item : {"cert_inspect_preset_status", "cert_inspect_validity", "cert_inspect_list",
                             CERT_INSPECT_DIAG_ITEM}) {
        EXPECT_TRUE(keymtest::WaitFor([&] { return inspect::ResultMgr::Instance().TimeoutOf(item) == 100u; }, 30000))
            << item;
    }
    const std::string store = cert::CertStoreDir();
    EXPECT_EQ(std::string(r.detail), store + "/certpresetinspectresult.xml");
    // A search from position 0 for a match at 0 is a test for the beginning of the text. The
    // root's tag is left open in it, so both an empty and a filled document match.
    EXPECT_EQ(Slurp(r.detail).rfind("<?xml version='1.0' encoding='UTF-8'?>\n<InspectResult", 0), 0u);

    struct Row {
        const char *item;
        const char *file;
        const char *root;
    } rows[] = {
        {"cert_inspect_validity", "certoverdueinspectresult.xml", "<InspectResult"},
        {"cert_inspect_list", "certlistinspectresult.xml", "<CertList"},
    };
    for (const Row &row : rows) {
        r = RunThroughService(row.item);
        EXPECT_STREQ(r.result, "success") << row.item;
        EXPECT_EQ(std::string(r.detail), store + "/" + row.file);
        // The XML declaration has 38 characters and a line feed follows, so the root must begin at
        // position 39.
        EXPECT_EQ(Slurp(r.detail).find(row.root), 39u) << row.item;
    }
    // Every result file is the service user's alone.
    for (const char *file : {CERT_INSPECT_PRESET_FILE, CERT_INSPECT_VALIDITY_FILE, CERT_INSPECT_LIST_FILE}) {
        struct stat st {};
        ASSERT_EQ(stat((store + "/" + file).c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777u, 0600u) << file;
    }

    // The diagnosis with nothing imported since start.
    r = RunThroughService(CERT_INSPECT_DIAG_ITEM);
    EXPECT_STREQ(r.itemName, CERT_INSPECT_DIAG_ITEM);
    EXPECT_STREQ(r.result, "fail");
    // Only the beginning is checked, as the findings after it depend on the service certificates
    // stored at this moment.
    EXPECT_EQ(std::string(r.detail).rfind("ca cert error;", 0), 0u) << r.detail;
    EXPECT_TRUE(certsrv::ServerLogged("Inspect Certificate result = fail, data = " + std::string(r.detail) + " ."));

    // A clean CA imported by path and the SIP/BFCP certificate stored: the verdict is normal, and
    // the item's own report reached the service too.
    cert::CertManagerSrv::GetInstance()->ClearForTest();
    const std::string clean = dir_ + "/clean";
    ASSERT_EQ(mkdir(clean.c_str(), 0700), 0);
    auto rsa = vyra::test::MakeRsaKey(2048);
    certsrv::WriteText(clean + "/root.pem", CaPem("E2e Root", rsa.get(), -3600, 400));
    ImportedFrom(clean);
    const certsrv::TestCa srvCa = certsrv::MakeTestCa("rsa", "E2e Srv CA");
    ASSERT_EQ(certsrv::ClientImport(certsrv::MakeTestLeaf("rsa", srvCa, "e2e sip", 0x41), {cert::kSrvTypeSip}), 0u);
    g_config[CERT_CFG_DOMESTIC_ENCRYPTION] = "0";
    // The log already holds the failed verdict and the messages of the earlier items. Cleared
    // here, it shows the success line, and the absence of a send error, for this request alone.
    certsrv::ClearServerLog();
    r = RunThroughService(CERT_INSPECT_DIAG_ITEM);
    EXPECT_STREQ(r.result, "success");
    EXPECT_STREQ(r.detail, "normal");
    EXPECT_TRUE(certsrv::ServerLogged("Inspect Certificate result = success, data = normal ."));
    EXPECT_FALSE(certsrv::ServerLogged("VyraOmInspectSendResult failed!"));
    cert::CertManagerSrv::GetInstance()->ClearForTest();
}

}  // namespace
