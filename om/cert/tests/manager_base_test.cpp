// The certificate manager base over a real index and real files below the temporary storage
// root: imports parsed into records (chain depth, expiry with and without pki, key types), list
// entries as bytes at their offsets under two time zones, capacity, sizes and export, the
// file/backup digest repair and the one-time trimming of stored serial numbers.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cert_file.h"
#include "cert_fresh_index.h"
#include "cert_frame.h"
#include "cert_manager.h"
#include "cert_service_env.h"
#include "cert_test_keys.h"
#include "cert_util.h"
#include "cert_xml.h"
#include "vyra_test_tls.h"

namespace manager_test {
namespace {

using vyra::test::PkeyPtr;
using vyra::test::X509Ptr;

// The base with what a derived manager must give: records go to the service list of the index.
class TestManager : public cert::CertManager {
public:
    // The capacity test leans on the 6: its records get ids 6, 7, 8 and so on in the order they
    // are added, which is why id 8 there names cap2.pem.
    TestManager() : cert::CertManager(0u, 6u) {}
    // The map number is ignored, so whatever the base saves can be read back with LoadCertList for
    // kCertKindSrv, which is how the trimming test sees the stored result.
    uint32_t AddCertToIndex(const std::string &key, const cert::CertificateInfo &record, uint32_t /*map*/) override
    {
        return cert::CertXml::Instance().InsertSrvNode(key, record);
    }
    // Must stay the same step that TrimSerialHeadReKeysOnce resets and later checks as done; with
    // another number that test would reset a step the manager does not consult.
    uint32_t GetCompatibilityStep() override { return 1u; }
    bool NeedOverdueCheck(uint32_t /*map*/, const cert::CertificateInfo &record) override { return record.alarm; }
    // Gives the tests the live map by reference, so a record can be planted under a key of their
    // choice without parsing a certificate or touching the index.
    cert::CertInfoMap &MapOf(uint32_t map) { return Map(map); }
};

// Builds a key of the given kind and returns a certificate for it as PEM text. Except for SM2, no
// issuer is passed to MakeCert, and the list test then expects issuer and subject to show the same
// common name.
std::string PemOf(const std::string &kind, vyra::test::CertSpec spec, PkeyPtr *keyOut = nullptr)
{
    PkeyPtr key = kind == "rsa" ? vyra::test::MakeRsaKey(2048) : certsrv::MakeKey(kind);
    X509Ptr cert;
    if (kind == "sm2") {
        // An SM2 key signs no certificate with the default digest: an EC key signs it.
        PkeyPtr signer = certsrv::MakeKey("ec");
        // The signer takes a copy of the leaf's spec, so the issuer name and the validity dates
        // match the leaf's and the SM2 row can share the expectations of the other kinds.
        vyra::test::CertSpec caSpec = spec;
        X509Ptr ca = vyra::test::MakeCert(caSpec, signer.get());
        cert = vyra::test::MakeCert(spec, key.get(), ca.get(), signer.get());
    } else {
        cert = vyra::test::MakeCert(spec, key.get());
    }
    EXPECT_NE(cert, nullptr);
    if (keyOut != nullptr) {
        *keyOut = std::move(key);
    }
    return vyra::test::CertPem(cert.get());
}

// Joins n copies of one PEM text. The parser counts identical certificates as separate chain
// entries, so one generated key is enough to reach the depth limit.
std::string Repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// Only borrows the text: certData points into the string's own buffer, so the string must outlive
// the import call. The length leaves out the terminating zero byte.
cert::CertSrvImportInfo ImportOf(const std::string &text)
{
    cert::CertSrvImportInfo in;
    in.certData = text.data();
    in.certLen = static_cast<uint32_t>(text.size());
    return in;
}

void PutFile(const std::string &path, const std::string &content)
{
    // The stream is a temporary, closed at the end of this statement, so the content is written
    // out before the caller lets the manager read the file. Truncating matters when shorter text
    // replaces longer text.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string ReadAll(const std::string &path)
{
    std::string out;
    EXPECT_EQ(cert::CertReadFileQuiet(path, &out), 0u);
    return out;
}

// Each test works in its own directory below the storage root. The base SetUp runs first because
// the index and the root must be there before the directory is made; if making it fails, the fatal
// assertion keeps the test body from running.
class ManagerBase : public certsrv::FreshIndexTest {
protected:
    void SetUp() override
    {
        certsrv::FreshIndexTest::SetUp();
        dir_ = certsrv::StorageRoot() + "/data/certfile/mgr_test/";
        ASSERT_EQ(cert::MultiCreateDir(dir_, 0700u), 0u);
    }
    // Ends with a slash, so tests append bare file names to it.
    std::string dir_;
};

TEST_F(ManagerBase, ParseImportCertTable)
{
    vyra::test::CertSpec valid;
    valid.commonName = "parse-leaf";
    vyra::test::CertSpec expired;
    expired.commonName = "parse-expired";
    // Both dates lie in the past, so this certificate is overdue whenever the test runs.
    expired.notBeforeText = "20200101000000Z";
    expired.notAfterText = "20210101000000Z";
    const std::string rsa = PemOf("rsa", valid);
    const std::string old = PemOf("ec", expired);
    // One row per import: the text, whether it is parsed with pki, the expected return value, and
    // the expected gmFlag and alarm. The last two are compared only where the import succeeds, so
    // their values in refused rows carry no meaning.
    struct {
        const char *name;
        std::string text;
        bool pki;
        uint32_t expect;
        uint16_t gm;
        bool alarm;
    } cases[] = {
        {"RSA leaf", rsa, false, 0u, 0u, true},
        {"EC leaf", PemOf("ec", valid), false, 0u, 0u, true},
        {"SM2 leaf", PemOf("sm2", valid), false, 0u, 1u, true},
        {"7 chain entries", Repeat(rsa, 7), false, 0u, 0u, true},
        {"8 chain entries", Repeat(rsa, 8), false, 17u, 0u, true},
        {"overdue", old, false, 4u, 0u, true},
        {"overdue with pki", old, true, 0u, 0u, false},
        {"not a certificate", "hello", false, 5u, 0u, true},
    };
    TestManager mgr;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each row, so a field left over from an earlier row cannot satisfy the
        // checks.
        cert::CertificateInfo rec;
        EXPECT_EQ(mgr.ParseImportCert(ImportOf(c.text), &rec, c.pki), c.expect);
        if (c.expect == 0u) {
            EXPECT_EQ(rec.gmFlag, c.gm);
            EXPECT_EQ(rec.alarm, c.alarm);
            // The size covers the whole text and not just the leaf: for the row with 7 entries it
            // is seven times the length of the single RSA PEM.
            EXPECT_EQ(rec.certFileSize, c.text.size());
            EXPECT_FALSE(rec.issuer.empty());
            EXPECT_EQ(rec.serial, "01");
        }
    }
}

TEST_F(ManagerBase, ListEntriesAreExactBytesInEveryTimeZone)
{
    vyra::test::CertSpec spec;
    spec.commonName = "list-subject";
    spec.serial = 0xab;
    spec.notBeforeText = "20250101000000Z";
    spec.notAfterText = "20450101000000Z";
    const std::string pem = PemOf("rsa", spec);
    const std::string path = dir_ + "list.pem";
    PutFile(path, pem);

    TestManager mgr;
    cert::CertificateInfo rec;
    ASSERT_EQ(mgr.ParseImportCert(ImportOf(pem), &rec, false), 0u);
    rec.index = 7;
    // The set sorts its values, so the entry must list 257, 261 and 32768 at offsets 4, 8 and 12,
    // whatever order they are written in here.
    rec.srvTypes = {261, 257, 0x8000};
    rec.certFileName = path;
    rec.prvKeyFileName = std::string(600, 'k');  // longer than its field: cut, still terminated
    ASSERT_EQ(mgr.AddCertInfo(mgr.MakeKey(rec.issuer, rec.serial), rec, 0u), 0u);

    const char *oldTz = getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned; afterwards oldTz only
    // tells whether the variable was set at all.
    const std::string savedTz = oldTz != nullptr ? oldTz : "";
    std::vector<std::vector<uint8_t>> replies;
    // On the first of January these zones are 13 hours apart, so a conversion through local time
    // would move the dates by 46800 seconds between the two replies.
    for (const char *tz : {"Asia/Shanghai", "America/New_York"}) {
        setenv("TZ", tz, 1);
        // Changing the variable alone does not reload the C library's zone data; tzset does.
        tzset();
        // Filled with 0xEE so that bytes the manager leaves unwritten show up: the zeros expected
        // below, such as the one at offset 16 after the last type, must really have been written.
        std::vector<uint8_t> buf(2 * CERT_LIST_ENTRY_LEN, 0xEE);
        // The number goes in as the room in the buffer and comes back as the entries written: 2
        // in, 1 out.
        CertListInfo list{2u, buf.data()};
        ASSERT_EQ(mgr.GetCertList(2u, &list), 0u);
        EXPECT_EQ(list.num, 1u);
        replies.push_back(std::vector<uint8_t>(buf.begin(), buf.begin() + CERT_LIST_ENTRY_LEN));
    }
    if (oldTz != nullptr) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_EQ(replies[0], replies[1]) << "the time zone changes nothing";

    const uint8_t *e = replies[0].data();
    // These helpers copy the bytes out instead of casting the pointer, so reading a field breaks
    // no alignment or aliasing rule.
    auto u32 = [e](size_t off) {
        uint32_t v;
        std::memcpy(&v, e + off, 4);
        return v;
    };
    auto i64 = [e](size_t off) {
        int64_t v;
        std::memcpy(&v, e + off, 8);
        return v;
    };
    auto u16 = [e](size_t off) {
        uint16_t v;
        std::memcpy(&v, e + off, 2);
        return v;
    };
    // Reads up to the first zero byte, so an exact match also shows that the field is terminated.
    auto text = [e](size_t off) { return std::string(reinterpret_cast<const char *>(e + off)); };
    EXPECT_EQ(u32(0), 7u);
    EXPECT_EQ(u32(4), 257u);
    EXPECT_EQ(u32(8), 261u);
    EXPECT_EQ(u32(12), 0x8000u);
    EXPECT_EQ(u32(16), 0u);
    EXPECT_EQ(u32(404), 3u);
    EXPECT_EQ(text(408), path);
    // The field runs from 920 to 1432, which is 512 bytes: 511 of the 600 characters and the
    // terminating zero.
    EXPECT_EQ(text(920), std::string(511, 'k'));
    EXPECT_EQ(text(1432), "");
    EXPECT_EQ(text(1944), "list-subject");
    EXPECT_EQ(text(2072), "list-subject");
    EXPECT_EQ(text(2200), "ab");
    EXPECT_EQ(u16(2328), 0u);
    EXPECT_EQ(u16(2842), 3u);
    EXPECT_EQ(u16(2844), 0u);
    // Midnight UTC on 1 January 2025 in seconds since 1970; the next value is the same moment in
    // 2045.
    EXPECT_EQ(i64(2848), 1735689600);
    EXPECT_EQ(i64(2856), 2366841600);
    EXPECT_EQ(e[2864], 1u);
    EXPECT_EQ(e[2865] | e[2866] | e[2867], 0);
    // This value depends on the day of the run, so only bounds are checked. The upper one, 20 *
    // 366 = 7320, lies just above the 7305 days between the two dates.
    EXPECT_GT(u32(2868), 0u);
    EXPECT_LT(u32(2868), 20u * 366u);
}

TEST_F(ManagerBase, CapacitySizesAndExport)
{
    TestManager mgr;
    std::vector<std::string> pems;
    for (int i = 0; i < 5; ++i) {
        vyra::test::CertSpec spec;
        spec.commonName = "cap-" + std::to_string(i);
        spec.serial = 0x100 + i;
        pems.push_back(PemOf("ec", spec));
        cert::CertificateInfo rec;
        ASSERT_EQ(mgr.ParseImportCert(ImportOf(pems.back()), &rec, false), 0u);
        // Requested once per round, after the previous record was added, so the five records take
        // ids 6 to 10.
        rec.index = mgr.NextCertId(0u);
        rec.certFileName = dir_ + "cap" + std::to_string(i) + ".pem";
        PutFile(rec.certFileName, pems.back());
        ASSERT_EQ(mgr.AddCertInfo(mgr.MakeKey(rec.issuer, rec.serial), rec, 0u), 0u);
    }
    EXPECT_EQ(mgr.GetCertNum(0u), 5u);
    EXPECT_EQ(mgr.GetCertNum(1u), 0u) << "platform 1 names the manager map";
    std::vector<uint8_t> buf(5 * CERT_LIST_ENTRY_LEN);
    // The buffer could hold all five entries, but the caller announces room for two, and that
    // number must limit the reply.
    CertListInfo list{2u, buf.data()};
    ASSERT_EQ(mgr.GetCertListOfPlatform(0u, &list), 0u);
    EXPECT_EQ(list.num, 2u);
    CertListInfo none{2u, nullptr};
    EXPECT_EQ(mgr.GetCertListOfPlatform(0u, &none), 1u);

    // Zeroed first, then filled with explicit lengths: the name and serial are copied without a
    // terminator, so issuerLen and snLen say where they end.
    CertId id{};
    id.issuerLen = 5;
    std::memcpy(id.issuer, "cap-3", 5);
    id.snLen = 6;
    std::memcpy(id.sn, "000103", 6);  // a stored serial is found by its normalised form
    EXPECT_EQ(mgr.GetCertSize(id), pems[3].size());
    std::vector<uint8_t> out(100, 0);
    // A buffer shorter than the file is no error: the export succeeds, fills all 100 bytes with
    // the start of the PEM and adds no terminator.
    CertBuf small{out.data(), 100u};
    ASSERT_EQ(mgr.ExportCert(id, &small), 0u);
    EXPECT_EQ(small.len, 100u);
    EXPECT_EQ(std::string(out.begin(), out.end()), pems[3].substr(0, 100));
    // Turns the serial into 000109, which no record has: the size is then 0 and the export returns
    // 1.
    id.sn[5] = '9';
    EXPECT_EQ(mgr.GetCertSize(id), 0u);
    CertBuf missing{out.data(), 100u};
    EXPECT_EQ(mgr.ExportCert(id, &missing), 1u);
    std::string name;
    EXPECT_TRUE(mgr.GetCertFileNameById(8u, 0u, &name));
    EXPECT_EQ(name, dir_ + "cap2.pem");
}

TEST_F(ManagerBase, CheckCertFileRepairsWhicheverSideIsWrong)
{
    TestManager mgr;
    const std::string good = "certificate text";
    std::string digest;
    // The digest is taken from the good text only, so it decides which of the two copies is the
    // right one.
    ASSERT_EQ(cert::GenBufHash(reinterpret_cast<const uint8_t *>(good.data()), good.size(), &digest), 0u);
    struct {
        const char *name;
        bool fileGood;
        bool backupGood;
        uint32_t expect;
    } cases[] = {
        {"both good", true, true, 0u},
        {"backup bad", true, false, 0u},
        {"file bad", false, true, 0u},
        {"both bad", false, false, 1u},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new name per row, so a file repaired in one row cannot help the next.
        const std::string path = dir_ + "check" + std::to_string(n++) + ".pem";
        const std::string backup = cert::GetBackupPath(path);
        ASSERT_FALSE(backup.empty());
        // Writing a file does not create its directory, so the backup's parent has to exist before
        // the backup is put there.
        ASSERT_EQ(cert::MultiCreateDir(backup.substr(0, backup.rfind('/')), 0700u), 0u);
        // The two bad texts differ from each other as well as from the good one. In the last row
        // neither copy matches the digest, so there is no source for a repair and the result is 1.
        PutFile(path, c.fileGood ? good : "tampered");
        PutFile(backup, c.backupGood ? good : "tampered too");
        EXPECT_EQ(mgr.CheckCertFile("check-key-long", path, digest), c.expect);
        if (c.expect == 0u) {
            EXPECT_EQ(ReadAll(path), good);
            EXPECT_EQ(ReadAll(backup), good);
        }
    }
    EXPECT_EQ(mgr.CheckCertFile("", dir_ + "x", digest), 1u);
}

TEST_F(ManagerBase, TrimSerialHeadReKeysOnce)
{
    TestManager mgr;
    cert::CertificateInfo rec;
    rec.index = 9;
    rec.issuer = "Trim CA";
    rec.serial = "0000ab";
    rec.certFileName = dir_ + "trim.pem";
    rec.certSha256 = std::string(64, 'a');
    // The issuer followed by the untrimmed serial, the form a record stored before the trimming
    // has.
    const std::string oldKey = "Trim CA0000ab";
    // The record goes into both the map and the index, because trimming has to re-key both.
    mgr.MapOf(0u)[oldKey].reset(new cert::CertificateInfo(rec));
    ASSERT_EQ(cert::CertXml::Instance().InsertSrvNode(oldKey, rec), 0u);
    // Marks the step as not done, so that the call below really trims.
    ASSERT_EQ(cert::CertXml::Instance().SetCompatibilityStep(1u, 0u), 0u);

    ASSERT_EQ(mgr.TrimSerialHead(), 0u);
    EXPECT_FALSE(mgr.HasCert(oldKey, 0u));
    // Both leading "00" pairs are gone: 0000ab becomes ab, in the key as well as in the record's
    // serial.
    ASSERT_TRUE(mgr.HasCert("Trim CAab", 0u));
    EXPECT_EQ(mgr.MapOf(0u)["Trim CAab"]->serial, "ab");
    EXPECT_TRUE(cert::CertXml::Instance().IsCompatibilityStepDone(1u));
    cert::CertInfoMap loaded;
    ASSERT_EQ(cert::CertXml::Instance().LoadCertList(cert::kCertKindSrv, loaded), 0u);
    // The index entry has moved to the new key; had the old one stayed, a later load would bring
    // back the same certificate twice.
    EXPECT_EQ(loaded.count(oldKey), 0u);
    ASSERT_EQ(loaded.count("Trim CAab"), 1u);
    EXPECT_EQ(loaded["Trim CAab"]->serial, "ab");

    // Once done, a later serial with "00" is left alone.
    mgr.MapOf(0u)["Late0011"].reset(new cert::CertificateInfo(rec));
    mgr.MapOf(0u)["Late0011"]->serial = "0011";
    // Emptied so that the message checked below can only come from the second call.
    certsrv::ClearServerLog();
    ASSERT_EQ(mgr.TrimSerialHead(), 0u);
    EXPECT_TRUE(mgr.HasCert("Late0011", 0u));
    EXPECT_TRUE(certsrv::ServerLogged("already trim 0 cert serialNum head 00"));
}

}  // namespace
}  // namespace manager_test
