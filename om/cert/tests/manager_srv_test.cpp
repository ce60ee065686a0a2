// The service-certificate manager's own rules over a fresh instance and a real index: one
// instance from many threads, the flag rules, listing and counting under the platform rules
// (the 802.1X certificate as its own entry), the overdue-check choice, use counts, and the
// one-time backup with its repair at a later start.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cert_cli_run.h"
#include "cert_fresh_index.h"
#include "cert_frame.h"
#include "cert_manager_srv.h"
#include "cert_paths.h"
#include "cert_service_env.h"
#include "cert_util.h"
#include "cert_xml.h"

namespace manager_srv_test {
namespace {

// A manager the test owns, apart from the process-wide instance, so records put in by one test do
// not reach another. It also opens the type-to-key map and the record maps to the tests.
struct FreshSrv : cert::CertManagerSrv {
    using cert::CertManagerSrv::certFlagMap_;
    cert::CertInfoMap &MapOf(uint32_t map) { return Map(map); }
    // Plants a copy of the record in map 0 and makes it the holder of each of its types. A type
    // has one holder, so a later record with the same type takes it over. Nothing is written to
    // the index.
    void Put(const std::string &key, const cert::CertificateInfo &rec)
    {
        MapOf(0u)[key].reset(new cert::CertificateInfo(rec));
        for (uint16_t t : rec.srvTypes) {
            certFlagMap_[t] = key;
        }
    }
};

void PutFile(const std::string &path, const std::string &content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A failed read is recorded as a test failure without stopping the caller, which then compares
// whatever was read.
std::string ReadAll(const std::string &path)
{
    std::string out;
    EXPECT_EQ(cert::CertReadFileQuiet(path, &out), 0u);
    return out;
}

// The serial is fixed at 01, which is why the tests use keys such as "A-issuer01". The certificate
// path does not exist, so a test that needs real files must replace it, as the backup test does.
cert::CertificateInfo Rec(uint32_t index, const std::string &issuer, std::set<uint16_t> types)
{
    cert::CertificateInfo r;
    r.index = index;
    r.issuer = issuer;
    r.serial = "01";
    r.subject = issuer + " leaf";
    r.srvTypes = std::move(types);
    r.certFileName = "/nonexistent/" + issuer + ".pem";
    return r;
}

struct Entry {
    uint32_t index;
    std::vector<uint32_t> types;
};

// Lists into a raw buffer as a client would and copies the entries out, so the result does not
// depend on the buffer.
std::vector<Entry> List(FreshSrv &m, uint32_t platform, uint32_t capacity)
{
    // One entry more than the announced capacity, filled with 0xEE. The first byte of that extra
    // entry is checked at the end to catch a write past the limit.
    std::vector<uint8_t> buf(static_cast<size_t>(capacity + 1u) * CERT_LIST_ENTRY_LEN, 0xEE);
    CertListInfo list{capacity, buf.data()};
    EXPECT_EQ(m.GetCertList(platform, &list), 0u);
    std::vector<Entry> out;
    for (uint32_t i = 0; i < list.num; ++i) {
        const cert::CertListEntry *e = reinterpret_cast<const cert::CertListEntry *>(buf.data()) + i;
        // srvTypeNum says how many of the type slots are in use; the rest are left out of the
        // comparison.
        Entry x{e->index, std::vector<uint32_t>(e->srvTypes, e->srvTypes + e->srvTypeNum)};
        out.push_back(x);
    }
    EXPECT_EQ(buf[static_cast<size_t>(capacity) * CERT_LIST_ENTRY_LEN], 0xEE) << "nothing beyond the capacity";
    return out;
}

using ManagerSrv = certsrv::FreshIndexTest;

TEST_F(ManagerSrv, OneInstanceFromSixteenThreads)
{
    // Sized before any thread starts: each thread writes only its own slot and the vector never
    // grows, so no lock is needed.
    std::vector<cert::CertManagerSrv *> got(16, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i) {
        // The index is captured by value, since the loop changes it while the threads are running.
        threads.emplace_back([&got, i] { got[i] = cert::CertManagerSrv::GetInstance(); });
    }
    // All threads are joined before the first assertion, because an early return with a joinable
    // thread would end the process.
    for (auto &t : threads) {
        t.join();
    }
    for (auto *p : got) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p, got[0]);
    }
    EXPECT_EQ(cert::CertManagerSrv::GetInstance(), got[0]);
}

TEST_F(ManagerSrv, FlagRules)
{
    // 0x100 and 0x10C lie just outside the values kept, one below 0x101 and one above 0x10B. Both
    // are dropped without an error, while 0x8000 passes although it is far from that range.
    const uint32_t flags[] = {0x10B, 0x8000, 0x100, 0x105, 0x10C};
    std::set<uint16_t> types;
    cert::CertManagerSrv::FillCertTypeFlags(flags, 5u, &types);
    EXPECT_EQ(types, (std::set<uint16_t>{0x105, 0x10B, 0x8000}));
    // A count of zero is logged and leaves the set as it was, so the three types from the call
    // before are still there.
    cert::CertManagerSrv::FillCertTypeFlags(flags, 0u, &types);
    EXPECT_TRUE(certsrv::ServerLogged("cert type flag empty"));
    EXPECT_EQ(types.size(), 3u);

    // One unsupported type refuses the whole set: 0x104 alone suits a GM certificate, but together
    // with 0x105 the result is 2. The mark 0x8000 does not count against a certificate, and 0x102
    // is accepted for JKS but not for RSA.
    struct {
        const char *name;
        std::set<uint16_t> types;
        bool gm;
        bool jks;
        uint32_t expect;
    } cases[] = {
        {"GM sign with the initial mark", {0x8000, 0x104}, true, false, 0u},
        {"GM with web", {0x104, 0x105}, true, false, 2u},
        {"RSA with enc", {0x103}, false, false, 2u},
        {"RSA with web and SIP", {0x105, 0x107}, false, false, 0u},
        {"JKS with tandril", {0x102, 0x8000}, false, true, 0u},
        {"JKS with web", {0x105}, false, true, 2u},
        {"RSA with tandril", {0x102}, false, false, 2u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per row, since the check below also demands that an accepted set logs no
        // refusal.
        certsrv::ClearServerLog();
        EXPECT_EQ(cert::CertManagerSrv::CheckCertFlagsSupported(c.types, c.gm, c.jks), c.expect);
        EXPECT_EQ(certsrv::ServerLogged("cert not support flag 0x"), c.expect != 0u);
    }
    EXPECT_TRUE(cert::IsRequestSrvType(0x101));
    EXPECT_TRUE(cert::IsRequestSrvType(0x10A));
    // A flag that FillCertTypeFlags keeps need not be a request type: the request range ends at
    // 0x10A.
    EXPECT_FALSE(cert::IsRequestSrvType(0x10B));
    EXPECT_FALSE(cert::IsRequestSrvType(0x8000));
    EXPECT_STREQ(cert::SrvTypeLabel(0x101), "8201X");
    EXPECT_STREQ(cert::SrvTypeLabel(0x8000), "ORIGNAL");
}

TEST_F(ManagerSrv, ListAndCountFollowThePlatformRules)
{
    FreshSrv m;
    // In hexadecimal 257 is 0x101, 261 is 0x105, 262 is 0x106 and 266 is 0x10A. Only the first
    // record mixes 257 with another type, so only it is split.
    m.Put("A-issuer01", Rec(6, "A-issuer", {257, 261}));
    m.Put("B-issuer01", Rec(7, "B-issuer", {266}));
    m.Put("C-issuer01", Rec(8, "C-issuer", {0x8000, 262}));

    // Three records give four entries: index 6 appears twice, first with 261 and then with 257
    // alone.
    auto all = List(m, 0u, 30u);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].index, 6u);
    EXPECT_EQ(all[0].types, (std::vector<uint32_t>{261}));
    EXPECT_EQ(all[1].index, 6u);
    EXPECT_EQ(all[1].types, (std::vector<uint32_t>{257}));
    EXPECT_EQ(all[2].index, 7u);
    EXPECT_EQ(all[3].types, (std::vector<uint32_t>{262, 0x8000}));
    EXPECT_EQ(List(m, 0u, 1u).size(), 1u) << "the 802.1X entry waits for room";
    // Platform 2 does not split, so the first record stays one entry and the total is three.
    EXPECT_EQ(List(m, 2u, 30u).size(), 3u);
    auto manager = List(m, 1u, 30u);
    ASSERT_EQ(manager.size(), 1u);
    EXPECT_EQ(manager[0].index, 7u);
    // GetCertNum has to agree with the listing for each platform, or a caller that sizes its
    // buffer by the count would get the wrong room.
    EXPECT_EQ(m.GetCertNum(0u), 4u);
    EXPECT_EQ(m.GetCertNum(2u), 3u);
    EXPECT_EQ(m.GetCertNum(1u), 1u);
    EXPECT_EQ(m.GetCertNumOfPlatform(1u), 3u) << "every service certificate is in the business map";

    // Of the three records only the one with index 8 carries 0x8000.
    std::vector<cert::CertificateInfo> initial;
    EXPECT_EQ(m.GetInitialCertsInUse(&initial), 0u);
    ASSERT_EQ(initial.size(), 1u);
    EXPECT_EQ(initial[0].index, 8u);

    // A record whose sole type is 257 must give one entry, not an empty one plus the 257 entry,
    // and must be counted once.
    FreshSrv bare;
    bare.Put("D-issuer01", Rec(9, "D-issuer", {257}));
    auto only8021x = List(bare, 0u, 30u);
    ASSERT_EQ(only8021x.size(), 1u);
    EXPECT_EQ(only8021x[0].types, (std::vector<uint32_t>{257}));
    EXPECT_TRUE(List(bare, 1u, 30u).empty()) << "platform 1 sees only the 266 holder";
    EXPECT_EQ(bare.GetCertNum(1u), 0u);
    EXPECT_EQ(bare.GetCertNum(0u), 1u);
}

TEST_F(ManagerSrv, OverdueCheckChoiceAndUseCounts)
{
    FreshSrv m;
    // Both conditions are needed: the alarm must be on and the record must hold a type other than
    // 0x8000. An empty set and a set with only that mark therefore give false even with the alarm
    // on.
    struct {
        const char *name;
        std::set<uint16_t> types;
        bool alarm;
        bool expect;
    } cases[] = {
        {"alarm on, web", {0x105}, true, true},
        {"alarm off", {0x105}, false, false},
        {"no type", {}, true, false},
        {"only the initial mark", {0x8000}, true, false},
        {"initial mark and web", {0x8000, 0x105}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cert::CertificateInfo r = Rec(6, "O-issuer", c.types);
        r.alarm = c.alarm;
        EXPECT_EQ(m.NeedOverdueCheck(0u, r), c.expect);
    }
    // An unknown key reads as 0. Adding 2 and then -1 leaves 1, and erasing the key brings it back
    // to 0.
    EXPECT_EQ(m.GetCertUseCount("k"), 0u);
    m.AddCertUseCount("k", 2);
    m.AddCertUseCount("k", -1);
    EXPECT_EQ(m.GetCertUseCount("k"), 1u);
    m.EraseCertUseCount("k");
    EXPECT_EQ(m.GetCertUseCount("k"), 0u);
}

TEST_F(ManagerSrv, OneTimeBackupThenRepairAtALaterStart)
{
    const std::string dir = cert::GetSrvCertDir();
    ASSERT_EQ(cert::MultiCreateDir(dir, 0700u), 0u);
    cert::CertificateInfo r = Rec(6, "Backup-issuer", {0x105});
    r.certFileName = dir + "backup_test.pem";
    r.prvKeyFileName = r.certFileName + ".prvkey";
    r.prvKeyPwdFileName = r.certFileName + ".psw";
    PutFile(r.certFileName, "certificate");
    PutFile(r.prvKeyFileName, "key");
    PutFile(r.prvKeyPwdFileName, "password");
    FreshSrv m;
    m.Put("Backup-issuer01", r);
    // Puts the index in the state from before the backup was made, so that StartBackup takes the
    // one-time path. The record itself is only in memory so far.
    ASSERT_EQ(cert::CertXml::Instance().SetCompatibilityStep(cert::kCompatSrvBackup, 0u), 0u);

    ASSERT_EQ(m.StartBackup(), 0u);
    EXPECT_TRUE(certsrv::ServerLogged("start backup srv file"));
    EXPECT_TRUE(cert::CertXml::Instance().IsCompatibilityStepDone(cert::kCompatSrvBackup));
    // A reference to the live record, so the digests filled in by the backup are visible here
    // without another lookup.
    const cert::CertificateInfo &stored = *m.MapOf(0u)["Backup-issuer01"];
    for (auto f : {std::make_pair(stored.certFileName, stored.certSha256),
                   std::make_pair(stored.prvKeyFileName, stored.prvKeySha256),
                   std::make_pair(stored.prvKeyPwdFileName, stored.prvKeyPwdSha256)}) {
        std::string sum;
        // The digest comes from the sha256sum tool and not from the manager's own hashing, so an
        // error there could not hide. The first 64 characters of its output are the hexadecimal
        // digest; the file name follows.
        ASSERT_EQ(certsrv::RunTool({"sha256sum", f.first}, &sum), 0);
        EXPECT_EQ(f.second, sum.substr(0, 64)) << f.first;
        EXPECT_EQ(ReadAll(cert::GetBackupPath(f.first)), ReadAll(f.first));
    }
    // Read back from the index, because a later start can only verify the files against digests
    // that were saved there.
    cert::CertInfoMap loaded;
    ASSERT_EQ(cert::CertXml::Instance().LoadCertList(cert::kCertKindSrv, loaded), 0u);
    ASSERT_EQ(loaded.count("Backup-issuer01"), 1u);
    EXPECT_EQ(loaded["Backup-issuer01"]->prvKeySha256, stored.prvKeySha256);

    // A later start finds the key file damaged and restores it from its backup.
    PutFile(stored.prvKeyFileName, "damaged");
    certsrv::ClearServerLog();
    // The step is now done, so the same call checks files against their digests instead of backing
    // them up. A second backup at this point would replace the good copy with the damaged key.
    ASSERT_EQ(m.StartBackup(), 0u);
    EXPECT_EQ(ReadAll(stored.prvKeyFileName), "key");
    EXPECT_TRUE(certsrv::ServerLogged("hash verify fail."));
    // Called directly, the one-time backup refuses to run again and returns 1.
    EXPECT_EQ(m.BackupFiles(), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("already backup srv file"));
}

}  // namespace
}  // namespace manager_srv_test
