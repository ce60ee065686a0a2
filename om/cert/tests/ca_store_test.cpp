// The CA certificate store over a real index and real files: the per-platform limit and the
// selector rules with their events, folder imports (an unreadable entry, the storage-off folder
// rule), zip archives made with minizip, the issuing CA among name twins, the alarm selector
// table and the checks of a certificate file for a verification.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "ca_crl_support.h"
#include "cert_paths.h"
#include "cert_util.h"
#include "vyra_om_cust_util.h"

namespace ca_store_test {
namespace {

using certsrv::CaIdOf;
using certsrv::CaKeyOf;
using certsrv::MakeCaOf;
using certsrv::PemOf;
using certsrv::TestCa;
using certsrv::TextImport;

// Adds nothing to StoreTest, from which the tests take Ca() and EventsSettled().
class CaStore : public certsrv::StoreTest {};

TEST_F(CaStore, PlatformLimitSelectorsAndEvents)
{
    // 30 in the business platform; the 31st is refused there and taken by the manager platform.
    for (long i = 0; i < 30; ++i) {
        // A name and serial of its own for each CA make 30 separate records. The serials run from
        // 100 to 129, clear of the 7 used for the extra one.
        TestCa ca = MakeCaOf("Limit CA " + std::to_string(i), 100 + i);
        // The second number in the braces is the platform selector: 0 means both, 1 the manager
        // platform (map 1), 2 the business platform (map 0). Selectors and map numbers differ, and
        // calls such as HasCert and GetCertNumOfPlatform take the map number.
        ASSERT_EQ(Ca()->ImportCert({1u, 2u}, TextImport(PemOf(ca))), 0u) << i;
    }
    TestCa extra = MakeCaOf("Limit CA extra", 7);
    EXPECT_EQ(Ca()->ImportCert({1u, 2u}, TextImport(PemOf(extra))), cert::kCertErrCountMax);
    EXPECT_TRUE(certsrv::ServerLogged("import platform 0 ca fail: cur cert size 30 out of max 30"));
    // The manager map has its own count, still 0 here, so a full business map does not matter.
    EXPECT_EQ(Ca()->ImportCert({1u, 1u}, TextImport(PemOf(extra))), 0u);
    // Both platforms: the OR of the two results.
    EXPECT_EQ(Ca()->ImportCert({1u, 0u}, TextImport(PemOf(extra))), cert::kCertErrCountMax);
    // After the call for both, neither count has moved: the business map refused the CA as full,
    // and the manager map already held it, which adds 0 to the OR.
    EXPECT_EQ(Ca()->GetCertNumOfPlatform(0u), 30u);
    EXPECT_EQ(Ca()->GetCertNumOfPlatform(1u), 1u);
    // An unknown kind and a selector above 2 get the same code 2, and neither leaves an event in
    // the count below.
    EXPECT_EQ(Ca()->ImportCert({4u, 0u}, TextImport(PemOf(extra))), 2u);
    EXPECT_EQ(Ca()->ImportCert({1u, 3u}, TextImport(PemOf(extra))), 2u);

    // 30 business imports and one manager import make 31 events. The refused imports and the one
    // that found the CA already there announce nothing.
    auto events = EventsSettled(CERT_EVENT_CA_CHANGED);
    ASSERT_EQ(events.size(), 31u);
    for (size_t i = 0; i < 30; ++i) {
        EXPECT_EQ(WordOf(events[i]), 2u) << "map 0 is announced as selector 2";
    }
    EXPECT_EQ(WordOf(events[30]), 1u);

    // The stored file lies in the manager CA folder and is what was imported.
    cert::CertificateInfo rec;
    ASSERT_EQ(Ca()->GetCaCertInfo(CaKeyOf(extra, 7), 1u, &rec), 0u);
    // rfind with start position 0 can match only at the very beginning, so this asks whether the
    // path starts with the manager folder.
    EXPECT_EQ(rec.certFileName.rfind(cert::GetManagerCaCertDir(), 0), 0u);
    EXPECT_EQ(certsrv::ReadText(rec.certFileName), PemOf(extra));

    // Deletion: from both succeeds when either held it; a platform that never held it says 9.
    EXPECT_EQ(Ca()->DeleteCert({1u, 2u}, CaIdOf(extra, 7)), cert::kCertErrNoCert);
    // Deletion does not OR its results as import does. Only the manager map held the CA, yet the
    // call for both returns 0; the repeat finds it in neither map and fails.
    EXPECT_EQ(Ca()->DeleteCert({1u, 0u}, CaIdOf(extra, 7)), 0u);
    // rec was filled before the deletion, so it still gives the path to look at.
    EXPECT_FALSE(certsrv::ReadText(rec.certFileName).size() > 0u) << "the file goes with the record";
    EXPECT_EQ(Ca()->DeleteCert({1u, 0u}, CaIdOf(extra, 7)), cert::kCertErrNoCert);
    EXPECT_EQ(Ca()->GetCertNumOfPlatform(1u), 0u);

    // The index holds the 30 and survives a reload.
    cert::CertInfoMap loaded;
    // The list is read into a separate, empty map, so the 30 records come from the index and not
    // from the store's memory.
    ASSERT_EQ(cert::CertXml::Instance().LoadCertList(cert::kCertKindCa, loaded, 0u), 0u);
    EXPECT_EQ(loaded.size(), 30u);
}

TEST_F(CaStore, ImportIntoBothWhenOneHoldsIt)
{
    TestCa ca = MakeCaOf("Both CA", 3);
    ASSERT_EQ(Ca()->ImportCert({1u, 1u}, TextImport(PemOf(ca))), 0u);
    // The manager half finds the CA present and counts that as success, while the business half
    // stores it. The OR is therefore 0, and a caller can repeat an import for both platforms
    // without an error.
    EXPECT_EQ(Ca()->ImportCert({1u, 0u}, TextImport(PemOf(ca))), 0u);
    EXPECT_TRUE(certsrv::ServerLogged("import platform 1 ca no need: cert Both CA exist"));
    EXPECT_TRUE(Ca()->HasCert(CaKeyOf(ca, 3), 0u));
}

TEST_F(CaStore, DirectoryImportSkipsAnUnreadableFileAndAnnouncesOnce)
{
    const std::string dir = certsrv::FreshDir("ca_dir");
    // The good files are named a and c around the unreadable b, so a walk in name order that gave
    // up at b.pem would lose c.pem and the count of 2.
    TestCa a = MakeCaOf("Dir CA A", 1);
    TestCa c = MakeCaOf("Dir CA C", 3);
    certsrv::WriteText(dir + "/a.pem", PemOf(a));
    certsrv::WriteText(dir + "/c.pem", PemOf(c));
    // This is a valid CA, so only its file name can keep it out of the count.
    certsrv::WriteText(dir + "/ignored.txt", PemOf(MakeCaOf("Dir CA X", 9)));
    if (getuid() == 0) {
        ASSERT_EQ(mkdir((dir + "/b.pem").c_str(), 0700), 0);  // root reads any file: a folder cannot be read
    } else {
        certsrv::WriteText(dir + "/b.pem", PemOf(MakeCaOf("Dir CA B", 2)));
        // Mode 0 takes the read right from the owner too, which is enough for any user but root.
        ASSERT_EQ(chmod((dir + "/b.pem").c_str(), 0), 0);
    }
    // An unreadable entry is skipped and does not spoil the result. That differs from an entry
    // that can be read but is no CA certificate, which refuses the whole folder in the next test.
    EXPECT_EQ(Ca()->ImportCertByPath(2u, dir), 0u);
    EXPECT_EQ(Ca()->GetCertNumOfPlatform(0u), 2u);
    EXPECT_TRUE(Ca()->HasCert(CaKeyOf(a, 1), 0u));
    EXPECT_TRUE(Ca()->HasCert(CaKeyOf(c, 3), 0u));
    EXPECT_TRUE(certsrv::ServerLogged("read file err b.pem"));
    auto events = EventsSettled(CERT_EVENT_CA_CHANGED);
    ASSERT_EQ(events.size(), 1u) << "one event for the whole folder";
    EXPECT_EQ(WordOf(events[0]), 2u) << "the request's selector";

    // Single files: only ".pem"; a missing path is 9.
    EXPECT_EQ(Ca()->ImportCertByPath(2u, dir + "/ignored.txt"), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("fileName is not end with .pem"));
    EXPECT_EQ(Ca()->ImportCertByPath(2u, dir + "/none.pem"), cert::kCertErrNoCert);
    const std::string empty = certsrv::FreshDir("ca_empty");
    // A folder with nothing to import gives the same code as a path that does not exist.
    EXPECT_EQ(Ca()->ImportCertByPath(2u, empty), cert::kCertErrNoCert);
    EXPECT_TRUE(certsrv::ServerLogged("get ca cert from path empty"));
}

// Only CAs are trusted as CAs: a leaf (basic constraints CA:FALSE) is refused, by data, as a
// file or inside a folder. A link is refused as the file named and inside a folder, wherever it
// leads. A folder is checked whole first: one refused entry leaves the stored CAs as they were,
// with no event; a folder that passes replaces them with one event.
TEST_F(CaStore, LeavesAndLinksRefusedAndAFolderTakenWholeOrNotAtAll)
{
    TestCa kept = MakeCaOf("Whole Kept CA", 21);
    // One CA is stored first so that each refused folder has something it could damage. Its event
    // is drained right after, or the checks for no events further down would see it.
    ASSERT_EQ(Ca()->ImportCert({cert::kCertKindCaFile, 2u}, TextImport(PemOf(kept))), 0u);
    (void)EventsSettled(CERT_EVENT_CA_CHANGED);
    vyra::test::CertSpec leafSpec;
    leafSpec.commonName = "Whole Leaf";
    leafSpec.serial = 22;
    // The leaf is signed with the kept CA's key, so its issuer is a stored CA and its signature is
    // good. What is left to refuse is that it is no CA itself.
    const std::string leaf = vyra::test::CertPem(vyra::test::MakeCert(leafSpec, certsrv::SharedKey("ec").get(),
                                                                      kept.cert.get(), kept.key.get()).get());
    TestCa a = MakeCaOf("Whole CA A", 23);
    TestCa b = MakeCaOf("Whole CA B", 24);
    TestCa outside = MakeCaOf("Whole Outside CA", 25);
    const std::string elsewhere = certsrv::FreshDir("ca_elsewhere");
    certsrv::WriteText(elsewhere + "/outside.pem", PemOf(outside));

    EXPECT_EQ(Ca()->ImportCert({cert::kCertKindCaFile, 2u}, TextImport(leaf)), 1u);
    // The log line names the certificate's issuer, not its subject "Whole Leaf".
    EXPECT_TRUE(certsrv::ServerLogged("import ca fail: not a CA certificate: Whole Kept CA"));

    const std::string linked = certsrv::FreshDir("ca_linked");
    // The link ends in .pem and leads to a valid CA, so neither the ending rule nor the content
    // can be the cause of the refusal.
    ASSERT_EQ(symlink((elsewhere + "/outside.pem").c_str(), (linked + "/l.pem").c_str()), 0);
    EXPECT_EQ(Ca()->ImportCertByPath(2u, linked + "/l.pem"), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("import ca fail: l.pem is a link"));

    // Each folder has the good a.pem beside the bad entry. An import that stored files as it met
    // them could leave CA A behind, which the checks in the loop would notice.
    struct Folder {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files;  // name, text ("->" + target: a link)
    } refused[] = {
        {"a link to a CA outside", {{"a.pem", PemOf(a)}, {"z.pem", "->" + elsewhere + "/outside.pem"}}},
        {"a leaf after a CA", {{"a.pem", PemOf(a)}, {"b.pem", PemOf(b)}, {"c.pem", leaf}}},
        {"a broken certificate", {{"a.pem", PemOf(a)}, {"b.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n"}}},
    };
    for (const Folder &f : refused) {
        SCOPED_TRACE(f.what);
        const std::string dir = certsrv::FreshDir("ca_refused");
        for (const auto &file : f.files) {
            // The mark cannot be confused with PEM text, which starts with two dashes. substr(2)
            // drops the mark and leaves the link's target.
            if (file.second.rfind("->", 0) == 0) {
                ASSERT_EQ(symlink(file.second.substr(2).c_str(), (dir + "/" + file.first).c_str()), 0);
            } else {
                certsrv::WriteText(dir + "/" + file.first, file.second);
            }
        }
        // Only failure is required here, since the code may differ with the kind of bad entry.
        EXPECT_NE(Ca()->ImportCertByPath(2u, dir), 0u);
        EXPECT_EQ(Ca()->GetCertNumOfPlatform(0u), 1u);
        EXPECT_TRUE(Ca()->HasCert(CaKeyOf(kept, 21), 0u)) << "the stored CAs are left as they were";
        EXPECT_FALSE(Ca()->HasCert(CaKeyOf(a, 23), 0u));
        EXPECT_TRUE(EventsSettled(CERT_EVENT_CA_CHANGED).empty());
    }

    const std::string whole = certsrv::FreshDir("ca_whole");
    certsrv::WriteText(whole + "/a.pem", PemOf(a));
    certsrv::WriteText(whole + "/b.pem", PemOf(b));
    EXPECT_EQ(Ca()->ImportCertByPath(2u, whole), 0u);
    // The kept CA plus the two from the folder make 3, so with storage on the folder's CAs join
    // those already stored. The storage-off test below sees a folder import replace the set
    // instead.
    EXPECT_EQ(Ca()->GetCertNumOfPlatform(0u), 3u);
    EXPECT_TRUE(Ca()->HasCert(CaKeyOf(a, 23), 0u));
    EXPECT_TRUE(Ca()->HasCert(CaKeyOf(b, 24), 0u));
    EXPECT_EQ(EventsSettled(CERT_EVENT_CA_CHANGED).size(), 1u);
}

TEST_F(CaStore, StorageOffKeepsOnePlatformToItsFirstFolder)
{
    // The switch sits in the shared CertXml instance and has to be set before the first import,
    // because it decides whether files are copied or used where they lie.
    cert::CertXml::Instance().SetEnableStorage(false);
    const std::string dirA = certsrv::FreshDir("ca_a");
    const std::string dirB = certsrv::FreshDir("ca_b");
    TestCa a = MakeCaOf("Folder CA A", 1);
    TestCa b = MakeCaOf("Folder CA B", 2);
    certsrv::WriteText(dirA + "/a.pem", PemOf(a));
    certsrv::WriteText(dirB + "/b.pem", PemOf(b));

    CertFilePathInfo paths{};
    EXPECT_EQ(Ca()->GetCaCertPath(2u, &paths), cert::kCertErrNoCert) << "no folder before the first import";
    // Importing a single file ties the business platform to the folder that file lies in, here
    // dirA.
    ASSERT_EQ(Ca()->ImportCertByPath(2u, dirA + "/a.pem"), 0u);
    EXPECT_EQ(Ca()->ImportCertByPath(2u, dirB + "/b.pem"), 2u) << "another folder than the first";
    EXPECT_EQ(Ca()->ImportCertByPath(1u, dirB + "/b.pem"), 0u) << "the other platform has its own folder";
    // The store reports the folder as a resolved path, so the expected text is resolved too; the
    // record below keeps the path as the caller wrote it. realpath allocates its result, hence the
    // free.
    char *realA = realpath(dirA.c_str(), nullptr);
    ASSERT_NE(realA, nullptr);
    ASSERT_EQ(Ca()->GetCaCertPath(2u, &paths), 0u);
    EXPECT_STREQ(paths.certFileName, realA);
    std::free(realA);
    cert::CertificateInfo rec;
    ASSERT_EQ(Ca()->GetCaCertInfo(CaKeyOf(a, 1), 0u, &rec), 0u);
    EXPECT_EQ(rec.certFileName, dirA + "/a.pem") << "with storage off the file stays where it is";

    // The last delete frees the platform for another folder.
    ASSERT_EQ(Ca()->DeleteCert({1u, 2u}, CaIdOf(a, 1)), 0u);
    EXPECT_EQ(Ca()->GetCaCertPath(2u, &paths), cert::kCertErrNoCert);
    // The same call was refused with 2 above. It passes now because the platform holds no CA and
    // so has no folder, and it ties the platform to dirB.
    EXPECT_EQ(Ca()->ImportCertByPath(2u, dirB + "/b.pem"), 0u);
    EXPECT_TRUE(certsrv::ReadText(dirA + "/a.pem").size() > 0u) << "a caller's file is never removed";

    // A folder import replaces the platform's set.
    EXPECT_EQ(Ca()->ImportCertByPath(2u, dirA), 0u);
    EXPECT_EQ(Ca()->GetCertNumOfPlatform(0u), 1u);
    EXPECT_TRUE(Ca()->HasCert(CaKeyOf(a, 1), 0u));
}

TEST_F(CaStore, ZipArchives)
{
    TestCa first = MakeCaOf("Zip CA 1", 1);
    TestCa third = MakeCaOf("Zip CA 3", 3);
    const std::string dir = certsrv::FreshDir("ca_zip");
    // result is what the import returns and stored is the number of CAs then expected in each of
    // the two maps. The two are independent: a row can fail and still have stored a CA.
    struct Row {
        const char *what;
        std::vector<std::pair<std::string, std::string>> entries;
        uint32_t result;
        uint32_t stored;
    };
    // In the first row 1.pem is stored, big.pem with 2 << 20 = 2097152 bytes ends the walk, and
    // 3.pem is not reached, so one CA is stored and the result is still 0. In the last row 1.pem
    // is stored too, but the result is the 5 from bad.pem.
    const std::vector<Row> rows = {
        {"a 2 MiB entry stops the walk", {{"1.pem", PemOf(first)}, {"big.pem", std::string(2u << 20, 'A')},
                                           {"3.pem", PemOf(third)}},
         0u, 1u},
        {"an empty archive", {}, 1u, 0u},
        {"the last import's result", {{"1.pem", PemOf(first)}, {"bad.pem", "not a certificate"}}, 5u, 1u},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The store outlives a row. Without this the CA stored by the first row would still be
        // counted for the empty archive, which expects 0.
        Ca()->ClearForTest();
        certsrv::ClearServerLog();
        const std::string path = dir + "/a.zip";
        ASSERT_TRUE(certsrv::WriteZip(path, row.entries));
        EXPECT_EQ(Ca()->ImportZipCaCerts(path), row.result);
        EXPECT_EQ(Ca()->GetCertNumOfPlatform(0u), row.stored);
        EXPECT_EQ(Ca()->GetCertNumOfPlatform(1u), row.stored) << "zip entries go to both platforms";
    }
    EXPECT_EQ(Ca()->ImportZipCaCerts(dir + "/missing.zip"), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("Unzip fd failed!"));

    // More entries than the walk reads: it stops at the cap.
    std::vector<std::pair<std::string, std::string>> many;
    // The cap is 4096, so this makes 4100 entries, 4 more than may be read.
    for (uint32_t i = 0; i < cert::kCaZipEntryMax + 4u; ++i) {
        many.push_back({"e" + std::to_string(i), "x"});
    }
    ASSERT_TRUE(certsrv::WriteZip(dir + "/many.zip", many));
    certsrv::ClearServerLog();
    EXPECT_EQ(Ca()->ImportZipCaCerts(dir + "/many.zip"), cert::kCertErrParse);
    // No entry holds a certificate, so each one tried logs one failure. The number of failures is
    // therefore the number of entries the walk really read.
    EXPECT_EQ(certsrv::ServerLoggedCount("import failed e"), cert::kCaZipEntryMax);
    EXPECT_TRUE(certsrv::ServerLogged("zip entries 4100 out of max 4096"));
}

// The preset zip as the CA support library would export it, with the secure element on.
std::string g_zipSource;
// The export hook is a plain function without a context argument, so these globals carry the
// source archive in and the path chosen by the store out.
std::string g_zipTarget;
uint32_t ExportZip(uint32_t kind, const char *path)
{
    // Any other kind fails, so the import below succeeds only if the store asks for kind 5.
    if (kind != 5u) {
        return 1u;
    }
    g_zipTarget = path;
    return cert::CertCopyFile(g_zipSource, path) == 0u ? 0u : 1u;
}

TEST_F(CaStore, PresetZipOnceWithTheSecureElement)
{
    const std::string dir = certsrv::FreshDir("ca_preset");
    g_zipSource = dir + "/preset.zip";
    TestCa ca = MakeCaOf("Preset CA", 8);
    ASSERT_TRUE(certsrv::WriteZip(g_zipSource, {{"preset.pem", PemOf(ca)}}));
    cert::CertXml &xml = cert::CertXml::Instance();
    // Marks the step as open. If it were recorded as done, the calls below would return early and
    // prove nothing.
    ASSERT_EQ(xml.SetDefaultInitStep(cert::kInitStepPresetCaZip, 0u), 0u);
    // Returning 0 here does not record the step as done, since the later calls still try the
    // export.
    EXPECT_EQ(Ca()->InitInitialCaCert(), 0u) << "secure element off: nothing to do";
    EXPECT_EQ(Ca()->GetCertNumOfPlatform(0u), 0u);
    // The setting belongs to the shared CertXml instance, so its value is kept and put back at the
    // end.
    const bool tee = xml.EnableTEE();
    xml.SetEnableTEE(true);
    // A failed export leaves the step open as well: the next call, with the hook in place, does
    // the import.
    EXPECT_EQ(Ca()->InitInitialCaCert(), 1u) << "the default export fails";
    cert::CertSetExportDataForTest(ExportZip);
    EXPECT_EQ(Ca()->InitInitialCaCert(), 0u);
    EXPECT_TRUE(Ca()->HasCert(CaKeyOf(ca, 8), 0u));
    EXPECT_TRUE(xml.IsDefaultInitStepDone(cert::kInitStepPresetCaZip));
    EXPECT_LE(g_zipTarget.size(), 63u);
    EXPECT_FALSE(cert::CertFileExists(g_zipTarget)) << "the exported zip is removed";
    // The path is cut at its last slash to get the folder, and F_OK asks only whether that exists.
    EXPECT_NE(access(g_zipTarget.substr(0, g_zipTarget.rfind('/')).c_str(), F_OK), 0) << "with its private folder";
    certsrv::ClearServerLog();
    // The hook and the source archive are both still in place, so only the recorded step can stop
    // a second import.
    EXPECT_EQ(Ca()->InitInitialCaCert(), 0u);
    EXPECT_TRUE(certsrv::ServerLogged("already inited initial ca cert"));
    // The hook outlasts the test, so it is taken out again.
    cert::CertSetExportDataForTest(nullptr);
    xml.SetEnableTEE(tee);
}

TEST_F(CaStore, IssuingCaPreferredAmongNameTwins)
{
    // The two CAs share one subject name and differ in serial, so both are stored, and the issuer
    // name in a leaf cannot tell which of them signed it.
    TestCa older = MakeCaOf("Twin CA", 1, true);
    TestCa rekeyed = MakeCaOf("Twin CA", 2, true);
    ASSERT_EQ(Ca()->ImportCert({1u, 2u}, TextImport(PemOf(older))), 0u);
    ASSERT_EQ(Ca()->ImportCert({1u, 2u}, TextImport(PemOf(rekeyed))), 0u);
    // Both issuers are tried because a lookup that just took the first or the last CA of that name
    // would be right for one of them and wrong for the other.
    for (const TestCa *issuer : {&older, &rekeyed}) {
        certsrv::TestLeaf leaf = certsrv::MakeTestLeaf("ec", *issuer, "twin leaf", 40);
        std::string out;
        ASSERT_EQ(Ca()->GetCaCertBySrvCert(vyra::test::CertPem(leaf.cert.get()), &out), 0u);
        EXPECT_EQ(out, PemOf(*issuer));
        // The size is the length of the PEM text, with no terminating zero counted.
        EXPECT_EQ(Ca()->GetCaCertSizeBySrvCert(vyra::test::CertPem(leaf.cert.get())), out.size());
    }
    // A chain whose first issuer is not stored: the CA found for the second entry.
    TestCa root = MakeCaOf("Chain Root", 5);
    ASSERT_EQ(Ca()->ImportCert({1u, 2u}, TextImport(PemOf(root))), 0u);
    TestCa mid;
    // The middle CA is put together by hand because it has to be signed by the root. It is not
    // imported, which leaves a gap in the stored chain.
    mid.key = certsrv::SharedKey("ec");
    vyra::test::CertSpec s;
    s.commonName = "Chain Mid";
    s.isCa = true;
    mid.cert = vyra::test::MakeCert(s, mid.key.get(), root.cert.get(), root.key.get());
    mid.name = "Chain Mid";
    certsrv::TestLeaf leaf = certsrv::MakeTestLeaf("ec", mid, "chain leaf", 41);
    std::string out;
    // The leaf's issuer "Chain Mid" is not in the store, so the search moves on to the next
    // certificate of the chain, whose issuer "Chain Root" is.
    ASSERT_EQ(Ca()->GetCaCertBySrvCert(leaf.chain, &out), 0u);
    EXPECT_EQ(out, PemOf(root));
    EXPECT_EQ(Ca()->GetCaCertBySrvCert("garbage", &out), 1u);
    // Stray text after the PEM block does not disturb the lookup.
    EXPECT_EQ(Ca()->GetCaCertSizeBySrvCert(vyra::test::CertPem(mid.cert.get()) + "x"), PemOf(root).size());
}

TEST_F(CaStore, AlarmSelectorTable)
{
    TestCa onlyBusiness = MakeCaOf("Alarm B", 1);
    TestCa onlyManager = MakeCaOf("Alarm M", 2);
    TestCa both = MakeCaOf("Alarm BM", 3);
    ASSERT_EQ(Ca()->ImportCert({1u, 2u}, TextImport(PemOf(onlyBusiness))), 0u);
    ASSERT_EQ(Ca()->ImportCert({1u, 1u}, TextImport(PemOf(onlyManager))), 0u);
    ASSERT_EQ(Ca()->ImportCert({1u, 0u}, TextImport(PemOf(both))), 0u);
    struct Row {
        const TestCa *ca;
        long serial;
        uint32_t selector;
        uint32_t result;
        bool business;  // the business record's alarm after the call
        // As above for the manager record. Where a map does not hold the CA, its column is not
        // checked.
        bool manager;
    };
    // SetAlarmFlag numbers its selectors differently from import: 0 is the business record, 1 the
    // manager record, 2 whichever exist. For the CA held by both, selector 0 clears only business,
    // 1 only manager and 2 both. For the manager-only CA, 0 finds nothing and returns 1, while 2
    // succeeds.
    const Row rows[] = {
        {&onlyBusiness, 1, 0u, 0u, false, true}, {&onlyBusiness, 1, 1u, 1u, true, true},
        {&onlyBusiness, 1, 2u, 0u, false, true}, {&onlyManager, 2, 0u, 1u, true, true},
        {&onlyManager, 2, 1u, 0u, true, false},  {&onlyManager, 2, 2u, 0u, true, false},
        {&both, 3, 0u, 0u, false, true},         {&both, 3, 1u, 0u, true, false},
        {&both, 3, 2u, 0u, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.ca->name + " selector " + std::to_string(row.selector));
        const std::string key = CaKeyOf(*row.ca, row.serial);
        // The rows share the stored CAs, so each raised flag is set again before the call under
        // test; otherwise a flag cleared by an earlier row would pass for a result of this one.
        // HasCert comes first because setting a flag on a missing record returns 1.
        for (uint32_t map = 0; map < 2; ++map) {
            if (Ca()->HasCert(key, map)) {
                ASSERT_EQ(Ca()->SetAlarmFlag(map == 0u ? 0u : 1u, key, true), 0u);
            }
        }
        EXPECT_EQ(Ca()->SetAlarmFlag(row.selector, key, false), row.result);
        cert::CertificateInfo rec;
        if (Ca()->GetCaCertInfo(key, 0u, &rec) == 0u) {
            EXPECT_EQ(rec.alarm, row.business);
        }
        if (Ca()->GetCaCertInfo(key, 1u, &rec) == 0u) {
            EXPECT_EQ(rec.alarm, row.manager);
        }
    }
    // The index carries the flag: a reload sees it.
    ASSERT_EQ(Ca()->SetAlarmFlag(2u, CaKeyOf(both, 3), false), 0u);
    for (uint32_t map = 0; map < 2; ++map) {
        cert::CertInfoMap loaded;
        ASSERT_EQ(cert::CertXml::Instance().LoadCertList(cert::kCertKindCa, loaded, map), 0u);
        // The count is asserted first because operator[] would insert an empty pointer for a
        // missing key, and the next line would follow it.
        ASSERT_EQ(loaded.count(CaKeyOf(both, 3)), 1u);
        EXPECT_FALSE(loaded[CaKeyOf(both, 3)]->alarm);
    }
}

TEST_F(CaStore, CheckCaCertFileCodes)
{
    const std::string dir = certsrv::FreshDir("ca_check");
    TestCa valid = MakeCaOf("Check CA", 1);
    vyra::test::CertSpec future;
    future.commonName = "Future";
    // notBefore is in seconds from now, so 86400 is one day ahead.
    future.notBefore = 86400;
    vyra::test::CertSpec expired;
    expired.commonName = "Expired";
    expired.notBefore = -3 * 86400;
    // The certificate began three days ago and ended one day ago, so it is past its end and not
    // before its start.
    expired.days = -1;
    vyra::test::PkeyPtr key = certsrv::SharedKey("ec");
    std::string deep;
    // Eight copies of a valid certificate leave their number as the only reason for a refusal.
    for (int i = 0; i < 8; ++i) {
        deep += PemOf(valid);
    }
    struct Row {
        const char *what;
        std::string text;  // empty: no file
        uint32_t result;
    };
    const std::vector<Row> rows = {
        {"missing", "", cert::kCertErrNoCert},
        {"garbage", "not a certificate", cert::kCertErrParse},
        {"8 entries", deep, cert::kCertErrChainDepth},
        {"valid from tomorrow", vyra::test::CertPem(vyra::test::MakeCert(future, key.get()).get()),
         cert::kCertErrNotYetValid},
        {"expired yesterday", vyra::test::CertPem(vyra::test::MakeCert(expired, key.get()).get()),
         cert::kCertErrOverdue},
        {"valid CA", PemOf(valid), 0u},
    };
    // Each row writes to the same path, so the old file is removed first; the row without text
    // then really finds no file. The valid CA must stay the last row, because the checks after the
    // loop read the file it leaves.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = dir + "/check.pem";
        (void)unlink(path.c_str());
        if (!row.text.empty()) {
            certsrv::WriteText(path, row.text);
        }
        CertVerifyResult r{};
        EXPECT_EQ(cert::CheckCaCertFile(path, &r), row.result);
    }
    CertVerifyResult r{};
    ASSERT_EQ(cert::CheckCaCertFile(dir + "/check.pem", &r), 0u);
    EXPECT_STREQ(r.issuerName, "Check CA");
    EXPECT_EQ(r.isRootCert, 1u);
    EXPECT_EQ(r.isGmCert, 0u) << "an ECDSA key is no GM (SM2) key";
    EXPECT_EQ(r.isPubKeyLenValid, 1u);
    EXPECT_EQ(r.isSignAlgValid, 1u);
    const ASN1_TIME *end = X509_get0_notAfter(valid.cert.get());
    struct tm t {};
    // ASN1_TIME_to_tm fills the fields in UTC and timegm reads them as UTC. mktime would shift the
    // value by the local time zone.
    ASSERT_EQ(ASN1_TIME_to_tm(end, &t), 1);
    EXPECT_EQ(r.expire, static_cast<uint64_t>(timegm(&t))) << "UTC seconds whatever the time zone";
}

TEST_F(CaStore, FindCaOfCrlListsEveryFileOfTheMap)
{
    std::vector<std::string> files;
    // With no CA in the map the call fails, which also shows the list starts without entries.
    EXPECT_EQ(Ca()->FindCaOfCrl("X", 0u, false, &files), 1u);
    TestCa r1 = MakeCaOf("Root One", 1);
    TestCa r2 = MakeCaOf("Root Two", 2);
    ASSERT_EQ(Ca()->ImportCert({1u, 2u}, TextImport(PemOf(r1))), 0u);
    ASSERT_EQ(Ca()->ImportCert({1u, 2u}, TextImport(PemOf(r2))), 0u);
    certsrv::ClearServerLog();
    ASSERT_EQ(Ca()->FindCaOfCrl("Root One", 0u, true, &files), 0u);
    // The name asked for is "Root One", yet both files come back: the list covers the map and is
    // not narrowed to the named CA.
    EXPECT_EQ(files.size(), 2u);
    EXPECT_TRUE(certsrv::ServerLogged("find crl of ca successful Root One"));
    EXPECT_TRUE(certsrv::ServerLogged("ca is level 1"));
}

TEST_F(CaStore, PresetListNamesStoredCasOnce)
{
    TestCa a = MakeCaOf("Preset A", 1);
    TestCa b = MakeCaOf("Preset B", 2);
    ASSERT_EQ(Ca()->ImportCert({1u, 0u}, TextImport(PemOf(a))), 0u);
    ASSERT_EQ(Ca()->ImportCert({1u, 1u}, TextImport(PemOf(b))), 0u);
    // The list names A twice, has one element that is not an SN and one empty SN, then B and a key
    // that is not stored.
    const std::string text = "<CertInfoList><Preset><SN>" + CaKeyOf(a, 1) + "</SN><Other>x</Other><SN>" +
                             CaKeyOf(a, 1) + "</SN><SN></SN><SN>" + CaKeyOf(b, 2) + "</SN><SN>Missing01</SN>" +
                             "</Preset></CertInfoList>";
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    std::set<std::string> keys;
    ASSERT_EQ(cert::ReadPresetSnList(doc, &keys), 0u);
    // A, B and Missing01 remain: the set folds the repeated A, and the foreign and empty elements
    // give no key.
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_TRUE(certsrv::ServerLogged("node finded but value empty"));
    std::vector<cert::CertificateInfo> found;
    // A key with no stored CA is passed over without failing the call, so three keys give two
    // records.
    ASSERT_EQ(Ca()->CollectPresetCaCerts(keys, &found), 0u);
    ASSERT_EQ(found.size(), 2u) << "a key in both maps, or named twice, is listed once";
    EXPECT_EQ(found[0].issuer, "Preset A");
    EXPECT_EQ(found[1].issuer, "Preset B");
    tinyxml2::XMLDocument empty;
    ASSERT_EQ(empty.Parse("<CertInfoList/>"), tinyxml2::XML_SUCCESS);
    EXPECT_EQ(cert::ReadPresetSnList(empty, &keys), 1u);
    EXPECT_EQ(cert::GetPresetCaCerts(&found), 1u) << "the shipped configuration has no preset list";
}

TEST_F(CaStore, BackupOnceThenRepairAtStart)
{
    TestCa ca = MakeCaOf("Backup CA", 1);
    ASSERT_EQ(Ca()->ImportCert({1u, 2u}, TextImport(PemOf(ca))), 0u);
    cert::CertXml &xml = cert::CertXml::Instance();
    // Opens the step so that the first start makes the backup.
    ASSERT_EQ(xml.SetCompatibilityStep(cert::kCompatCaBackup, 0u), 0u);
    ASSERT_EQ(Ca()->StartBackup(), 0u);
    EXPECT_TRUE(xml.IsCompatibilityStepDone(cert::kCompatCaBackup));
    // A second backup is refused because the step is recorded. This protects the copy: repeating
    // it after a file was damaged would overwrite the good backup.
    EXPECT_EQ(Ca()->BackupFiles(), 1u) << "once";
    cert::CertificateInfo rec;
    ASSERT_EQ(Ca()->GetCaCertInfo(CaKeyOf(ca, 1), 0u, &rec), 0u);
    EXPECT_EQ(certsrv::ReadText(cert::GetBackupPath(rec.certFileName)), PemOf(ca));
    // A damaged file comes back from its backup at the next start.
    certsrv::WriteText(rec.certFileName, "damaged");
    // The step is already done, so this start makes no new copy and restores the file from the
    // existing one.
    ASSERT_EQ(Ca()->StartBackup(), 0u);
    EXPECT_EQ(certsrv::ReadText(rec.certFileName), PemOf(ca));
}

TEST_F(CaStore, PackageAndKeystoreCasAtStart)
{
    // The package folder of a configuration made here.
    const std::string cfg = certsrv::FreshDir("ca_cfg");
    ASSERT_EQ(cert::MultiCreateDir(cfg + "/om/certfile/", 0700u), 0u);
    TestCa shipped = MakeCaOf("Package CA", 3);
    certsrv::WriteText(cfg + "/om/certfile/package.pem", PemOf(shipped));
    // The configured path is process-wide, so it is copied here and put back below.
    const std::string shippedCfg = VyraOmCustUtilGetCfgPath(0u);
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    cert::CertXml &xml = cert::CertXml::Instance();
    ASSERT_EQ(xml.SetDefaultInitStep(cert::kInitStepPackageCa, 0u), 0u);
    EXPECT_EQ(Ca()->InitPackageCaCert(), 0u);
    EXPECT_TRUE(Ca()->HasCert(CaKeyOf(shipped, 3), 0u));
    EXPECT_TRUE(xml.IsDefaultInitStepDone(cert::kInitStepPackageCa));
    certsrv::ClearServerLog();
    // The package folder is still in place, so the early return comes from the recorded step.
    EXPECT_EQ(Ca()->InitPackageCaCert(), 0u);
    EXPECT_TRUE(certsrv::ServerLogged("already inited package ca cert"));
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(shippedCfg.c_str(), static_cast<uint32_t>(shippedCfg.size())), 0u);
    // Without the folder the step fails and stays open for the next start.
    ASSERT_EQ(xml.SetDefaultInitStep(cert::kInitStepPackageCa, 0u), 0u);
    // The original configuration path is back and has no package folder, and the step was opened
    // again just before, so the call really looks for the folder and fails.
    EXPECT_EQ(Ca()->InitPackageCaCert(), 1u);
    EXPECT_FALSE(xml.IsDefaultInitStepDone(cert::kInitStepPackageCa));

    // The keystore's CA file is imported and removed, whatever the import says.
    TestCa zk = MakeCaOf("Keystore CA", 4);
    certsrv::WriteText(cert::GetZksCaPath(), PemOf(zk));
    EXPECT_EQ(Ca()->ImportZkCaCert(), 0u);
    EXPECT_TRUE(Ca()->HasCert(CaKeyOf(zk, 4), 0u));
    EXPECT_FALSE(cert::CertFileExists(cert::GetZksCaPath()));
    certsrv::WriteText(cert::GetZksCaPath(), "not a certificate");
    // The import fails, but the file is removed all the same, so the next start does not meet it
    // again.
    EXPECT_EQ(Ca()->ImportZkCaCert(), 1u);
    EXPECT_FALSE(cert::CertFileExists(cert::GetZksCaPath()));
    // With the file gone there is nothing to do, which counts as success.
    EXPECT_EQ(Ca()->ImportZkCaCert(), 0u);
    EXPECT_TRUE(certsrv::ServerLogged("zks ca not exist, no need import"));
}

}  // namespace
}  // namespace ca_store_test
