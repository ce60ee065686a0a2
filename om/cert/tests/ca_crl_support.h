// What the tests of the CA, CRL and DH stores make at test time: CAs (also bundles and name twins),
// CRLs in PEM and DER with chosen update times and revoked serial numbers, zip archives written
// with minizip, and a task on the real bus that records the service's store events.
#ifndef CA_CRL_SUPPORT_H
#define CA_CRL_SUPPORT_H

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cert_fresh_index.h"
#include "cert_manager_ca.h"
#include "cert_manager_crl.h"
#include "cert_paths.h"
#include "cert_util.h"
#include "cert_request_fixture.h"
#include "cert_xml.h"
#include "keym_test_util.h"
#include "vyra_test_tls.h"

namespace certsrv {

struct CrlSpec {
    long lastOffset = -3600;        // seconds from now
    long nextOffset = 200L * 86400; // seconds from now
    std::vector<long> revoked;
    std::string issuerCn;           // empty: the signer's subject
    bool der = false;
};

inline std::string MakeCrlText(X509 *signer, EVP_PKEY *key, const CrlSpec &spec)
{
    X509_CRL *crl = X509_CRL_new();
    X509_CRL_set_version(crl, 1);
    if (spec.issuerCn.empty()) {
        X509_CRL_set_issuer_name(crl, X509_get_subject_name(signer));
    } else {
        X509_NAME *name = X509_NAME_new();
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>(spec.issuerCn.c_str()), -1, -1, 0);
        X509_CRL_set_issuer_name(crl, name);
        X509_NAME_free(name);
    }
    ASN1_TIME *last = X509_gmtime_adj(nullptr, spec.lastOffset);
    ASN1_TIME *next = X509_gmtime_adj(nullptr, spec.nextOffset);
    X509_CRL_set1_lastUpdate(crl, last);
    X509_CRL_set1_nextUpdate(crl, next);
    for (long serial : spec.revoked) {
        X509_REVOKED *r = X509_REVOKED_new();
        ASN1_INTEGER *sn = ASN1_INTEGER_new();
        ASN1_INTEGER_set(sn, serial);
        X509_REVOKED_set_serialNumber(r, sn);
        X509_REVOKED_set_revocationDate(r, last);
        X509_CRL_add0_revoked(crl, r);
        ASN1_INTEGER_free(sn);
    }
    X509_CRL_sort(crl);
    EXPECT_GT(X509_CRL_sign(crl, key, EVP_sha256()), 0);
    std::string out;
    if (spec.der) {
        unsigned char *der = nullptr;
        const int n = i2d_X509_CRL(crl, &der);
        out.assign(reinterpret_cast<char *>(der), static_cast<size_t>(n));
        OPENSSL_free(der);
    } else {
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509_CRL(bio, crl);
        out = BioText(bio);
    }
    ASN1_TIME_free(last);
    ASN1_TIME_free(next);
    X509_CRL_free(crl);
    return out;
}

// A CA with its own (shared) key, or a fresh key when asked.
inline TestCa MakeCaOf(const std::string &name, long serial = 1, bool freshKey = false, long days = 365)
{
    TestCa ca;
    ca.key = freshKey ? vyra::test::MakeEcKey() : SharedKey("ec");
    vyra::test::CertSpec s;
    s.commonName = name;
    s.isCa = true;
    s.serial = serial;
    s.days = days;
    ca.cert = vyra::test::MakeCert(s, ca.key.get());
    ca.name = name;
    return ca;
}

inline std::string PemOf(const TestCa &ca) { return vyra::test::CertPem(ca.cert.get()); }

inline void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A zip of the named entries written with minizip.
inline bool WriteZip(const std::string &path, const std::vector<std::pair<std::string, std::string>> &entries)
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zf == nullptr) {
        return false;
    }
    bool ok = true;
    for (const auto &e : entries) {
        zip_fileinfo zi{};
        ok = ok && zipOpenNewFileInZip64(zf, e.first.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                         Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zf, e.second.data(), static_cast<unsigned>(e.second.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

// A fresh folder below the storage root.
inline std::string FreshDir(const std::string &name)
{
    const std::string dir = StorageRoot() + "/" + name;
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(mkdir(dir.c_str(), 0700), 0);
    return dir;
}

// The CA, CRL and DH stores over a fresh index, with a task recording events 1, 3, 5 and 6.
class StoreTest : public FreshIndexTest {
protected:
    static constexpr const char *kEventTask = "certcaevents";

    static void SetUpTestSuite()
    {
        events_ = new keymtest::RecordingTask(kEventTask);
        ASSERT_EQ(events_->reg_, OS_MSG_OK);
        OsMsgSubscribeInfo subs[4];
        std::memset(subs, 0, sizeof(subs));
        const uint32_t ids[4] = {CERT_EVENT_CA_CHANGED, CERT_EVENT_CRL_CHANGED, CERT_EVENT_DHP_CHANGED,
                                 CERT_EVENT_STARTED};
        for (int i = 0; i < 4; ++i) {
            subs[i].eventId = ids[i];
            std::strcpy(subs[i].pubProcName, CERT_SERVER_PROC_NAME);
            std::strcpy(subs[i].pubTaskName, CERT_SERVER_MAIN_TASK);
            std::strcpy(subs[i].subTaskName, kEventTask);
        }
        ASSERT_EQ(OsMsgSubscribeEvent(subs, 4u), OS_MSG_OK);
    }
    static void TearDownTestSuite()
    {
        delete events_;
        events_ = nullptr;
    }
    void SetUp() override
    {
        FreshIndexTest::SetUp();
        for (const std::string &dir : {cert::GetCaCertDir(), cert::GetManagerCaCertDir(), cert::GetCrlDir(),
                                       cert::GetManagerCrlDir()}) {
            // Names carry the second: an earlier test's files would use up this second's names.
            const std::string cmd = "rm -rf '" + dir + "'";
            ASSERT_EQ(system(cmd.c_str()), 0);
            ASSERT_EQ(cert::MultiCreateDir(dir, 0700u), 0u);
        }
        Ca()->ClearForTest();
        Crl()->ClearForTest();
        CertSeamSetSyncTimeout(30000u);
        for (uint32_t id : {CERT_EVENT_CA_CHANGED, CERT_EVENT_CRL_CHANGED, CERT_EVENT_DHP_CHANGED, CERT_EVENT_STARTED}) {
            seen_[id] = events_->Messages(id).size();
        }
    }
    void TearDown() override
    {
        cert::CertXml::Instance().SetEnableStorage(true);
        CertSeamSetSyncTimeout(0u);
        Ca()->ClearForTest();
        Crl()->ClearForTest();
        FreshIndexTest::TearDown();
    }
    static cert::CertManagerCa *Ca() { return cert::CertManagerCa::GetInstance(); }
    static cert::CertManagerCrl *Crl() { return cert::CertManagerCrl::GetInstance(); }

    // The data words of the events of one id since the test began (no data: empty words).
    std::vector<std::vector<uint8_t>> Events(uint32_t id)
    {
        std::vector<std::vector<uint8_t>> out;
        auto all = events_->Messages(id);
        for (size_t i = seen_[id]; i < all.size(); ++i) {
            out.push_back(all[i].data);
        }
        return out;
    }
    static uint32_t WordOf(const std::vector<uint8_t> &data)
    {
        uint32_t w = 0xFFFFFFFFu;
        if (data.size() == 4u) {
            std::memcpy(&w, data.data(), 4u);
        }
        return w;
    }
    // Every event sent before now has arrived once an event sent now has: the bus keeps the order
    // of one sender. Returns the events of id before that marker.
    std::vector<std::vector<uint8_t>> EventsSettled(uint32_t id)
    {
        const uint32_t marker = 0xC0FFEEu;
        OsMsgBroadcastInfo info;
        std::memset(&info, 0, sizeof(info));
        std::snprintf(info.srcTaskName, sizeof(info.srcTaskName), "%s", "task_main");
        info.eventId = id;
        info.dataLen = sizeof(marker);
        info.data = &marker;
        EXPECT_EQ(OsMsgBroadcastEvent(&info, 1u), 0u);
        std::vector<std::vector<uint8_t>> got;
        EXPECT_TRUE(keymtest::WaitFor(
            [&] {
                got = Events(id);
                return !got.empty() && WordOf(got.back()) == marker;
            },
            30000));
        if (!got.empty()) {
            got.pop_back();
        }
        seen_[id] = events_->Messages(id).size();
        return got;
    }

    static keymtest::RecordingTask *events_;
    std::map<uint32_t, size_t> seen_;
};

inline keymtest::RecordingTask *StoreTest::events_ = nullptr;

inline cert::CertSrvImportInfo TextImport(const std::string &text, const std::string &name = std::string())
{
    cert::CertSrvImportInfo in;
    in.certData = text.data();
    in.certLen = static_cast<uint32_t>(text.size());
    if (!name.empty()) {
        in.srcPath = name.c_str();
        in.srcPathLen = static_cast<uint32_t>(name.size());
    }
    return in;
}

inline CertId CaIdOf(const TestCa &ca, long serial = 1)
{
    CertId id{};
    id.issuerLen = static_cast<uint32_t>(ca.name.size());
    std::memcpy(id.issuer, ca.name.data(), ca.name.size());
    char hex[32];
    std::snprintf(hex, sizeof(hex), "%02lx", serial);
    const std::string sn = cert::CertFile::NormaliseSerial(hex);
    id.snLen = static_cast<uint32_t>(sn.size());
    std::memcpy(id.sn, sn.data(), sn.size());
    return id;
}

inline std::string CaKeyOf(const TestCa &ca, long serial = 1)
{
    const CertId id = CaIdOf(ca, serial);
    return ca.name + std::string(id.sn, id.snLen);
}

}  // namespace certsrv

#endif
