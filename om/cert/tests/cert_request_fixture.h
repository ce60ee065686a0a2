// The requests of the certificate service as the process's libraries send them: through the
// landed certificate client (or its raw transport where a reply's bytes are the point) to the
// running service, over a fresh store. A test task subscribed to the service's events records
// what is broadcast; the service's wipe seam records every request and reply buffer it gives
// back, with whether it was all zero.
#ifndef CERT_REQUEST_FIXTURE_H
#define CERT_REQUEST_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cert_client_import.h"
#include "cert_client_internal.h"
#include "cert_file.h"
#include "cert_fresh_index.h"
#include "cert_manager_srv.h"
#include "cert_requests.h"
#include "cert_service_env.h"
#include "cert_test_keys.h"
#include "keym_test_util.h"
#include "vyra_om_cert_client.h"
#include "vyra_test_tls.h"

namespace certsrv {

constexpr char kReqPwd[] = "Request-pass-42";

struct GivenBackBuffer {
    size_t len;
    bool zero;
};

inline std::mutex &WipeMu()
{
    static std::mutex &mu = *new std::mutex;
    return mu;
}
inline std::vector<GivenBackBuffer> &WipeRecords()
{
    static std::vector<GivenBackBuffer> &v = *new std::vector<GivenBackBuffer>;
    return v;
}
inline void WipeTap(const void *data, size_t len)
{
    const auto *b = static_cast<const uint8_t *>(data);
    bool zero = true;
    for (size_t i = 0; i < len && zero; ++i) {
        zero = b[i] == 0u;
    }
    std::lock_guard<std::mutex> lock(WipeMu());
    WipeRecords().push_back({len, zero});
}
inline std::vector<GivenBackBuffer> GivenBack()
{
    std::lock_guard<std::mutex> lock(WipeMu());
    return WipeRecords();
}

// One key per kind for all the certificates of a test program: what the tests look at are the
// certificates and the store, and RSA key generation is the slow part of every test.
inline vyra::test::PkeyPtr SharedKey(const std::string &kind)
{
    static std::mutex mu;
    static std::map<std::string, vyra::test::PkeyPtr> keys;
    std::lock_guard<std::mutex> lock(mu);
    auto &key = keys[kind];
    if (!key) {
        key = kind == "rsa" ? vyra::test::MakeRsaKey(2048) : MakeKey(kind);
    }
    EVP_PKEY_up_ref(key.get());
    return vyra::test::PkeyPtr(key.get());
}

// A CA of the given key kind and leaves it signs.
struct TestCa {
    vyra::test::PkeyPtr key;
    vyra::test::X509Ptr cert;
    std::string name;
};
inline TestCa MakeTestCa(const std::string &kind, const std::string &name)
{
    TestCa ca;
    ca.key = SharedKey(kind);
    vyra::test::CertSpec s;
    s.commonName = name;
    s.isCa = true;
    ca.cert = vyra::test::MakeCert(s, ca.key.get());
    ca.name = name;
    return ca;
}

struct TestLeaf {
    vyra::test::PkeyPtr key;
    vyra::test::X509Ptr cert;
    std::string chain;   // leaf then CA
    std::string keyPem;  // plain PKCS #8
    std::string mapKey;  // the store's key of the certificate
    std::string serial;  // as the store lists it
};
inline TestLeaf MakeTestLeaf(const std::string &kind, const TestCa &ca, const std::string &cn, long serial)
{
    TestLeaf l;
    l.key = SharedKey(kind);
    vyra::test::CertSpec s;
    s.commonName = cn;
    s.serial = serial;
    s.subjectAltName = "DNS:localhost,IP:127.0.0.1";
    l.cert = vyra::test::MakeCert(s, l.key.get(), ca.cert.get(), ca.key.get());
    l.chain = vyra::test::CertPem(l.cert.get()) + vyra::test::CertPem(ca.cert.get());
    l.keyPem = KeyPem(l.key.get());
    char hex[32];
    std::snprintf(hex, sizeof(hex), "%02lx", serial);
    l.serial = cert::CertFile::NormaliseSerial(hex);
    l.mapKey = ca.name + l.serial;
    return l;
}

inline CertId IdOf(const TestCa &ca, const TestLeaf &leaf)
{
    CertId id{};
    id.issuerLen = static_cast<uint32_t>(ca.name.size());
    std::memcpy(id.issuer, ca.name.data(), ca.name.size());
    id.snLen = static_cast<uint32_t>(leaf.serial.size());
    std::memcpy(id.sn, leaf.serial.data(), leaf.serial.size());
    return id;
}

// Imports through the client; the caller's key and password copies are checked wiped.
inline uint32_t ClientImport(const TestLeaf &leaf, std::vector<uint32_t> types, uint32_t platform = 2u,
                             const std::string &chain = std::string(), bool *wiped = nullptr)
{
    std::string key = leaf.keyPem;
    std::string pwd = kReqPwd;
    const uint32_t ret = certtest::ImportThroughClient(platform, std::move(types), chain.empty() ? leaf.chain : chain,
                                                       &key, &pwd);
    if (wiped != nullptr) {
        *wiped = key.find_first_not_of('\0') == std::string::npos && pwd.find_first_not_of('\0') == std::string::npos;
    }
    return ret;
}

// A raw synchronous request to a task of the service; the reply's bytes.
inline uint32_t RawRequest(const char *task, uint32_t msgId, const void *data, uint32_t len,
                           std::vector<uint32_t> params, std::vector<uint8_t> *reply)
{
    TagMsgBlock *rsp = nullptr;
    const uint32_t ret = CertSynSendMsg(task, msgId, data, len, params.data(), static_cast<uint32_t>(params.size()),
                                        &rsp);
    reply->clear();
    if (rsp != nullptr && rsp->data != nullptr) {
        const auto *b = static_cast<const uint8_t *>(rsp->data);
        reply->assign(b, b + rsp->dataLen);
    }
    CertSynMsgRespFree(rsp);
    return ret;
}

inline uint32_t Word(const std::vector<uint8_t> &bytes, size_t index)
{
    uint32_t w = 0;
    if ((index + 1u) * 4u <= bytes.size()) {
        std::memcpy(&w, bytes.data() + index * 4u, 4u);
    }
    return w;
}

class RequestTest : public FreshIndexTest {
protected:
    static constexpr const char *kEventTask = "certreqevents";
    static constexpr uint32_t kBusyTimeoutMs = 30000u;

    static void SetUpTestSuite()
    {
        events_ = new keymtest::RecordingTask(kEventTask);
        ASSERT_EQ(events_->reg_, OS_MSG_OK);
        OsMsgSubscribeInfo subs[2];
        std::memset(subs, 0, sizeof(subs));
        const uint32_t ids[2] = {CERT_EVENT_SRV_CHANGED, CERT_EVENT_OVERDUE};
        for (int i = 0; i < 2; ++i) {
            subs[i].eventId = ids[i];
            std::strcpy(subs[i].pubProcName, CERT_SERVER_PROC_NAME);
            std::strcpy(subs[i].pubTaskName, CERT_SERVER_MAIN_TASK);
            std::strcpy(subs[i].subTaskName, kEventTask);
        }
        ASSERT_EQ(OsMsgSubscribeEvent(subs, 2u), OS_MSG_OK);
    }
    static void TearDownTestSuite()
    {
        delete events_;
        events_ = nullptr;
    }
    void SetUp() override
    {
        FreshIndexTest::SetUp();
        cert::CertManagerSrv::GetInstance()->ClearForTest();
        {
            std::lock_guard<std::mutex> lock(WipeMu());
            WipeRecords().clear();
        }
        cert::CertSetWipeCheckForTest(WipeTap);
        // A busy machine may hold a request behind others longer than the client's 5 s.
        CertSeamSetSyncTimeout(kBusyTimeoutMs);
        seen0_ = events_->Messages(CERT_EVENT_SRV_CHANGED).size();
        seen4_ = events_->Messages(CERT_EVENT_OVERDUE).size();
    }
    void TearDown() override
    {
        cert::CertSetWipeCheckForTest(nullptr);
        CertSeamSetSyncTimeout(0u);
        cert::CertManagerSrv::GetInstance()->ClearForTest();
        FreshIndexTest::TearDown();
    }
    // Types of the change events since the test began.
    std::vector<uint32_t> ChangedTypes()
    {
        std::vector<uint32_t> out;
        auto all = events_->Messages(CERT_EVENT_SRV_CHANGED);
        for (size_t i = seen0_; i < all.size(); ++i) {
            uint32_t t = 0;
            if (all[i].data.size() == 4u) {
                std::memcpy(&t, all[i].data.data(), 4u);
            }
            out.push_back(t);
        }
        return out;
    }
    size_t OverdueEvents() { return events_->Messages(CERT_EVENT_OVERDUE).size() - seen4_; }

    static keymtest::RecordingTask *events_;
    size_t seen0_ = 0;
    size_t seen4_ = 0;
};

inline keymtest::RecordingTask *RequestTest::events_ = nullptr;

}  // namespace certsrv

#endif
