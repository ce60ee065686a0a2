// The service-certificate manager coming up over what an earlier run stored: a new manager over
// the same index and files serves the same certificates and types, announces every type in
// ascending order once it may, the later key wins a type two stored records claim, the one-time
// SIP/BFCP step, the moves of service types between the PKI and VC certificates, and the
// deletion of certificates the configuration names.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cert_fresh_index.h"
#include "cert_manager_srv.h"
#include "cert_recording_srv.h"
#include "cert_request_fixture.h"
#include "cert_xml.h"

namespace srv_startup_test {
namespace {

using certsrv::TestCa;
using certsrv::TestLeaf;
using Srv = certsrv::RecordingSrv;

uint32_t ImportInto(cert::CertManagerSrv &m, const TestLeaf &leaf, std::vector<uint32_t> types, bool keepIndex = false,
                    uint32_t index = 0u)
{
    std::string chain = leaf.chain;
    std::string key = leaf.keyPem;
    std::string pwd = certsrv::kReqPwd;
    cert::CertSrvImportInfo info;
    info.certData = chain.data();
    info.certLen = static_cast<uint32_t>(chain.size());
    info.keyData = &key[0];
    info.keyLen = static_cast<uint32_t>(key.size());
    info.pwd = &pwd[0];
    info.pwdLen = static_cast<uint32_t>(pwd.size());
    info.srvTypes = types.empty() ? nullptr : types.data();
    info.srvTypeNum = static_cast<uint32_t>(types.size());
    return keepIndex ? m.ImportSrvCert({0u, 2u}, &info, true, true, index) : m.ImportCert({0u, 2u}, &info);
}

class SrvStartup : public certsrv::FreshIndexTest {
protected:
    void SetUp() override
    {
        certsrv::FreshIndexTest::SetUp();
        cert::CertXml::Instance().SetEnableTEE(false);
    }
};

TEST_F(SrvStartup, ARestartServesWhatWasStoredAndAnnouncesItsTypesInOrder)
{
    TestCa ca = certsrv::MakeTestCa("rsa", "Startup CA");
    TestLeaf a = certsrv::MakeTestLeaf("rsa", ca, "start-a", 0x11);
    TestLeaf b = certsrv::MakeTestLeaf("rsa", ca, "start-b", 0x12);
    {
        Srv first;
        first.SetNotifyEnable(true);
        ASSERT_EQ(ImportInto(first, a, {0x109, 0x105}), 0u);
        ASSERT_EQ(ImportInto(first, b, {0x106}), 0u);
    }
    // Two stored records both claiming SIP: the later key holds it after the start.
    cert::CertInfoMap stored;
    ASSERT_EQ(cert::CertXml::Instance().LoadCertList(cert::kCertKindSrv, stored), 0u);
    for (auto &item : stored) {
        item.second->srvTypes.insert(static_cast<uint16_t>(cert::kSrvTypeSip));
        ASSERT_EQ(cert::CertXml::Instance().InsertSrvNode(item.first, *item.second), 0u);
    }
    ASSERT_LT(a.mapKey, b.mapKey);

    Srv second;
    second.events.clear();
    ASSERT_EQ(second.InitCertMap(), 0u);
    EXPECT_EQ(second.HolderOf(0x105), a.mapKey);
    EXPECT_EQ(second.HolderOf(0x109), a.mapKey);
    EXPECT_EQ(second.HolderOf(0x106), b.mapKey);
    EXPECT_EQ(second.HolderOf(cert::kSrvTypeSip), b.mapKey);
    // Event 0 for every held type, ascending, once the manager may announce.
    EXPECT_EQ(second.events, (std::vector<uint32_t>{0x105, 0x106, 0x107, 0x109}));
    // What it serves is what was stored.
    cert::SrvCertContent content;
    ASSERT_EQ(second.GetServiceCert(0x105, &content), 0u);
    EXPECT_EQ(content.cert, a.chain);
    EXPECT_EQ(std::string(content.pwd, content.pwdLen), certsrv::kReqPwd);
    EXPECT_TRUE(certsrv::ServerLogged("init srv cert from xml"));
    // A second load over a filled map is refused.
    EXPECT_EQ(second.InitCertMap(), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("get srv cert from xml fail"));
}

TEST_F(SrvStartup, TheSipStepRunsOnceAndOnlyOntoTheVer1Certificate)
{
    TestCa ca = certsrv::MakeTestCa("rsa", "Sip CA");
    TestLeaf ver1 = certsrv::MakeTestLeaf("rsa", ca, "ver1", 0x21);
    cert::CertXml &xml = cert::CertXml::Instance();
    struct Case {
        const char *what;
        bool ver1Stored;
        bool bitBefore;
        bool sipOnVer1;
        bool bitAfter;
    } cases[] = {
        {"no ver1 certificate: stays pending", false, false, false, false},
        {"already done: untouched", true, true, false, true},
        {"moves SIP and BFCP", true, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetIndexFiles();
        {
            Srv seed;
            if (c.ver1Stored) {
                ASSERT_EQ(ImportInto(seed, ver1, {0x106}, true, 1u), 0u);
            }
        }
        ASSERT_EQ(xml.SetCompatibilityStep(0u, c.bitBefore ? 1u : 0u), 0u);
        Srv m;
        ASSERT_EQ(m.InitCertMap(), 0u);
        EXPECT_EQ(m.HolderOf(cert::kSrvTypeSip) == ver1.mapKey, c.sipOnVer1);
        EXPECT_EQ(m.HolderOf(cert::kSrvTypeBfcp) == ver1.mapKey, c.sipOnVer1);
        EXPECT_EQ(xml.IsCompatibilityStepDone(0u), c.bitAfter);
    }
}

TEST_F(SrvStartup, ServiceTypesMoveBetweenThePkiAndVcCertificates)
{
    TestCa ca = certsrv::MakeTestCa("rsa", "Exchange CA");
    TestLeaf pki = certsrv::MakeTestLeaf("rsa", ca, "pki", 0x31);
    TestLeaf vc = certsrv::MakeTestLeaf("rsa", ca, "vc", 0x32);
    Srv m;
    m.SetNotifyEnable(true);
    EXPECT_EQ(m.ExchangeSrvType(0u), 1u) << "neither certificate stored";
    EXPECT_TRUE(certsrv::ServerLogged("not all cert exist src:0, dst:0"));
    ASSERT_EQ(ImportInto(m, pki, {0x105, 0x106}, true, 0u), 0u);
    ASSERT_EQ(ImportInto(m, vc, {0x109}, true, 1u), 0u);
    struct Case {
        uint32_t version;
        uint32_t result;
        const std::string *webHolder;
    } cases[] = {
        {2u, 0u, &pki.mapKey},  // MiniCA: nothing moves
        {3u, 1u, &pki.mapKey},  // unknown
        {0u, 0u, &vc.mapKey},   // VC: the PKI certificate's types go to the VC one
        {1u, 0u, &pki.mapKey},  // PKI: and back
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(m.ExchangeSrvType(c.version), c.result);
        EXPECT_EQ(m.HolderOf(cert::kSrvTypeWeb), *c.webHolder);
    }
    cert::CertificateInfo copy;
    EXPECT_EQ(m.GetSrvCertInfo(vc.mapKey, 0u, &copy), 0u);
    EXPECT_EQ(m.GetSrvCertInfo("nobody", 0u, &copy), 1u);
    // Without a device serial number there is no Ossa certificate to change from.
    EXPECT_FALSE(m.NeedAutoChangeToVcCert());
    EXPECT_EQ(m.AutoChangeToVcCert(), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("cant find ossa cert, stop auto change to vc cert"));
    // Every stored certificate once, whatever its map.
    std::vector<cert::CertificateInfo> unique;
    ASSERT_EQ(m.GetUniqueCertList(&unique), 0u);
    EXPECT_EQ(unique.size(), 2u);
}

TEST_F(SrvStartup, TheFactoryInitialCertificateGoesOnlyWhenItNeverStarted)
{
    TestCa factory = certsrv::MakeTestCa("rsa", "Vyra Factory Initial CA");
    struct Case {
        const char *what;
        const char *notBefore;
        bool deleted;
    } cases[] = {
        {"a start in 1900 marks the unprovisioned certificate", "19000101000000Z", true},
        {"a real start keeps it", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetIndexFiles();
        certsrv::ClearServerLog();
        TestLeaf leaf;
        leaf.key = vyra::test::MakeRsaKey(2048);
        vyra::test::CertSpec spec;
        spec.commonName = "factory-initial";
        spec.serial = 0x0b;
        spec.notBeforeText = c.notBefore;
        leaf.cert = vyra::test::MakeCert(spec, leaf.key.get(), factory.cert.get(), factory.key.get());
        leaf.chain = vyra::test::CertPem(leaf.cert.get()) + vyra::test::CertPem(factory.cert.get());
        leaf.keyPem = certsrv::KeyPem(leaf.key.get());
        leaf.mapKey = factory.name + "0b";
        Srv m;
        ASSERT_EQ(ImportInto(m, leaf, {0x106}, true, 2u), 0u);
        ASSERT_NE(m.Find(leaf.mapKey), nullptr);
        EXPECT_EQ(m.DeleteInitialCert(), 0u);
        EXPECT_TRUE(certsrv::ServerLogged(c.deleted ? "Get serialNums:1." : "Get serialNums:0."));
        EXPECT_EQ(m.Find(leaf.mapKey) == nullptr, c.deleted);
    }
}

}  // namespace
}  // namespace srv_startup_test
