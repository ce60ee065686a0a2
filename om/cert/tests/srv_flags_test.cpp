// Deletion and service-type changes of the service-certificate manager over a fresh instance
// and a real index: the delete rules by platform, the initial certificate's expiry rule, enabling
// 802.1X without a stored key, merges with and without orphan deletion, change events counted
// per type, and a flag toggle racing a forced delete.
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

namespace srv_flags_test {
namespace {

// Records the change events it would publish (the broadcast itself is the bus's).
struct Srv : certsrv::RecordingSrv {
    void Put(const std::string &issuer, std::set<uint16_t> types, const std::string &file = "")
    {
        cert::CertificateInfo r;
        r.index = NextCertId(0u);
        r.issuer = issuer;
        r.serial = "01";
        r.srvTypes = types;
        r.certFileName = file;
        r.prvKeyPwdFileSize = 0;
        const std::string key = issuer + "01";
        // As the store does: the other task may be changing the same records.
        std::lock_guard<std::recursive_mutex> lock(mu_);
        MapOf()[key].reset(new cert::CertificateInfo(r));
        for (uint16_t t : types) {
            if (t != cert::kSrvTypeOriginal) {
                certFlagMap_[t] = key;
            }
        }
    }
    std::set<uint16_t> TypesOf(const std::string &issuer)
    {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        auto it = MapOf().find(issuer + "01");
        return it == MapOf().end() ? std::set<uint16_t>{} : it->second->srvTypes;
    }
    bool Has(const std::string &issuer) { return HasCert(issuer + "01", 0u); }
};

CertId IdOf(const std::string &issuer, uint32_t is8021x = 0u)
{
    CertId id{};
    id.issuerLen = static_cast<uint32_t>(issuer.size());
    std::memcpy(id.issuer, issuer.data(), issuer.size());
    id.snLen = 2;
    std::memcpy(id.sn, "01", 2);
    id.is8021x = is8021x;
    return id;
}

cert::CertDeleteSelector Selector(uint32_t platform, std::vector<uint32_t> types = {})
{
    cert::CertDeleteSelector s{};
    s.kind = 0;
    s.platform = platform;
    s.typeNum = static_cast<uint32_t>(types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        s.types[i] = types[i];
    }
    return s;
}

std::string CertFileValidFor(const std::string &name, long days)
{
    vyra::test::PkeyPtr key = certsrv::MakeKey("ec");
    vyra::test::CertSpec spec;
    spec.commonName = name;
    spec.days = days;
    vyra::test::X509Ptr cert = vyra::test::MakeCert(spec, key.get());
    const std::string path = cert::GetSrvCertDir() + name + ".pem";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << vyra::test::CertPem(cert.get());
    return path;
}

using SrvFlags = certsrv::FreshIndexTest;

TEST_F(SrvFlags, DeleteRulesByPlatform)
{
    Srv m;
    m.SetNotifyEnable(true);
    m.Put("Web", {0x105});
    m.Put("Dot1x", {0x101, 0x105 + 1});
    m.Put("Mgr", {0x10A, 0x109});

    cert::CertDeleteSelector s = Selector(0u);
    EXPECT_EQ(m.DeleteCert(&s, IdOf("Web")), cert::kCertErrInUse) << "the web page may not take a serving type";
    EXPECT_TRUE(m.Has("Web"));
    EXPECT_EQ(m.TypesOf("Web"), (std::set<uint16_t>{0x105}));

    s = Selector(0u);
    EXPECT_EQ(m.DeleteCert(&s, IdOf("Dot1x", 1u)), 0u);
    EXPECT_TRUE(m.Has("Dot1x")) << "it still serves projection";
    EXPECT_EQ(m.TypesOf("Dot1x"), (std::set<uint16_t>{0x106}));
    EXPECT_EQ(m.HolderOf(0x101), "");

    s = Selector(1u, {0x105});
    EXPECT_EQ(m.DeleteCert(&s, IdOf("Mgr")), 0u);
    EXPECT_EQ(m.TypesOf("Mgr"), (std::set<uint16_t>{0x109})) << "platform 1 gives up 0x10A only";
    EXPECT_EQ(m.TypesOf("Web"), (std::set<uint16_t>{0x105}));

    s = Selector(2u, {0x109});
    EXPECT_EQ(m.DeleteCert(&s, IdOf("Mgr")), 0u);
    EXPECT_FALSE(m.Has("Mgr")) << "left without types, it goes";

    s = Selector(2u, {0x8000});
    EXPECT_EQ(m.DeleteCert(&s, IdOf("Web")), 1u) << "requests name 0x101..0x10A only";
    s = Selector(2u);
    EXPECT_EQ(m.DeleteCert(&s, IdOf("Nobody")), cert::kCertErrNoCert);
    EXPECT_EQ(m.events, (std::vector<uint32_t>{0x101, 0x10A, 0x109}));
}

TEST_F(SrvFlags, InitialCertificateGoesOnlyWhenExpiring)
{
    Srv m;
    m.Put("InitValid", {0x8000}, CertFileValidFor("InitValid", 400));
    m.Put("InitSoon", {0x8000}, CertFileValidFor("InitSoon", 30));
    cert::CertDeleteSelector s = Selector(2u);
    EXPECT_EQ(m.DeleteCert(&s, IdOf("InitValid")), cert::kCertErrInUseOriginal);
    EXPECT_TRUE(m.Has("InitValid"));
    s = Selector(2u);
    EXPECT_EQ(m.DeleteCert(&s, IdOf("InitSoon")), 0u);
    EXPECT_FALSE(m.Has("InitSoon"));
    EXPECT_TRUE(certsrv::ServerLogged("initial but overdue or will overdue, allow del"));
    s = Selector(2u);
    EXPECT_EQ(m.ForceDeleteCert(&s, IdOf("InitValid"), true), 0u);
    EXPECT_FALSE(m.Has("InitValid"));
}

TEST_F(SrvFlags, ModifyAndMerge)
{
    Srv m;
    m.Put("Web", {0x105});
    m.Put("Sip", {0x107});
    m.Put("Other", {0x106});
    certsrv::ClearServerLog();
    EXPECT_EQ(m.ModifyCertFlag("Web01", 0x101, true, false), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("cert enable 8021x, but not save key to ree"));
    EXPECT_EQ(m.ModifyCertFlag("Web01", 0x8000, true, false), 1u);
    EXPECT_EQ(m.ModifyCertFlag("Nobody01", 0x105, true, false), cert::kCertErrNoCert);
    EXPECT_TRUE(m.events.empty()) << "no events before the start-up allows them";

    m.SetNotifyEnable(true);
    EXPECT_EQ(m.MergeCertTypeFlags("Web01", {0x107}, true), 0u);
    EXPECT_EQ(m.TypesOf("Web"), (std::set<uint16_t>{0x105, 0x107}));
    EXPECT_FALSE(m.Has("Sip")) << "the orphaned holder of 0x107 is deleted";
    EXPECT_EQ(m.HolderOf(0x107), "Web01");
    EXPECT_EQ(m.events, (std::vector<uint32_t>{0x107}));

    certsrv::ClearServerLog();
    EXPECT_EQ(m.MergeCertTypeFlags("Web01", {0x8000, 0x105, 0x107}, true), 0u);
    EXPECT_TRUE(certsrv::ServerLogged("srvType only change orignal"));
    EXPECT_EQ(m.MergeCertTypeFlags("Web01", {0x8000, 0x105, 0x107}, true), cert::kCertErrFlag);
    EXPECT_EQ(m.events.size(), 1u) << "no event without a holder change";

    // The web certificate loses its last type to another certificate but is kept.
    EXPECT_EQ(m.ModifyCertFlag("Web01", 0x107, false, false), 0u);
    EXPECT_EQ(m.MergeCertTypeFlags("Other01", {0x105}, true), 0u);
    EXPECT_TRUE(m.Has("Web")) << "the web certificate of the start of the change is kept";
    EXPECT_EQ(m.TypesOf("Web"), (std::set<uint16_t>{0x8000}));
    EXPECT_EQ(m.events, (std::vector<uint32_t>{0x107, 0x107, 0x105}));

    EXPECT_EQ(m.SetAlarmFlag("Other01", false), 0u);
    cert::CertInfoMap loaded;
    ASSERT_EQ(cert::CertXml::Instance().LoadCertList(cert::kCertKindSrv, loaded), 0u);
    ASSERT_EQ(loaded.count("Other01"), 1u);
    EXPECT_FALSE(loaded["Other01"]->alarm);
    EXPECT_EQ(loaded["Other01"]->srvTypes, (std::set<uint16_t>{0x105, 0x106}));
    EXPECT_EQ(m.SetAlarmFlag("Nobody01", false), 1u);
}

TEST_F(SrvFlags, FlagToggleRacesForcedDelete)
{
    Srv m;
    // Every change rewrites the index; flushing it to the disk is not what this test is about.
    cert::CertSyncFunc oldSync = cert::CertSetSyncSeam([](int) { return 0; });
    constexpr int kRounds = 500;  // each round rewrites the index file several times
    std::atomic<int> round{0};
    std::atomic<bool> stop{false};
    std::thread toggler([&] {
        while (!stop.load()) {
            (void)m.ModifyCertFlag("Race01", 0x106, true, false);
            (void)m.ModifyCertFlag("Race01", 0x106, false, false);
            (void)m.SetAlarmFlag("Race01", round.load() % 2 == 0);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        round.store(i);
        m.Put("Race", {0x105});
        cert::CertDeleteSelector s = Selector(2u);
        EXPECT_EQ(m.ForceDeleteCert(&s, IdOf("Race"), true), 0u);
    }
    stop.store(true);
    toggler.join();
    (void)cert::CertSetSyncSeam(oldSync);
    EXPECT_FALSE(m.Has("Race"));
}

}  // namespace
}  // namespace srv_flags_test
