// Import of service certificates through the service-certificate manager against a real store,
// a real index and the real key-management stand-in: new certificates taking their types (change
// events per type), the GM rule, re-imports by platform, the 802.1X key stored once, the count
// limit, refused requests, and a replacement by index that keeps the old certificate serving
// when the new one cannot be saved.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cert_file.h"
#include "cert_file_operator.h"
#include "cert_fresh_index.h"
#include "cert_frame.h"
#include "cert_recording_srv.h"
#include "cert_manager_srv.h"
#include "cert_paths.h"
#include "cert_service_env.h"
#include "cert_test_keys.h"
#include "cert_util.h"
#include "cert_xml.h"
#include "vyra_test_tls.h"

namespace srv_import_test {
namespace {

using vyra::test::PkeyPtr;
using vyra::test::X509Ptr;

constexpr char kPwd[] = "Import-pass-77";

using Srv = certsrv::RecordingSrv;

struct Leaf {
    std::string chain;
    std::string key;
    std::string mapKey;
    std::string sealedKey;  // the key encrypted under kPwd
};

Leaf MakeLeaf(const std::string &kind, const std::string &name, long serial)
{
    PkeyPtr key = kind == "rsa"    ? vyra::test::MakeRsaKey(2048)
                  : kind == "p384" ? PkeyPtr(EVP_EC_gen("P-384"))
                                   : certsrv::MakeKey(kind);
    static PkeyPtr caKey = certsrv::MakeKey("ec");
    static X509Ptr ca = [] {
        vyra::test::CertSpec s;
        s.commonName = "Import Test CA";
        s.isCa = true;
        return vyra::test::MakeCert(s, caKey.get());
    }();
    vyra::test::CertSpec spec;
    spec.commonName = name;
    spec.serial = serial;
    X509Ptr leafCert = vyra::test::MakeCert(spec, key.get(), ca.get(), caKey.get());
    EXPECT_NE(leafCert, nullptr);
    char hex[32];
    snprintf(hex, sizeof(hex), "%02lx", serial);
    std::string sn = hex;
    if (sn.size() % 2u != 0u) {
        sn = "0" + sn;
    }
    return Leaf{vyra::test::CertPem(leafCert.get()) + vyra::test::CertPem(ca.get()), certsrv::KeyPem(key.get()),
                "Import Test CA" + cert::CertFile::NormaliseSerial(sn),
                certsrv::KeyPem(key.get(), kPwd, EVP_aes_256_cbc())};
}

struct Request {
    std::string cert;
    std::string key;
    std::string pwd;
    std::vector<uint32_t> types;
    cert::CertSrvImportInfo info;
    Request(const Leaf &l, std::vector<uint32_t> t, bool withKey = true)
        : cert(l.chain), key(withKey ? l.key : ""), pwd(withKey ? kPwd : ""), types(std::move(t))
    {
        info.certData = cert.data();
        info.certLen = static_cast<uint32_t>(cert.size());
        info.keyData = key.empty() ? nullptr : &key[0];
        info.keyLen = static_cast<uint32_t>(key.size());
        info.pwd = pwd.empty() ? nullptr : &pwd[0];
        info.pwdLen = static_cast<uint32_t>(pwd.size());
        info.srvTypes = types.empty() ? nullptr : types.data();
        info.srvTypeNum = static_cast<uint32_t>(types.size());
    }
};

bool AllZero(const std::string &s)
{
    for (char c : s) {
        if (c != 0) {
            return false;
        }
    }
    return true;
}

class SrvImport : public certsrv::FreshIndexTest {
protected:
    void SetUp() override
    {
        certsrv::FreshIndexTest::SetUp();
        cert::CertXml::Instance().SetEnableTEE(false);
    }
    void TearDown() override
    {
        cert::CertOperatorSetWriteForTest(nullptr);
        certsrv::FreshIndexTest::TearDown();
    }
};

TEST_F(SrvImport, NewCertificatesTakeTheirTypes)
{
    Srv m;
    m.SetNotifyEnable(true);
    Leaf web = MakeLeaf("rsa", "import-web", 0x21);
    Request r(web, {0x105, 0x107});
    ASSERT_EQ(m.ImportCert({0u, 2u}, &r.info), 0u);
    EXPECT_TRUE(AllZero(r.key) && AllZero(r.pwd)) << "the caller's secrets are wiped";
    const cert::CertificateInfo *rec = m.Find(web.mapKey);
    ASSERT_NE(rec, nullptr) << web.mapKey;
    EXPECT_EQ(rec->index, 6u);
    EXPECT_EQ(rec->srvTypes, (std::set<uint16_t>{0x105, 0x107}));
    EXPECT_EQ(m.HolderOf(0x105), web.mapKey);
    EXPECT_EQ(m.events, (std::vector<uint32_t>{0x105, 0x107}));
    struct stat st {};
    ASSERT_EQ(stat(rec->prvKeyFileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // SM2: the web type is refused, the sign type taken over from its holder.
    Leaf sm2a = MakeLeaf("sm2", "import-sm2-a", 0x31);
    Leaf sm2b = MakeLeaf("sm2", "import-sm2-b", 0x32);
    Request bad(sm2a, {0x105});
    EXPECT_EQ(m.ImportCert({0u, 2u}, &bad.info), 2u);
    Request a(sm2a, {0x104});
    ASSERT_EQ(m.ImportCert({0u, 2u}, &a.info), 0u);
    Request b(sm2b, {0x104});
    ASSERT_EQ(m.ImportCert({0u, 2u}, &b.info), 0u);
    EXPECT_EQ(m.HolderOf(0x104), sm2b.mapKey);
    EXPECT_EQ(m.Find(sm2a.mapKey), nullptr) << "the previous holder left without types is deleted";
    EXPECT_EQ(m.events.back(), 0x104u);

    cert::CertInfoMap loaded;
    ASSERT_EQ(cert::CertXml::Instance().LoadCertList(cert::kCertKindSrv, loaded), 0u);
    EXPECT_EQ(loaded.size(), 2u);
    ASSERT_EQ(loaded.count(web.mapKey), 1u);
    EXPECT_EQ(loaded[web.mapKey]->srvTypes, (std::set<uint16_t>{0x105, 0x107}));
}

// GM means SM2: ECDSA leaves of any curve are ordinary service certificates like RSA ones,
// refused only for the GM types; an SM2 leaf is the other way round. The record's GM flag says so.
TEST_F(SrvImport, EcdsaLeavesServeOrdinaryTypesAndOnlySm2IsGm)
{
    struct Case {
        const char *kind;
        bool gm;
    } kinds[] = {{"ec", false}, {"p384", false}, {"rsa", false}, {"sm2", true}};
    const uint32_t ordinary[] = {0x105, 0x107, 0x108};
    const uint32_t gmTypes[] = {0x104, 0x103};
    long serial = 0x90;
    for (const Case &k : kinds) {
        auto check = [&](uint32_t type, bool gmType) {
            SCOPED_TRACE(std::string(k.kind) + " for type " + std::to_string(type));
            Srv m;
            Leaf leaf = MakeLeaf(k.kind, std::string("import-kind-") + k.kind + "-" + std::to_string(type), ++serial);
            Request r(leaf, {type});
            const uint32_t ret = m.ImportCert({0u, 2u}, &r.info);
            if (gmType != k.gm) {
                EXPECT_EQ(ret, 2u);
                EXPECT_EQ(m.Find(leaf.mapKey), nullptr);
                return;
            }
            ASSERT_EQ(ret, 0u);
            const cert::CertificateInfo *rec = m.Find(leaf.mapKey);
            ASSERT_NE(rec, nullptr);
            EXPECT_EQ(rec->gmFlag, k.gm ? 1u : 0u);
            EXPECT_EQ(m.HolderOf(static_cast<uint16_t>(type)), leaf.mapKey);
        };
        for (uint32_t t : ordinary) {
            check(t, false);
        }
        for (uint32_t t : gmTypes) {
            check(t, true);
        }
    }
    // The predicate on the keys themselves: an EC key on the SM2 curve is SM2 as well.
    PkeyPtr onSm2Curve(EVP_EC_gen("SM2"));
    ASSERT_NE(onSm2Curve, nullptr);
    EXPECT_TRUE(cert::CertFile::IsSm2Key(onSm2Curve.get()));
    EXPECT_TRUE(cert::CertFile::IsSm2Key(certsrv::MakeKey("sm2").get()));
    EXPECT_FALSE(cert::CertFile::IsSm2Key(certsrv::MakeKey("ec").get()));
    EXPECT_FALSE(cert::CertFile::IsSm2Key(PkeyPtr(EVP_EC_gen("P-384")).get()));
    EXPECT_FALSE(cert::CertFile::IsSm2Key(vyra::test::MakeRsaKey(2048).get()));
}

// A stored certificate named again for another type takes it only with its own key, opened by
// the password given: the public certificate alone binds the stored key to no further service.
TEST_F(SrvImport, ReImportForAnotherTypeMustProveTheKey)
{
    Srv m;
    Leaf leaf = MakeLeaf("rsa", "import-prove", 0x61);
    Leaf other = MakeLeaf("rsa", "import-prove-other", 0x62);
    Request first(leaf, {0x105});
    ASSERT_EQ(m.ImportCert({0u, 2u}, &first.info), 0u);
    struct Case {
        const char *what;
        std::string key;
        std::string pwd;
        bool taken;
    } cases[] = {
        {"no key", "", kPwd, false},
        {"a garbage key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", kPwd, false},
        {"another certificate's key", other.key, kPwd, false},
        {"its key sealed, a wrong password", leaf.sealedKey, "Wrong-pass-88", false},
        {"its key sealed, its password", leaf.sealedKey, kPwd, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Request again(leaf, {0x107});
        again.key = c.key;
        again.pwd = c.pwd;
        again.info.keyData = again.key.empty() ? nullptr : &again.key[0];
        again.info.keyLen = static_cast<uint32_t>(again.key.size());
        again.info.pwd = &again.pwd[0];
        again.info.pwdLen = static_cast<uint32_t>(again.pwd.size());
        const uint32_t ret = m.ImportCert({0u, 2u}, &again.info);
        const cert::CertificateInfo *rec = m.Find(leaf.mapKey);
        ASSERT_NE(rec, nullptr);
        if (c.taken) {
            EXPECT_EQ(ret, 0u);
            EXPECT_EQ(rec->srvTypes, (std::set<uint16_t>{0x105, 0x107}));
            EXPECT_EQ(m.HolderOf(0x107), leaf.mapKey);
        } else {
            EXPECT_NE(ret, 0u);
            EXPECT_EQ(rec->srvTypes, (std::set<uint16_t>{0x105}));
            EXPECT_NE(m.HolderOf(0x107), leaf.mapKey);
        }
    }
}

TEST_F(SrvImport, RefusalsAndTheCountLimit)
{
    Srv m;
    Leaf leaf = MakeLeaf("rsa", "import-refused", 0x41);
    struct {
        const char *name;
        cert::CertKindPair pair;
        std::vector<uint32_t> types;
        uint32_t expect;
    } cases[] = {
        {"kind 4", {4u, 0u}, {0x105}, 1u},
        {"platform 3", {0u, 3u}, {0x105}, 1u},
        {"kind 3", {3u, 0u}, {0x102}, 1u},
        {"the initial mark named", {0u, 2u}, {0x105, 0x8000}, 1u},
        {"type 0x10B", {0u, 2u}, {0x10B}, 1u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Request r(leaf, c.types);
        EXPECT_EQ(m.ImportCert(c.pair, &r.info), c.expect);
        EXPECT_TRUE(AllZero(r.key));
    }
    EXPECT_TRUE(m.MapOf().empty());
    Request direct(leaf, {0x105, 0x8000});
    EXPECT_EQ(m.ImportSrvCert({0u, 2u}, &direct.info, true, false, 0u), 0u) << "start-up may store the mark";
    EXPECT_EQ(m.Find(leaf.mapKey)->srvTypes, (std::set<uint16_t>{0x105, 0x8000}));

    for (int i = 0; m.MapOf().size() < cert::kSrvCertMax; ++i) {
        m.MapOf()["filler" + std::to_string(i)].reset(new cert::CertificateInfo());
    }
    Request again(leaf, {0x106});
    EXPECT_EQ(m.ImportCert({0u, 2u}, &again.info), 3u) << "also a re-import at 30";
    EXPECT_TRUE(certsrv::ServerLogged("import: cur cert size 30 out of max 30"));
    EXPECT_EQ(m.OnJks2PemResult(0u, 1u), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("not doing jks2pem, err"));
}

TEST_F(SrvImport, ReImportsByPlatformAndThe8021xKeyOnce)
{
    Srv m;
    Leaf leaf = MakeLeaf("rsa", "import-again", 0x51);
    Request first(leaf, {0x105});
    ASSERT_EQ(m.ImportSrvCert({0u, 2u}, &first.info, false, false, 0u), 0u) << "stored without its key";
    EXPECT_TRUE(m.Find(leaf.mapKey)->prvKeyFileName.empty());

    Request none(leaf, {});
    EXPECT_EQ(m.ImportCert({0u, 0u}, &none.info), cert::kCertErrNothingToChange);
    Request dot1x(leaf, {0x101});
    ASSERT_EQ(m.ImportCert({0u, 0u}, &dot1x.info), 0u);
    const cert::CertificateInfo *rec = m.Find(leaf.mapKey);
    EXPECT_EQ(rec->prvKeyFileName, rec->certFileName + ".prvkey");
    EXPECT_EQ(rec->srvTypes, (std::set<uint16_t>{0x101, 0x105}));
    struct stat before {};
    ASSERT_EQ(stat(rec->prvKeyFileName.c_str(), &before), 0);
    Request dot1xAgain(leaf, {0x101});
    ASSERT_EQ(m.ImportCert({0u, 0u}, &dot1xAgain.info), 0u);
    struct stat after {};
    ASSERT_EQ(stat(rec->prvKeyFileName.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "the key files are written once";
    Request mgr(leaf, {0x101});
    EXPECT_EQ(m.ImportCert({0u, 1u}, &mgr.info), 0u) << "platform 1: nothing to change is no failure";
}

// Fails every write of the store's writer.
uint32_t FailWrite(const std::string &, const uint8_t *, size_t, uint32_t) { return 1u; }

TEST_F(SrvImport, ReplacementByIndexKeepsTheOldCertificateWhenTheNewOneCannotBeSaved)
{
    Srv m;
    Leaf oldLeaf = MakeLeaf("rsa", "import-old", 0x61);
    Leaf newLeaf = MakeLeaf("rsa", "import-new", 0x62);
    Request old(oldLeaf, {0x105, 0x107});
    ASSERT_EQ(m.ImportSrvCert({0u, 2u}, &old.info, true, true, 1u), 0u);
    ASSERT_EQ(m.Find(oldLeaf.mapKey)->index, 1u);

    cert::CertOperatorSetWriteForTest(FailWrite);
    Request failing(newLeaf, {});
    EXPECT_NE(m.ImportSrvCert({0u, 2u}, &failing.info, true, true, 1u), 0u);
    cert::CertOperatorSetWriteForTest(nullptr);
    ASSERT_NE(m.Find(oldLeaf.mapKey), nullptr) << "the old certificate still serves";
    EXPECT_EQ(m.HolderOf(0x105), oldLeaf.mapKey);
    EXPECT_EQ(m.Find(newLeaf.mapKey), nullptr);

    Request ok(newLeaf, {});
    ASSERT_EQ(m.ImportSrvCert({0u, 2u}, &ok.info, true, true, 1u), 0u);
    ASSERT_NE(m.Find(newLeaf.mapKey), nullptr);
    EXPECT_EQ(m.Find(newLeaf.mapKey)->index, 1u);
    EXPECT_EQ(m.Find(newLeaf.mapKey)->srvTypes, (std::set<uint16_t>{0x105, 0x107}));
    EXPECT_EQ(m.HolderOf(0x105), newLeaf.mapKey);
    EXPECT_EQ(m.Find(oldLeaf.mapKey), nullptr) << "the replaced certificate is gone";
}

TEST_F(SrvImport, FetchByServiceType)
{
    Srv m;
    Leaf web = MakeLeaf("rsa", "fetch-web", 0x71);
    Leaf dot1x = MakeLeaf("rsa", "fetch-dot1x", 0x72);
    Request a(web, {0x105});
    ASSERT_EQ(m.ImportCert({0u, 2u}, &a.info), 0u);
    Request b(dot1x, {0x101, 0x106});
    ASSERT_EQ(m.ImportCert({0u, 2u}, &b.info), 0u);
    const cert::CertificateInfo *rec = m.Find(web.mapKey);
    ASSERT_NE(rec, nullptr);

    cert::SrvCertSizes sizes{};
    ASSERT_EQ(m.GetExpectedSrvCertSize(0x105, &sizes), 0u);
    EXPECT_EQ(sizes.certSize, web.chain.size());
    EXPECT_EQ(sizes.keySize, rec->prvKeyFileSize);
    EXPECT_EQ(sizes.pwdSize, sizeof(kPwd) - 1u);
    {
        cert::SrvCertContent c;
        ASSERT_EQ(m.GetServiceCert(0x105, &c), 0u);
        EXPECT_EQ(c.cert, web.chain);
        EXPECT_EQ(c.key.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
        EXPECT_EQ(std::string(c.pwd, c.pwdLen), kPwd) << "the clear password comes back";
    }
    std::string key;
    EXPECT_EQ(m.GetSrvCertId(0x105, &key), 0u);
    EXPECT_EQ(key, web.mapKey);

    // The secure store on: the web certificate without key and password, 802.1X with both.
    cert::CertXml::Instance().SetEnableTEE(true);
    {
        cert::SrvCertContent c;
        ASSERT_EQ(m.GetServiceCert(0x105, &c), 0u);
        EXPECT_TRUE(c.key.empty());
        EXPECT_EQ(c.pwdLen, 0u);
        cert::SrvCertContent d;
        ASSERT_EQ(m.GetServiceCert(0x101, &d), 0u);
        EXPECT_FALSE(d.key.empty());
        EXPECT_EQ(std::string(d.pwd, d.pwdLen), kPwd);
        cert::SrvCertContent e;
        ASSERT_EQ(m.GetServiceCert(0x106, &e), 0u);
        EXPECT_TRUE(e.key.empty());
    }
    cert::CertXml::Instance().SetEnableTEE(false);

    // A missing password file: certificate and key still, an empty password, result 0.
    ASSERT_EQ(unlink(rec->prvKeyPwdFileName.c_str()), 0);
    {
        cert::SrvCertContent c;
        EXPECT_EQ(m.GetServiceCert(0x105, &c), 0u);
        EXPECT_FALSE(c.key.empty());
        EXPECT_EQ(c.pwdLen, 0u);
        EXPECT_TRUE(certsrv::ServerLogged("read srv cert pwdEncode failed!"));
    }
    // Nobody holds the type: 9, and the key out is left alone.
    cert::SrvCertContent none;
    EXPECT_EQ(m.GetServiceCert(0x109, &none), 9u);
    EXPECT_EQ(m.GetExpectedSrvCertSize(0x109, &sizes), 9u);
    EXPECT_EQ(sizes.certSize, 0u);
    std::string untouched = "as it was";
    EXPECT_EQ(m.GetSrvCertId(0x109, &untouched), 0u);
    EXPECT_EQ(untouched, "as it was");
    EXPECT_EQ(m.ModifyCertFlag(web.mapKey, 0x105, false, false), 0u);
    EXPECT_EQ(m.GetServiceCert(0x105, &none), 9u) << "a disabled type is served by nobody";
}

}  // namespace
}  // namespace srv_import_test
