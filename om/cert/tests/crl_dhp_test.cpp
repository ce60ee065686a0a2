// The CRL store and the DH parameters over a real index and real files, with CRLs and parameters
// made at test time: the import rules as a table (PEM and DER signed by the third certificate of
// a stored CA bundle, expired, garbage, unknown signer, the same list twice, a newer list), the
// limit, folders, the platform table, the list entry as bytes, the worst overdue state,
// revocation judged only by the certificate's own issuer; then the same stores through the
// landed client on the real bus, with `openssl verify -crl_check` and an HTTPS send of the
// landed transfer library to nginx as the independent judges.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ca_crl_support.h"
#include "cert_cli_run.h"
#include "cert_crl_file.h"
#include "cert_dhp.h"
#include "cert_paths.h"
#include "cert_util.h"
#include "http_test_servers.h"
#include "vyra_httptrans.h"

namespace crl_dhp_test {
namespace {

using certsrv::CrlSpec;
using certsrv::MakeCaOf;
using certsrv::MakeCrlText;
using certsrv::PemOf;
using certsrv::TestCa;
using certsrv::TextImport;
using cert::CrlListEntry;

// Tests that call the CA store, the CRL store and the DH functions directly in this process. Those
// that go through the client and the bus use CrlClient, over the same base fixture.
class CrlStore : public certsrv::StoreTest {};

// The steps build on one another: the table leaves two lists stored, the newer list then replaces
// one of them, and the restart at the end must find the replaced state.
TEST_F(CrlStore, ImportRules)
{
    // One stored CA record carrying a bundle of three; the lists are signed by the third.
    TestCa a = MakeCaOf("Bundle A", 1, true);
    TestCa b = MakeCaOf("Bundle B", 2, true);
    TestCa c = MakeCaOf("Bundle C", 3, true);
    // The three certificates go in as one import, so a list signed by the third verifies only if
    // the search looks past the first certificate of a record.
    ASSERT_EQ(Ca()->ImportCert({1u, 2u}, TextImport(PemOf(a) + PemOf(b) + PemOf(c))), 0u);
    // Not imported, so a list it signs is well formed but has no stored CA to verify it.
    TestCa stranger = MakeCaOf("Stranger", 4, true);

    CrlSpec pem;
    const std::string crlC = MakeCrlText(c.cert.get(), c.key.get(), pem);
    CrlSpec der;
    der.der = true;
    const std::string crlCDer = MakeCrlText(c.cert.get(), c.key.get(), der);
    CrlSpec expired;
    // Offsets are seconds from now: issued a day ago and expired one second ago, so the expiry
    // rule alone is at stake.
    expired.lastOffset = -86400;
    expired.nextOffset = -1;
    CrlSpec newer;
    // Other times than those of crlC, which has CrlSpec's defaults. The 300 days also mark this
    // list, so that it can be recognised after the reload at the end.
    newer.lastOffset = -60;
    newer.nextOffset = 300L * 86400;
    struct Row {
        const char *what;
        std::string text;
        uint32_t result;
        const char *log;
    };
    // The rows run in order over one store. The first stores Bundle C, and the second and fourth
    // find it there. The third carries Bundle B's name but is signed with C's key, and is stored
    // as a second issuer. The last three are refused, which leaves two lists.
    const std::vector<Row> rows = {
        {"PEM signed by the third of the bundle", crlC, 0u, "verify crl : matched"},
        {"the same list again", crlC, 0u, "import platform 0 exist crl Bundle C"},
        {"DER of another issuer name", MakeCrlText(b.cert.get(), c.key.get(), der), 0u, "parse crl with der"},
        {"DER of the same times", crlCDer, 0u, "exist crl Bundle C"},
        {"expired a second ago", MakeCrlText(c.cert.get(), c.key.get(), expired), cert::kCertErrOverdue,
         "crl expired"},
        {"garbage", "-----BEGIN X509 CRL-----\nAAAA\n-----END X509 CRL-----\n", cert::kCertErrParse,
         "get crl info error"},
        {"an unknown signer", MakeCrlText(stranger.cert.get(), stranger.key.get(), pem), cert::kCertErrCrlVerify,
         "verify crl with ca error"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Cleared for each row, so that a message of an earlier row cannot satisfy this one's
        // check.
        certsrv::ClearServerLog();
        EXPECT_EQ(Crl()->ImportCrl({2u, 2u}, row.text, ""), row.result);
        // Result 0 covers both a stored list and one already held; the log text tells the two
        // apart.
        EXPECT_TRUE(certsrv::ServerLogged(row.log));
    }
    auto events = EventsSettled(CERT_EVENT_CRL_CHANGED);
    // Four rows return 0 but two of them found the list already there, and neither these nor the
    // refused rows raise an event.
    ASSERT_EQ(events.size(), 2u) << "only the two new lists are announced";
    EXPECT_EQ(WordOf(events[0]), 2u);

    // A newer list of the issuer replaces file and node.
    std::string oldFile;
    {
        // The count goes in as the room in the array and comes back as the number filled. Bundle B
        // sorts first, so Bundle C is entry 1.
        CrlListEntry e[2] = {};
        uint32_t n = 2;
        ASSERT_EQ(Crl()->GetCrlList({2u, 2u}, &n, e), 0u);
        ASSERT_EQ(n, 2u);
        // Bounded by the field's size, so a name that fills the field without a terminator is not
        // read past its end.
        oldFile.assign(e[1].fileName, strnlen(e[1].fileName, sizeof(e[1].fileName)));
        ASSERT_EQ(std::string(e[1].issuer, 8), "Bundle C");
    }
    ASSERT_TRUE(cert::CertFileExists(oldFile));
    const std::string crlNewer = MakeCrlText(c.cert.get(), c.key.get(), newer);
    ASSERT_EQ(Crl()->ImportCrl({2u, 2u}, crlNewer, ""), 0u);
    // (The new name may reuse the old one within the same second: the content tells.)
    std::vector<std::string> files;
    // Bundle B's list and the new one of Bundle C; three would mean that the replaced file was
    // left behind. Bundle B's list came in as DER and is found under .pem too.
    ASSERT_EQ(cert::CertListFilesByExt(cert::GetCrlDir(), ".pem", &files), 0u);
    EXPECT_EQ(files.size(), 2u) << "the older list's file is gone";
    cert::CrlInfoMap loaded;
    // Loads the nodes from the index instead of asking the store's map, so this checks what a
    // restart would find.
    ASSERT_EQ(cert::CertXml::Instance().LoadCrlList(loaded, 0u), 0u);
    ASSERT_EQ(loaded.count("Bundle C"), 1u);
    EXPECT_EQ(certsrv::ReadText(loaded["Bundle C"]->fileName), crlNewer) << "the node names the new file";
    std::string exported;
    ASSERT_EQ(Crl()->ExportCrl({2u, 2u}, "Bundle C", &exported), 0u);
    EXPECT_EQ(exported, crlNewer);
    EXPECT_EQ(Crl()->GetCrlSize({2u, 0u}, "Bundle C"), crlNewer.size());
    EXPECT_EQ(Crl()->GetCrlSize({2u, 1u}, "Bundle C"), 0u) << "platform 1 reads the manager map";
    struct stat st {};
    ASSERT_EQ(stat(loaded["Bundle C"]->fileName.c_str(), &st), 0);
    // The mask drops the file type bits. Lists are readable by other users, while the DH
    // parameters further down are kept at 0600.
    EXPECT_EQ(st.st_mode & 0777u, 0644u);

    // Start-up reads the stored lists back with their times.
    Crl()->ClearForTest();
    // ClearForTest has emptied the maps, so the counts and times below can come only from what was
    // stored on disk.
    ASSERT_EQ(Crl()->Init(), 0u);
    EXPECT_EQ(Crl()->GetPlatformCrlNum(0u), 2u);
    CrlListEntry e[2] = {};
    uint32_t n = 2;
    ASSERT_EQ(Crl()->GetCrlList({2u, 2u}, &n, e), 0u);
    // The newer list was made with 300 days, and the day of slack absorbs the running time of the
    // test. It also shows that the replacing list is the one read back.
    EXPECT_GT(e[1].nextUpdate, static_cast<int64_t>(std::time(nullptr)) + 299L * 86400);
}

TEST_F(CrlStore, LimitPlatformsListAndWorstState)
{
    TestCa ca = MakeCaOf("Limit Signer", 1, true);
    // Platform 0 in an import means both maps, as the list import with platform 0 below shows by
    // its count for platform 1.
    ASSERT_EQ(Ca()->ImportCert({1u, 0u}, TextImport(PemOf(ca))), 0u);
    // The signature is what ties a list to its CA: one key signs lists of 31 issuer names.
    for (int i = 0; i < 30; ++i) {
        CrlSpec s;
        // Overrides the issuer name while the CA's key still signs, so each list counts as another
        // issuer. Starting at 100 keeps the names equally long, and "Issuer 107" sorts in the
        // middle.
        s.issuerCn = "Issuer " + std::to_string(100 + i);
        // Ten days is inside the 90-day warning threshold and 200 is outside it, so one list of
        // the thirty is due soon.
        s.nextOffset = i == 7 ? 10L * 86400 : 200L * 86400;
        ASSERT_EQ(Crl()->ImportCrl({2u, 2u}, MakeCrlText(ca.cert.get(), ca.key.get(), s), ""), 0u) << i;
    }
    CrlSpec extra;
    extra.issuerCn = "Issuer extra";
    const std::string extraText = MakeCrlText(ca.cert.get(), ca.key.get(), extra);
    // Thirty lists are stored, so this is the thirty-first and hits the limit.
    EXPECT_EQ(Crl()->ImportCrl({2u, 2u}, extraText, ""), cert::kCertErrCountMax);
    // The business map is full but the manager map has room. The call reports the error of the one
    // although the other took the list, which the next line counts.
    EXPECT_EQ(Crl()->ImportCrl({2u, 0u}, extraText, ""), cert::kCertErrCountMax) << "the OR of both platforms";
    EXPECT_EQ(Crl()->GetPlatformCrlNum(1u), 1u);
    // An import refuses an unknown platform, whereas the queries below treat 7 like the manager's
    // 1.
    EXPECT_EQ(Crl()->ImportCrl({2u, 5u}, extraText, ""), 1u);

    // The platform table of count, list, size and export: 0 and 2 business, 1 and others manager.
    struct Row {
        uint32_t platform;
        uint32_t count;
    };
    for (const Row &row : {Row{0u, 30u}, Row{2u, 30u}, Row{1u, 1u}, Row{7u, 1u}}) {
        EXPECT_EQ(Crl()->GetCrlNum({2u, row.platform}), row.count) << row.platform;
    }
    // The one expiring within the threshold makes the platform's state, wherever it sorts.
    EXPECT_EQ(Crl()->CheckCrlOverdue(0u, false), cert::kWillOverdue);
    EXPECT_EQ(Crl()->CheckCrlOverdue(1u, false), cert::kOverdueNormal);
    ASSERT_EQ(Crl()->SetCrlAlarmFlag(0u, "Issuer 107", false), 0u);
    // With 107 left out, the 29 remaining lists have 200 days and the state is normal again.
    EXPECT_EQ(Crl()->CheckCrlOverdue(0u, false), cert::kOverdueNormal) << "alarm off: not checked";
    // The numbers differ from those of an import: here 0 is the business map and 2 is both, while
    // an import takes 0 as both and 2 as business.
    EXPECT_EQ(Crl()->SetCrlAlarmFlag(2u, "Issuer 107", false), 1u) << "both maps: the manager has none";
    EXPECT_EQ(Crl()->SetCrlAlarmFlag(9u, "Issuer 107", false), 1u);

    // Deleting with platform 2 leaves the manager's copy.
    ASSERT_EQ(Crl()->DeleteCrl({2u, 2u}, "Issuer extra"), 0u);
    EXPECT_EQ(Crl()->GetPlatformCrlNum(1u), 1u);
    ASSERT_EQ(Crl()->DeleteCrl({2u, 0u}, "Issuer extra"), 0u);
    EXPECT_EQ(Crl()->GetPlatformCrlNum(1u), 0u);
    // Deleting with an unknown platform returns 0 yet removes nothing: the count below is still
    // 30.
    EXPECT_EQ(Crl()->DeleteCrl({2u, 9u}, "Issuer 100"), 0u);
    EXPECT_EQ(Crl()->GetPlatformCrlNum(0u), 30u);

    // Two asked of 30 stored.
    std::vector<CrlListEntry> entries(3);
    std::memset(entries.data(), 0, entries.size() * sizeof(CrlListEntry));
    uint32_t n = 2;
    ASSERT_EQ(Crl()->GetCrlList({2u, 2u}, &n, entries.data()), 0u);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(entries[2].issuer[0], '\0');
    n = 0;
    // A count of zero is refused, not answered with an empty list.
    EXPECT_EQ(Crl()->GetCrlList({2u, 2u}, &n, entries.data()), 1u);
}

TEST_F(CrlStore, ListEntryBytesUnderTwoTimeZones)
{
    TestCa ca = MakeCaOf("Entry Signer", 1, true);
    ASSERT_EQ(Ca()->ImportCert({1u, 2u}, TextImport(PemOf(ca))), 0u);
    CrlSpec s;
    s.lastOffset = -7200;
    s.nextOffset = 12L * 86400;
    const std::string text = MakeCrlText(ca.cert.get(), ca.key.get(), s);
    ASSERT_EQ(Crl()->ImportCrl({2u, 2u}, text, ""), 0u);
    cert::CrlFile crl;
    // The expected times are parsed from the list itself, because they were set relative to the
    // moment it was made.
    ASSERT_EQ(crl.Parse(text), 0u);
    struct tm last {};
    struct tm next {};
    ASSERT_EQ(crl.GetLastUpdate(&last), 0u);
    ASSERT_EQ(crl.GetNextUpdate(&next), 0u);
    // timegm reads the fields as UTC whatever TZ says, so the expected seconds do not depend on
    // the zone of the machine.
    const int64_t lastSec = timegm(&last);
    const int64_t nextSec = timegm(&next);

    const char *oldTz = getenv("TZ");
    // Copied now, because the setenv calls below may invalidate the pointer that getenv returned.
    const std::string savedTz = oldTz != nullptr ? oldTz : "";
    std::vector<std::vector<uint8_t>> replies;
    // One zone east and one west of UTC. A conversion through local time would shift the two
    // replies by different amounts and make them unequal.
    for (const char *tz : {"Asia/Shanghai", "America/New_York"}) {
        setenv("TZ", tz, 1);
        tzset();
        // Filled as raw bytes so that offsets and gaps can be checked, not just named fields.
        std::vector<uint8_t> buf(CERT_CRL_ENTRY_LEN, 0u);
        uint32_t n = 1;
        ASSERT_EQ(Crl()->GetCrlList({2u, 2u}, &n, reinterpret_cast<CrlListEntry *>(buf.data())), 0u);
        replies.push_back(buf);
    }
    // Puts the zone back for the tests that follow, or removes the variable when there was none.
    if (oldTz != nullptr) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_EQ(replies[0], replies[1]);
    const uint8_t *e = replies[0].data();
    // The file name has the first 512 bytes, and the issuer follows at 512.
    std::string fileName(reinterpret_cast<const char *>(e), strnlen(reinterpret_cast<const char *>(e), 512));
    EXPECT_EQ(fileName.rfind(cert::GetCrlDir() + "crl_", 0), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(e + 512)), "Entry Signer");
    uint16_t overdue = 0;
    // The two-byte state lies at 640, and the eight-byte times at 648 and 656. memcpy reads them
    // without relying on alignment.
    std::memcpy(&overdue, e + 640, 2);
    EXPECT_EQ(overdue, cert::kWillOverdue) << "12 days left, threshold 90";
    int64_t t = 0;
    std::memcpy(&t, e + 648, 8);
    EXPECT_EQ(t, lastSec);
    std::memcpy(&t, e + 656, 8);
    EXPECT_EQ(t, nextSec);
    EXPECT_EQ(e[664], 1u);
    // 642 to 647 fill the gap between the state and the first time; 665, 666 and 671 are sampled
    // from the bytes after the one at 664. They must be zero so that no stray memory goes out in a
    // reply.
    for (size_t i : {642u, 643u, 644u, 645u, 646u, 647u, 665u, 666u, 671u}) {
        EXPECT_EQ(e[i], 0u) << i;
    }
}

TEST_F(CrlStore, FoldersAndTheStorageOffRule)
{
    TestCa ca = MakeCaOf("Folder Signer", 1, true);
    ASSERT_EQ(Ca()->ImportCert({1u, 2u}, TextImport(PemOf(ca))), 0u);
    const std::string dir = certsrv::FreshDir("crl_dir");
    // The spec is reused for all the files of this test, so each change below stays in force until
    // it is set again, as the expired offset of B shows.
    CrlSpec s;
    s.issuerCn = "Folder A";
    certsrv::WriteText(dir + "/a.pem", MakeCrlText(ca.cert.get(), ca.key.get(), s));
    s.issuerCn = "Folder B";
    s.nextOffset = -1;
    certsrv::WriteText(dir + "/b.pem", MakeCrlText(ca.cert.get(), ca.key.get(), s));
    s.issuerCn = "Folder C";
    s.nextOffset = 200L * 86400;
    s.der = true;
    certsrv::WriteText(dir + "/c.crl", MakeCrlText(ca.cert.get(), ca.key.get(), s));
    // The files are taken by name: a.pem is stored, b.pem fails as expired, and c.crl is not
    // reached. That makes the count 1.
    EXPECT_EQ(Crl()->ImportCrlByPath({2u, 2u}, dir), cert::kCertErrOverdue) << "the walk stops at the expired one";
    EXPECT_EQ(Crl()->GetPlatformCrlNum(0u), 1u);
    ASSERT_EQ(unlink((dir + "/b.pem").c_str()), 0);
    // A link to a missing file makes b.pem unreadable. The walk passes over it and reaches c.crl,
    // which brings the count to 2, with a.pem already stored.
    ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/b.pem").c_str()), 0);
    EXPECT_EQ(Crl()->ImportCrlByPath({2u, 2u}, dir), 0u) << "an unreadable file is skipped";
    EXPECT_EQ(Crl()->GetPlatformCrlNum(0u), 2u);
    // A link, to a good list outside, is not followed: named itself it is refused, in a folder
    // it is skipped.
    const std::string outside = certsrv::FreshDir("crl_outside");
    s.issuerCn = "Folder Outside";
    s.der = false;
    certsrv::WriteText(outside + "/o.pem", MakeCrlText(ca.cert.get(), ca.key.get(), s));
    ASSERT_EQ(symlink((outside + "/o.pem").c_str(), (dir + "/d.pem").c_str()), 0);
    // The same link gives an error when named itself and is passed over in the folder walk below.
    EXPECT_NE(Crl()->ImportCrlByPath({2u, 2u}, dir + "/d.pem"), 0u);
    EXPECT_TRUE(certsrv::ServerLogged("import crl fail: d.pem is a link"));
    EXPECT_EQ(Crl()->ImportCrlByPath({2u, 2u}, dir), 0u);
    EXPECT_EQ(Crl()->GetPlatformCrlNum(0u), 2u) << "the linked list was not taken";
    ASSERT_EQ(unlink((dir + "/d.pem").c_str()), 0);
    s.der = true;
    // The result is the same before and after the file exists: the .txt ending is refused either
    // way.
    EXPECT_EQ(Crl()->ImportCrlByPath({2u, 2u}, dir + "/a.txt"), cert::kCertErrNoCert);
    certsrv::WriteText(dir + "/a.txt", "x");
    EXPECT_EQ(Crl()->ImportCrlByPath({2u, 2u}, dir + "/a.txt"), cert::kCertErrNoCert);
    EXPECT_TRUE(certsrv::ServerLogged("fileName is not end with .pem"));

    // Storage off: the first folder stays the only one until every list is deleted.
    Crl()->ClearForTest();
    cert::CertXml::Instance().SetEnableStorage(false);
    const std::string other = certsrv::FreshDir("crl_other");
    s.issuerCn = "Other";
    s.der = false;
    certsrv::WriteText(other + "/o.pem", MakeCrlText(ca.cert.get(), ca.key.get(), s));
    // Naming a file fixes its folder, so the next import from another folder is refused.
    ASSERT_EQ(Crl()->ImportCrlByPath({2u, 2u}, dir + "/a.pem"), 0u);
    EXPECT_EQ(Crl()->ImportCrlByPath({2u, 2u}, other + "/o.pem"), cert::kCertErrFile);
    CertFilePathInfo paths{};
    ASSERT_EQ(Crl()->GetCrlPath({2u, 2u}, &paths), 0u);
    // The store reports the resolved path, so the test resolves its own before comparing. realpath
    // allocates the result, hence the free.
    char *real = realpath(dir.c_str(), nullptr);
    EXPECT_STREQ(paths.certFileName, real);
    std::free(real);
    // This was the one list stored, so deleting it releases the folder and the last import below
    // can use the other one.
    ASSERT_EQ(Crl()->DeleteCrl({2u, 2u}, "Folder A"), 0u);
    EXPECT_TRUE(cert::CertFileExists(dir + "/a.pem")) << "a caller's file stays";
    EXPECT_EQ(Crl()->GetCrlPath({2u, 2u}, &paths), cert::kCertErrNoCert);
    EXPECT_EQ(Crl()->ImportCrlByPath({2u, 2u}, other + "/o.pem"), 0u);
}

TEST_F(CrlStore, RevocationOnlyByTheIssuersOwnList)
{
    const std::string dir = certsrv::FreshDir("crl_revoke");
    TestCa x = MakeCaOf("Revoking CA", 1, true);
    TestCa y = MakeCaOf("Other CA", 2, true);
    // Both leaves have serial 5 on purpose, so a lookup by serial without regard to the issuer
    // would confuse them.
    certsrv::TestLeaf leafX = certsrv::MakeTestLeaf("ec", x, "leaf x", 5);
    certsrv::TestLeaf leafY = certsrv::MakeTestLeaf("ec", y, "leaf y", 5);
    certsrv::WriteText(dir + "/x.pem", vyra::test::CertPem(leafX.cert.get()));
    certsrv::WriteText(dir + "/y.pem", vyra::test::CertPem(leafY.cert.get()));
    CertVerifyResult r{};
    // 7 is neither of the two results, so a field that the check left alone can be told from one
    // it wrote.
    r.crlVerifyValid = 7u;
    ASSERT_EQ(Crl()->CheckCertRevoked(dir + "/x.pem", &r), 0u);
    EXPECT_EQ(r.crlVerifyValid, 7u) << "no list stored: unchanged";

    ASSERT_EQ(Ca()->ImportCert({1u, 2u}, TextImport(PemOf(x))), 0u);
    // X and its list go to platform 2, Y and its list to platform 1.
    ASSERT_EQ(Ca()->ImportCert({1u, 1u}, TextImport(PemOf(y))), 0u);
    CrlSpec s;
    s.revoked = {5, 9};
    ASSERT_EQ(Crl()->ImportCrl({2u, 2u}, MakeCrlText(x.cert.get(), x.key.get(), s), ""), 0u);
    s.revoked = {6};
    ASSERT_EQ(Crl()->ImportCrl({2u, 1u}, MakeCrlText(y.cert.get(), y.key.get(), s), ""), 0u);
    struct Row {
        const char *file;
        uint8_t valid;
    };
    // X's list revokes 5 and 9, Y's revokes 6. Leaf x is therefore revoked, while leaf y, also
    // serial 5, appears only in the list of the wrong CA and stays valid.
    for (const Row &row : {Row{"/x.pem", 0u}, Row{"/y.pem", 1u}}) {
        SCOPED_TRACE(row.file);
        CertVerifyResult v{};
        // Starts as valid, so the 0 expected for leaf x must have been written by the check.
        v.crlVerifyValid = 1u;
        ASSERT_EQ(Crl()->CheckCertRevoked(dir + row.file, &v), 0u);
        EXPECT_EQ(v.crlVerifyValid, row.valid) << "a leaf is checked; only its issuer's list counts";
    }
    CertVerifyResult v{};
    EXPECT_EQ(Crl()->CheckCertRevoked(dir + "/none.pem", &v), cert::kCertErrParse);

    // A list naming the serial under another issuer's name but signed by X does not speak for Y.
    CrlSpec forged;
    forged.issuerCn = "Other CA";
    // The serial of leaf y, under Y's name but signed with X's key: name and serial match, and
    // only the signature can rule the list out.
    forged.revoked = {5};
    const std::string forgedPath = dir + "/forged.crl";
    certsrv::WriteText(forgedPath, MakeCrlText(x.cert.get(), x.key.get(), forged));
    // With Y's certificate as the CA, the signature made by X's key does not verify.
    EXPECT_EQ(cert::IsCertRevoked(vyra::test::CertPem(leafY.cert.get()), {forgedPath}, {PemOf(y)}), 0u);
    // With X as the CA the signature does verify, but X did not issue the leaf. The missing first
    // file does not turn the answer into an error.
    EXPECT_EQ(cert::IsCertRevoked(vyra::test::CertPem(leafY.cert.get()), {dir + "/gone", forgedPath}, {PemOf(x)}),
              0u) << "the name matches, but Y's key did not sign it";
}

// DH parameters made here: a named group, a small one and a forged composite "prime".
std::string ParamsPem(EVP_PKEY *pkey)
{
    // BioText frees the BIO after copying the text, so it is not freed here.
    BIO *bio = BIO_new(BIO_s_mem());
    EXPECT_EQ(PEM_write_bio_Parameters(bio, pkey), 1);
    return certsrv::BioText(bio);
}

// Names a group that OpenSSL knows and lets it generate the parameters from that name. This avoids
// the slow search for a fresh prime. The caller gets the PEM text, and the key and context are
// freed here.
std::string GroupParams(const char *group)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
    EVP_PKEY *pkey = nullptr;
    EXPECT_EQ(EVP_PKEY_paramgen_init(ctx), 1);
    // A length of 0 makes OpenSSL measure the string. The cast is needed because the call takes a
    // non-const pointer.
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char *>(group), 0),
                           OSSL_PARAM_construct_end()};
    EXPECT_EQ(EVP_PKEY_CTX_set_params(ctx, params), 1);
    EXPECT_EQ(EVP_PKEY_paramgen(ctx, &pkey), 1);
    std::string pem = ParamsPem(pkey);
    EVP_PKEY_free(pkey);
    EVP_PKEY_CTX_free(ctx);
    return pem;
}

// Makes parameters that look right in size and form but whose modulus is not prime. It takes the
// prime out of a good group, steps it to a composite and builds a new key object from the raw
// numbers.
std::string CompositeParams(const std::string &groupPem)
{
    BIO *bio = BIO_new_mem_buf(groupPem.data(), static_cast<int>(groupPem.size()));
    EVP_PKEY *group = PEM_read_bio_Parameters(bio, nullptr);
    BIO_free(bio);
    BIGNUM *p = nullptr;
    // With p null on entry OpenSSL allocates the number, so it outlives the group freed next and
    // is freed at the end.
    EXPECT_EQ(EVP_PKEY_get_bn_param(group, OSSL_PKEY_PARAM_FFC_P, &p), 1);
    EVP_PKEY_free(group);
    BN_CTX *bn = BN_CTX_new();
    // The starting value is prime, so it is stepped before the first test. Adding 2 keeps it odd,
    // so a mere check for evenness would not find it out. The loop ends at the first number that
    // is not prime.
    do {
        BN_add_word(p, 2);
    } while (BN_check_prime(p, bn, nullptr) != 0);
    BN_CTX_free(bn);
    BIGNUM *g = BN_new();
    BN_set_word(g, 2);
    OSSL_PARAM_BLD *bld = OSSL_PARAM_BLD_new();
    // The builder keeps a reference to the large numbers until OSSL_PARAM_BLD_to_param, so p and g
    // must live at least until then.
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_FFC_P, p);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_FFC_G, g);
    OSSL_PARAM *params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
    EVP_PKEY *pkey = nullptr;
    EXPECT_EQ(EVP_PKEY_fromdata_init(ctx), 1);
    // Builds the object from the given numbers without testing the modulus for primality, so the
    // composite gets through to the PEM text.
    EXPECT_EQ(EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEY_PARAMETERS, params), 1);
    // Still 2048 bits, so the length rule does not refuse it first and the import has to test the
    // prime itself.
    EXPECT_EQ(EVP_PKEY_get_bits(pkey), 2048);
    std::string pem = ParamsPem(pkey);
    EVP_PKEY_free(pkey);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(g);
    BN_free(p);
    return pem;
}

TEST_F(CrlStore, DhParameters)
{
    const std::string path = cert::GetImportDhpPath();
    (void)unlink(path.c_str());
    const std::string ffdhe = GroupParams("ffdhe2048");
    const std::string small = GroupParams("dh_1024_160");
    const std::string forged = CompositeParams(ffdhe);

    ASSERT_EQ(cert::ImportDhp(ffdhe), 0u);
    EXPECT_EQ(certsrv::ReadText(path), ffdhe) << "stored byte for byte";
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777u, 0600u);
    EXPECT_EQ(cert::GetDhpSize(), ffdhe.size());
    certsrv::ClearServerLog();
    // A repeated import succeeds without a change; the event count further down confirms that it
    // announces nothing.
    EXPECT_EQ(cert::ImportDhp(ffdhe), 0u);
    EXPECT_TRUE(certsrv::ServerLogged("already import same dhp file"));

    struct Row {
        const char *what;
        std::string text;
        const char *log;
    };
    const std::vector<Row> rows = {
        {"1024 bits", small, "dh len 1024 less than 2048"},
        {"a composite prime", forged, "check dhp fail"},
        {"not parameters", "-----BEGIN DH PARAMETERS-----\nAAAA\n-----END DH PARAMETERS-----\n",
         "get dhp from file fail"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        certsrv::ClearServerLog();
        EXPECT_EQ(cert::ImportDhp(row.text), 1u);
        EXPECT_TRUE(certsrv::ServerLogged(row.log));
        // Each refusal ends in this line too, after the cause named in the row.
        EXPECT_TRUE(certsrv::ServerLogged("check dhp fail"));
        EXPECT_EQ(certsrv::ReadText(path), ffdhe) << "the stored file is unchanged";
        // The new text goes through a temporary name beside the target, and a refused import must
        // not leave it behind.
        EXPECT_FALSE(cert::CertFileExists(path + "tmp"));
    }
    auto events = EventsSettled(CERT_EVENT_DHP_CHANGED);
    // Five imports have run by now: one new, one repeated and three refused. Only the new one is
    // announced.
    ASSERT_EQ(events.size(), 1u) << "one event for the one change";
    EXPECT_TRUE(events[0].empty()) << "event 5 carries no data";

    // A stale temporary name, even a link to another file, is replaced and the link's target kept.
    const std::string victim = certsrv::FreshDir("dhp_victim") + "/victim.txt";
    certsrv::WriteText(victim, "keep me");
    ASSERT_EQ(symlink(victim.c_str(), (path + "tmp").c_str()), 0);
    // Without this the import would find the same parameters already stored and return early,
    // leaving the stale link untested.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(cert::ImportDhp(ffdhe), 0u);
    // Writing through the link would have overwritten this text.
    EXPECT_EQ(certsrv::ReadText(victim), "keep me");
    EXPECT_EQ(certsrv::ReadText(path), ffdhe);
    std::string got;
    ASSERT_EQ(cert::GetDhp(&got), 0u);
    EXPECT_EQ(got, ffdhe);

    // With storage off nothing is written to check.
    cert::CertXml::Instance().SetEnableStorage(false);
    EXPECT_EQ(cert::ImportDhp(small + " "), 1u);
    EXPECT_EQ(cert::InitDhp(), 0u);
}

// The stores through the landed client on the real bus.
class CrlClient : public certsrv::StoreTest {};

// Takes one revocation through the service and through openssl and expects the same judgement. Two
// CAs with leaves of the same serial show that the list of one leaves the other's leaf alone.
TEST_F(CrlClient, ImportRevokeAndVerifyAgreeWithOpenssl)
{
    const std::string dir = certsrv::FreshDir("crl_client");
    TestCa t1 = MakeCaOf("T1 CA", 11, true);
    TestCa t2 = MakeCaOf("T2 CA", 12, true);
    const std::string t1Pem = PemOf(t1);
    CertFileTypeInfo caKind{};
    caKind.certFileType = CERT_FILE_TYPE_CA;
    caKind.platform = 1u;
    CertImportInfo info{};
    // The request points into the string and does not copy it here, so t1Pem has to outlive the
    // import.
    info.fileBuf = reinterpret_cast<const uint8_t *>(t1Pem.data());
    info.fileBufLen = static_cast<uint32_t>(t1Pem.size());
    ASSERT_EQ(VyraOmCertImport(&caKind, &info), 0u);
    EXPECT_EQ(VyraOmCertGetCertNum(&caKind), 1u);

    // The folder the path request names holds the imported CA.
    CertFilePathInfo paths{};
    ASSERT_EQ(VyraOmCertGetCertPath(CERT_FILE_TYPE_CA, 1u, 0u, &paths), 0u);
    EXPECT_EQ(std::string(paths.certFileName), cert::GetManagerCaCertDir());
    cert::CertificateInfo rec;
    ASSERT_EQ(Ca()->GetCaCertInfo(certsrv::CaKeyOf(t1, 11), 1u, &rec), 0u);
    // The record's file name begins with the folder that the path request returned.
    EXPECT_EQ(rec.certFileName.rfind(paths.certFileName, 0), 0u);
    const std::string t2Pem = PemOf(t2);
    info.fileBuf = reinterpret_cast<const uint8_t *>(t2Pem.data());
    info.fileBufLen = static_cast<uint32_t>(t2Pem.size());
    ASSERT_EQ(VyraOmCertImport(&caKind, &info), 0u);

    // Leaves of both CAs with the same serial, with their keys under a password.
    certsrv::TestLeaf leaf1 = certsrv::MakeTestLeaf("ec", t1, "leaf one", 5);
    certsrv::TestLeaf leaf2 = certsrv::MakeTestLeaf("ec", t2, "leaf two", 5);
    const std::string pwd = "Verify-pass-42";
    for (auto *l : {&leaf1, &leaf2}) {
        const std::string base = dir + (l == &leaf1 ? "/one" : "/two");
        certsrv::WriteText(base + ".pem", vyra::test::CertPem(l->cert.get()));
        // The key is encrypted because the verification also reports whether the given password
        // opens it.
        certsrv::WriteText(base + ".key", certsrv::KeyPem(l->key.get(), pwd.c_str(), EVP_aes_256_cbc()));
    }
    // Fills the fixed-size path fields from a base name. snprintf terminates them even if a path
    // were too long.
    auto verify = [&](const std::string &base, CertVerifyResult *out) {
        CertFilePathInfo p{};
        std::snprintf(p.certFileName, sizeof(p.certFileName), "%s.pem", base.c_str());
        std::snprintf(p.keyFileName, sizeof(p.keyFileName), "%s.key", base.c_str());
        std::snprintf(p.keyPwd, sizeof(p.keyPwd), "%s", pwd.c_str());
        return VyraOmCertVerify(&p, out);
    };
    CertVerifyResult before{};
    ASSERT_EQ(verify(dir + "/one", &before), 0u);
    // The state before any list is imported, so the later 0 can be put down to the list.
    EXPECT_EQ(before.crlVerifyValid, 1u);
    EXPECT_EQ(before.isPrivkeyPwdMatch, 1u);
    EXPECT_STREQ(before.issuerName, "T1 CA");

    CertFileTypeInfo crlKind{};
    crlKind.certFileType = CERT_FILE_TYPE_CRL;
    crlKind.platform = 1u;
    CrlSpec s;
    s.revoked = {5};
    const std::string crlText = MakeCrlText(t1.cert.get(), t1.key.get(), s);
    CertCrlFileInfo crl{};
    crl.fileBuf = reinterpret_cast<const uint8_t *>(crlText.data());
    crl.fileLen = static_cast<uint32_t>(crlText.size());
    ASSERT_EQ(VyraOmCertImportCrl(&crlKind, &crl), 0u);
    EXPECT_EQ(VyraOmCertCrlGetNum(&crlKind), 1u);

    CertVerifyResult after1{};
    ASSERT_EQ(verify(dir + "/one", &after1), 0u);
    EXPECT_EQ(after1.crlVerifyValid, 0u) << "the revoked leaf";
    CertVerifyResult after2{};
    ASSERT_EQ(verify(dir + "/two", &after2), 0u);
    EXPECT_EQ(after2.crlVerifyValid, 1u) << "the same serial of another CA";

    // openssl agrees with the stored list.
    std::string stored;
    // The 5 is the length of "T1 CA" and has nothing to do with the leaf's serial, which is also
    // 5.
    CertIssuerInfo issuer{"T1 CA", 5u};
    // The size is asked for first, and the export then gets a buffer of exactly that many bytes.
    const uint32_t size = VyraOmCertCrlExpectedSize(&crlKind, &issuer);
    ASSERT_EQ(size, crlText.size());
    std::vector<uint8_t> buf(size);
    CertBuf out{buf.data(), size};
    ASSERT_EQ(VyraOmCertCrlExport(&crlKind, &issuer, &out), 0u);
    stored.assign(buf.begin(), buf.end());
    certsrv::WriteText(dir + "/crl.pem", stored);
    certsrv::WriteText(dir + "/t1.pem", t1Pem);
    certsrv::WriteText(dir + "/t2.pem", t2Pem);
    std::string text;
    // With the CRL check on, openssl must refuse the leaf; RunTool gives a non-zero result then.
    EXPECT_NE(certsrv::RunTool({"openssl", "verify", "-crl_check", "-CAfile", dir + "/t1.pem", "-CRLfile",
                                dir + "/crl.pem", dir + "/one.pem"},
                               &text),
              0);
    // The same chain without the CRL check passes, so the refusal above is due to the revocation
    // and not to a bad chain or file.
    EXPECT_EQ(certsrv::RunTool({"openssl", "verify", "-CAfile", dir + "/t1.pem", dir + "/one.pem"}, &text), 0);

    // List, the CA lookup by certificate and deletion through the client.
    std::vector<uint8_t> entries(2 * CERT_CRL_ENTRY_LEN);
    // Asks for up to two entries; the count is set to the one that is stored.
    CertListInfo list{2u, entries.data()};
    ASSERT_EQ(VyraOmCertCrlGetList(&crlKind, &list), 0u);
    EXPECT_EQ(list.num, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(entries.data()) + 512), "T1 CA");
    EXPECT_EQ(VyraOmCertCheckCrl(), CERT_OVERDUE_NO);
    ASSERT_EQ(VyraOmCertCrlDelete(&crlKind, &issuer), 0u);
    EXPECT_EQ(VyraOmCertCrlGetNum(&crlKind), 0u);

    // DH parameters through the client.
    const std::string ffdhe = GroupParams("ffdhe2048");
    (void)unlink(cert::GetImportDhpPath().c_str());
    // CertBuf is used for input and output alike and holds a non-const pointer, hence the cast on
    // the const text.
    CertBuf dh{reinterpret_cast<uint8_t *>(const_cast<char *>(ffdhe.data())), static_cast<uint32_t>(ffdhe.size())};
    ASSERT_EQ(VyraOmCertDhpImport(&dh), 0u);
    ASSERT_EQ(VyraOmCertDhpExpectedSize(), ffdhe.size());
    std::vector<uint8_t> dhOut(ffdhe.size());
    CertBuf dhBuf{dhOut.data(), static_cast<uint32_t>(dhOut.size())};
    ASSERT_EQ(VyraOmCertDhpGet(&dhBuf), 0u);
    EXPECT_EQ(std::string(dhOut.begin(), dhOut.end()), ffdhe);
}

// The stored CA folder and CRL file as a platform link uses them: a synchronous HTTPS send of
// the transfer library to nginx serving a leaf of the imported CA.
TEST_F(CrlClient, HttpsSendTrustsTheStoredCaAndHonoursItsCrl)
{
    // Skipped and not failed where the server program is absent.
    if (!httptest::Nginx::Available()) {
        GTEST_SKIP() << "nginx is not installed";
    }
    const std::string dir = certsrv::FreshDir("crl_https");
    TestCa t1 = MakeCaOf("T1 Link CA", 21, true);
    const std::string t1Pem = PemOf(t1);
    CertFileTypeInfo caKind{};
    caKind.certFileType = CERT_FILE_TYPE_CA;
    caKind.platform = 1u;
    CertImportInfo info{};
    info.fileBuf = reinterpret_cast<const uint8_t *>(t1Pem.data());
    info.fileBufLen = static_cast<uint32_t>(t1Pem.size());
    ASSERT_EQ(VyraOmCertImport(&caKind, &info), 0u);
    CertFilePathInfo caPath{};
    ASSERT_EQ(VyraOmCertGetCertPath(CERT_FILE_TYPE_CA, 1u, 0u, &caPath), 0u);

    // MakeTestLeaf also puts localhost into the alternative names, which is the host that the URL
    // below asks for. The serial 0x77 is the one revoked later.
    certsrv::TestLeaf leaf = certsrv::MakeTestLeaf("ec", t1, "localhost", 0x77);
    certsrv::WriteText(dir + "/leaf.pem", vyra::test::CertPem(leaf.cert.get()));
    // Written as a plain key, since the server is given no password; an encrypted copy for the
    // service's own check is made further down.
    certsrv::WriteText(dir + "/leaf.key", leaf.keyPem);
    httptest::Nginx nginx;
    nginx.SetTls(dir + "/leaf.pem", dir + "/leaf.key");
    nginx.AddFile("index.html", "linked");
    ASSERT_TRUE(nginx.Start()) << nginx.ErrorLog();
    // The server may need a moment before it accepts connections. Sending earlier would fail for a
    // reason that has nothing to do with certificates.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return httptest::Accepts(nginx.tlsPort()); }, 30000));
    const std::string url = "https://localhost:" + std::to_string(nginx.tlsPort()) + "/index.html";

    HttpTlsParam tls{};
    // The folder goes in as the service returned it, so the send also shows that the stored files
    // can be used as a CA folder.
    std::snprintf(tls.ca_cert_path, sizeof(tls.ca_cert_path), "%s", caPath.certFileName);
    tls.tls_mode = HTTPTRANS_TLS_VERIFY;
    // Holds tls by reference, so the CRL path set between the two sends takes effect in the second
    // one.
    auto send = [&]() {
        HttpSendParam p{};
        p.url = url.c_str();
        p.method = HTTPTRANS_METHOD_GET;
        p.tls = &tls;
        p.timeout1 = 30;
        p.timeout2 = 30;
        const uint32_t r = vyra_http_syn_send(&p);
        // The caller frees the reply buffers. The struct starts zeroed, so after a failed send
        // without a reply these free null pointers.
        std::free(p.recv_body);
        std::free(p.rsp_headers);
        return r;
    };
    // Must succeed first; otherwise the certificate error expected below would prove nothing about
    // the list.
    ASSERT_EQ(send(), HTTPTRANS_OK) << "the stored CA folder verifies the server";

    // The leaf revoked by its CA's list, imported through the client: the service's CRL file
    // makes the same send fail.
    CertFileTypeInfo crlKind{};
    crlKind.certFileType = CERT_FILE_TYPE_CRL;
    crlKind.platform = 1u;
    CrlSpec s;
    s.revoked = {0x77};
    const std::string crlText = MakeCrlText(t1.cert.get(), t1.key.get(), s);
    CertCrlFileInfo crl{};
    crl.fileBuf = reinterpret_cast<const uint8_t *>(crlText.data());
    crl.fileLen = static_cast<uint32_t>(crlText.size());
    ASSERT_EQ(VyraOmCertImportCrl(&crlKind, &crl), 0u);
    std::vector<uint8_t> entries(CERT_CRL_ENTRY_LEN);
    CertListInfo list{1u, entries.data()};
    ASSERT_EQ(VyraOmCertCrlGetList(&crlKind, &list), 0u);
    ASSERT_EQ(list.num, 1u);
    const std::string crlFile(reinterpret_cast<const char *>(entries.data()),
                              strnlen(reinterpret_cast<const char *>(entries.data()), 512));
    // Platform 1 is the manager, so its list lies in the manager folder.
    EXPECT_EQ(crlFile.rfind(cert::GetManagerCrlDir(), 0), 0u);
    std::snprintf(tls.crl_path, sizeof(tls.crl_path), "%s", crlFile.c_str());
    // Only the CRL path has changed since the successful send, so the certificate error comes from
    // the revocation.
    EXPECT_EQ(send(), HTTPTRANS_E_CERT);

    // The service's own verification agrees.
    const std::string pwd = "Link-pass-4242";
    certsrv::WriteText(dir + "/leaf_enc.key", certsrv::KeyPem(leaf.key.get(), pwd.c_str(), EVP_aes_256_cbc()));
    CertFilePathInfo p{};
    std::snprintf(p.certFileName, sizeof(p.certFileName), "%s/leaf.pem", dir.c_str());
    std::snprintf(p.keyFileName, sizeof(p.keyFileName), "%s/leaf_enc.key", dir.c_str());
    std::snprintf(p.keyPwd, sizeof(p.keyPwd), "%s", pwd.c_str());
    CertVerifyResult r{};
    ASSERT_EQ(VyraOmCertVerify(&p, &r), 0u);
    EXPECT_EQ(r.crlVerifyValid, 0u);
    // The two results are independent: a revoked leaf still has a matching key and password.
    EXPECT_EQ(r.isPrivkeyPwdMatch, 1u);
}

TEST_F(CrlClient, ImportByPathOfCaFolderAndCrlFile)
{
    const std::string dir = certsrv::FreshDir("crl_bypath");
    TestCa a = MakeCaOf("Path CA A", 31, true);
    TestCa b = MakeCaOf("Path CA B", 32, true);
    certsrv::WriteText(dir + "/a.pem", PemOf(a));
    certsrv::WriteText(dir + "/b.pem", PemOf(b));
    CrlSpec s;
    certsrv::WriteText(dir + "/a.crl", MakeCrlText(a.cert.get(), a.key.get(), s));
    // The same request struct serves CA and CRL imports: the kind selects the store, and the path,
    // be it a file or a folder, goes into the certificate field.
    auto byPath = [](uint32_t kind, uint32_t platform, const std::string &path) {
        CertFileTypeInfo type{};
        type.certFileType = kind;
        type.platform = platform;
        CertFilePathInfo p{};
        std::snprintf(p.certFileName, sizeof(p.certFileName), "%s", path.c_str());
        return VyraOmCertImportByPath(&type, &p);
    };
    ASSERT_EQ(byPath(CERT_FILE_TYPE_CA, 2u, dir), 0u) << "a folder of CAs";
    // The folder also holds a.crl, which the CA import passes over: two CAs are counted and the
    // call succeeds.
    EXPECT_EQ(Ca()->GetCertNumOfPlatform(0u), 2u);
    auto events = EventsSettled(CERT_EVENT_CA_CHANGED);
    // One event for the whole folder, not one for each certificate. Its word is 2, the platform of
    // the request, although the records are counted under map 0.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(WordOf(events[0]), 2u);
    ASSERT_EQ(byPath(CERT_FILE_TYPE_CRL, 2u, dir + "/a.crl"), 0u) << "a CRL file";
    EXPECT_EQ(Crl()->GetPlatformCrlNum(0u), 1u);
    events = EventsSettled(CERT_EVENT_CRL_CHANGED);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(WordOf(events[0]), 2u);
    EXPECT_EQ(byPath(CERT_FILE_TYPE_CA, 2u, dir + "/a.crl"), 1u) << "a CA file must end in .pem";
    // A missing file gives another code than the wrong ending above, so a caller can tell the two
    // apart.
    EXPECT_EQ(byPath(CERT_FILE_TYPE_CRL, 2u, dir + "/none.crl"), 9u);
}

}  // namespace
}  // namespace crl_dhp_test
