// Certificate operations: where each request goes and what it carries, input refusals that
// send nothing, reply reading, and outputs wiped over their capacity before copying.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "cert_test_fixture.h"

using namespace certtest;

namespace {

class CertOpsTest : public CertServiceTest {};

bool AllBytes(const uint8_t *p, size_t n, uint8_t v)
{
    return std::all_of(p, p + n, [v](uint8_t b) { return b == v; });
}

CertFileTypeInfo Type(uint32_t certFileType, uint32_t platform)
{
    CertFileTypeInfo t{};
    t.certFileType = certFileType;
    t.platform = platform;
    return t;
}

TEST_F(CertOpsTest, EachOperationSendsItsRequest)
{
    static CertId id = Id();
    static CertFileTypeInfo type = Type(1, 2);
    static uint8_t out[600];
    static CertBuf outBuf;
    static CertListInfo list;
    static uint8_t entries[CERT_LIST_ENTRY_LEN];
    static uint8_t crlEntries[CERT_CRL_ENTRY_LEN];
    static const char issuerText[] = "CN=CRL Issuer";
    static CertIssuerInfo issuer{issuerText, sizeof(issuerText) - 1u};
    static uint8_t crlData[] = "CRLDATA";
    static CertCrlFileInfo crl{{0, 0}, crlData, 7};
    static CertFilePathInfo path{};
    static CertVerifyResult vr;
    static uint32_t sizes[3];
    static CertSrvFiles files;
    static char version[16];
    static uint8_t dh[] = "DHPARAMS";
    static CertBuf dhBuf{dh, 8};
    std::strcpy(path.certFileName, "/cert.pem");
    auto resetOut = [] { outBuf = CertBuf{out, sizeof(out)}; };
    struct Case {
        const char *name;
        std::function<void()> call;
        const char *task;
        uint32_t msgId;
        std::vector<uint32_t> params;
        size_t dataLen;
    };
    const std::string main = CERT_SERVER_MAIN_TASK;
    const std::string use = CERT_SERVER_USE_TASK;
    const Case cases[] = {
        {"delete", [] { VyraOmCertDelete(&type, &id); }, CERT_SERVER_MAIN_TASK, 1, {}, 680},
        {"modify", [] { VyraOmCertModifyFlag(&id, 3, 4); }, CERT_SERVER_MAIN_TASK, 2, {3, 4}, 268},
        {"count", [] { VyraOmCertGetCertNum(&type); }, CERT_SERVER_MAIN_TASK, 3, {1, 2}, 0},
        {"list",
         [] {
             list = CertListInfo{1, entries};
             VyraOmCertGetList(&type, &list);
         },
         CERT_SERVER_MAIN_TASK, 4, {1, 2, 1}, 0},
        {"size", [] { VyraOmCertExpectedSize(&id); }, CERT_SERVER_MAIN_TASK, 5, {}, 268},
        {"export", [resetOut] { resetOut(); VyraOmCertExport(&id, &outBuf); }, CERT_SERVER_MAIN_TASK, 6, {}, 268},
        {"service sizes", [] { VyraOmCertGetExpectedSrvCertSize(0x103, sizes); }, CERT_SERVER_USE_TASK, 7, {0x103}, 0},
        {"service cert",
         [] {
             files = CertSrvFiles{out, sizeof(out), nullptr, 0, nullptr, 0};
             VyraOmCertGetServiceCert(0x10A, &files);
         },
         CERT_SERVER_USE_TASK, 8, {0x10A}, 0},
        {"import CRL", [] { VyraOmCertImportCrl(&(type = Type(2, 1)), &crl); type = Type(1, 2); },
         CERT_SERVER_MAIN_TASK, 10, {0, 2, 1}, 7},
        {"count CRLs", [] { VyraOmCertCrlGetNum(&type); }, CERT_SERVER_MAIN_TASK, 11, {1, 2}, 0},
        {"list CRLs",
         [] {
             list = CertListInfo{1, crlEntries};
             VyraOmCertCrlGetList(&type, &list);
         },
         CERT_SERVER_MAIN_TASK, 12, {1, 2, 1}, 0},
        {"CRL size", [] { VyraOmCertCrlExpectedSize(&type, &issuer); }, CERT_SERVER_MAIN_TASK, 13, {1, 2}, 13},
        {"CRL export", [resetOut] { resetOut(); VyraOmCertCrlExport(&type, &issuer, &outBuf); },
         CERT_SERVER_MAIN_TASK, 14, {1, 2}, 13},
        {"CRL delete", [] { VyraOmCertCrlDelete(&type, &issuer); }, CERT_SERVER_MAIN_TASK, 15, {1, 2}, 13},
        {"check", [] { VyraOmCertCheck(); }, CERT_SERVER_MAIN_TASK, 16, {}, 0},
        {"version", [] { VyraOmCertGetVersion(version, sizeof(version)); }, CERT_SERVER_USE_TASK, 19, {}, 0},
        {"DH import", [] { VyraOmCertDhpImport(&dhBuf); }, CERT_SERVER_MAIN_TASK, 20, {}, 8},
        {"DH size", [] { VyraOmCertDhpExpectedSize(); }, CERT_SERVER_USE_TASK, 21, {}, 0},
        {"DH export", [resetOut] { resetOut(); VyraOmCertDhpGet(&outBuf); }, CERT_SERVER_USE_TASK, 22, {0}, 0},
        {"chain", [] { VyraOmCertGetCAAndServerCertMaxChainNum(); }, CERT_SERVER_MAIN_TASK, 29, {}, 0},
        {"alarm", [] { VyraOmCertSetCertCrlAlarm(&type, &id, 1); }, CERT_SERVER_MAIN_TASK, 30, {1, 2, 1}, 256},
        {"CRL check", [] { VyraOmCertCheckCrl(); }, CERT_SERVER_MAIN_TASK, 31, {}, 0},
        {"paths", [] { VyraOmCertGetCertPath(0, 1, 0x101, &path); std::strcpy(path.certFileName, "/cert.pem"); },
         CERT_SERVER_USE_TASK, 36, {0, 1, 0x101}, 0},
        {"verify", [] { VyraOmCertVerify(&path, &vr); }, CERT_SERVER_USE_TASK, 37, {}, 1088},
        {"id by key", [resetOut] { resetOut(); VyraOmCertGetCertIdSSL(77, &outBuf); }, CERT_SERVER_USE_TASK, 38,
         {77}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = Svc().Requests().size();
        c.call();
        auto reqs = Svc().Requests();
        ASSERT_EQ(before + 1u, reqs.size());
        const Request &r = reqs.back();
        EXPECT_EQ(std::string(c.task), r.task);
        EXPECT_EQ(c.msgId, r.msgId);
        EXPECT_EQ(c.params, r.params);
        EXPECT_EQ(c.dataLen, r.data.size());
    }
}

TEST_F(CertOpsTest, RefusedInputSendsNothing)
{
    CertId bad = Id();
    bad.issuerLen = 128;
    CertId good = Id();
    CertFileTypeInfo type4 = Type(4, 0);
    CertFileTypeInfo plat3 = Type(0, 3);
    CertFileTypeInfo ok = Type(0, 0);
    uint8_t out[16];
    CertBuf outBuf{out, sizeof(out)};
    CertBuf empty{out, 0};
    uint32_t sizes[3];
    CertListInfo list{0, out};
    struct {
        const char *name;
        std::function<uint32_t()> call;
        uint32_t expect;
    } cases[] = {
        {"delete type 4", [&] { return VyraOmCertDelete(&type4, &good); }, 2},
        {"delete platform 3", [&] { return VyraOmCertDelete(&plat3, &good); }, 2},
        {"delete bad id", [&] { return VyraOmCertDelete(&ok, &bad); }, 2},
        {"modify bad id", [&] { return VyraOmCertModifyFlag(&bad, 1, 1); }, 2},
        {"count type 4", [&] { return VyraOmCertGetCertNum(&type4); }, 1},
        {"list room 0", [&] { return VyraOmCertGetList(&ok, &list); }, 1},
        {"list null", [&] { return VyraOmCertGetList(&ok, nullptr); }, 1},
        {"size bad id", [&] { return VyraOmCertExpectedSize(&bad); }, 1},
        {"export bad id", [&] { return VyraOmCertExport(&bad, &outBuf); }, 1},
        {"export no output", [&] { return VyraOmCertExport(&good, &empty); }, 1},
        {"sizes 0x100", [&] { return VyraOmCertGetExpectedSrvCertSize(0x100, sizes); }, 1},
        {"sizes 0x10B", [&] { return VyraOmCertGetExpectedSrvCertSize(0x10B, sizes); }, 1},
        {"sizes no output", [&] { return VyraOmCertGetExpectedSrvCertSize(0x101, nullptr); }, 1},
        {"version null", [&] { return VyraOmCertGetVersion(nullptr, 8); }, 1},
        {"version size 0", [&] { char v[8]; return VyraOmCertGetVersion(v, 0); }, 1},
        {"version size 65", [&] { char v[65]; return VyraOmCertGetVersion(v, 65); }, 1},
        {"id by key no output", [&] { return VyraOmCertGetCertIdSSL(1, &empty); }, 1},
        {"id capacity 513",
         [&] {
             static uint8_t big[CERT_ID_OUT_LIMIT];
             CertBuf o{big, CERT_ID_OUT_LIMIT};
             CertBuf c{out, 4};
             return VyraOmCertGetCertId(&c, &o);
         },
         1},
        {"CA cert output above 1 MiB",
         [&] {
             CertBuf c{out, 4};
             CertBuf o{out, CERT_BUF_MAX_LEN + 1u};
             return VyraOmCertGetCaCertByCertBuffer(&c, &o);
         },
         1},
        {"alarm null", [&] { return VyraOmCertSetCertCrlAlarm(&ok, nullptr, 1); }, 2},
        {"path type 3", [&] { CertFilePathInfo p; return VyraOmCertGetCertPath(3, 1, 0x101, &p); }, 1},
        {"path platform 0", [&] { CertFilePathInfo p; return VyraOmCertGetCertPath(1, 0, 0x101, &p); }, 1},
        {"path server type 0x100", [&] { CertFilePathInfo p; return VyraOmCertGetCertPath(0, 1, 0x100, &p); }, 1},
        {"verify null", [&] { return VyraOmCertVerify(nullptr, nullptr); }, 2},
        {"verify empty path", [&] { CertFilePathInfo p{}; CertVerifyResult r; return VyraOmCertVerify(&p, &r); }, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expect, c.call());
    }
    EXPECT_TRUE(Svc().Requests(true).empty());
}

TEST_F(CertOpsTest, ListCopiesWhatFitsAndWipesTheRest)
{
    auto entry = [](uint8_t v) { return Bytes(CERT_LIST_ENTRY_LEN, v); };
    // The service's list reply always carries 30 records; those beyond its count are zero.
    Svc().On(CERT_MSG_GET_LIST, [&](const Request &) {
        Bytes b = Concat({Words({0, 5}), entry(1), entry(2), entry(3), entry(4), entry(5)});
        b.resize(8u + 30u * CERT_LIST_ENTRY_LEN, 0);
        return Reply(b);
    });
    CertFileTypeInfo type = Type(0, 0);
    std::vector<uint8_t> room(3 * CERT_LIST_ENTRY_LEN, 0xAA);
    CertListInfo list{2, room.data()};
    EXPECT_EQ(0u, VyraOmCertGetList(&type, &list));
    EXPECT_EQ(2u, list.num);
    EXPECT_TRUE(AllBytes(room.data(), CERT_LIST_ENTRY_LEN, 1));
    EXPECT_TRUE(AllBytes(room.data() + CERT_LIST_ENTRY_LEN, CERT_LIST_ENTRY_LEN, 2));
    EXPECT_TRUE(AllBytes(room.data() + 2 * CERT_LIST_ENTRY_LEN, CERT_LIST_ENTRY_LEN, 0xAA)); // beyond the room

    // A count larger than what the reply carries copies only what is there.
    Svc().On(CERT_MSG_GET_LIST, [&](const Request &) { return Reply(Concat({Words({3, 30}), entry(7)})); });
    std::fill(room.begin(), room.end(), 0xAA);
    list = CertListInfo{3, room.data()};
    EXPECT_EQ(3u, VyraOmCertGetList(&type, &list)); // the result word
    EXPECT_EQ(1u, list.num);
    EXPECT_TRUE(AllBytes(room.data(), CERT_LIST_ENTRY_LEN, 7));
    EXPECT_TRUE(AllBytes(room.data() + CERT_LIST_ENTRY_LEN, 2 * CERT_LIST_ENTRY_LEN, 0));
}

TEST_F(CertOpsTest, ExportCopiesIntoWipedOutput)
{
    Svc().On(CERT_MSG_EXPORT, [](const Request &) { return Reply(Block(0, Text("CERTBYTES"))); });
    CertId id = Id();
    uint8_t out[32];
    std::memset(out, 0xEE, sizeof(out));
    CertBuf buf{out, sizeof(out)};
    EXPECT_EQ(0u, VyraOmCertExport(&id, &buf));
    EXPECT_EQ(9u, buf.len);
    EXPECT_EQ(0, std::memcmp(out, "CERTBYTES", 9));
    EXPECT_TRUE(AllBytes(out + 9, sizeof(out) - 9, 0));
    // Too large for the output: refused, and nothing of old content stays.
    std::memset(out, 0xEE, sizeof(out));
    buf = CertBuf{out, 4};
    EXPECT_EQ(1u, VyraOmCertExport(&id, &buf));
    EXPECT_TRUE(AllBytes(out, 4, 0));
    // The service's own error is returned.
    Svc().On(CERT_MSG_EXPORT, [](const Request &) { return Reply(Block(0x2A, {})); });
    buf = CertBuf{out, sizeof(out)};
    EXPECT_EQ(0x2Au, VyraOmCertExport(&id, &buf));
}

TEST_F(CertOpsTest, ServiceCertificateSizesAndParts)
{
    Svc().On(CERT_MSG_SRV_CERT_SIZE, [](const Request &) { return Reply(Words({0, 0, 0, 100, 200, 9})); });
    uint32_t sizes[3] = {1, 1, 1};
    EXPECT_EQ(0u, VyraOmCertGetExpectedSrvCertSize(0x101, sizes));
    EXPECT_EQ(100u, sizes[0]);
    EXPECT_EQ(200u, sizes[1]);
    EXPECT_EQ(9u, sizes[2]);

    const std::string pwd = "srvPassw0rd";
    Bytes parts = Concat({Words({3, 4, static_cast<uint32_t>(pwd.size())}), Text("CRT"), Text("KEYS"), Text(pwd)});
    Svc().On(CERT_MSG_SRV_CERT, [&](const Request &) { return Reply(Block(0, parts)); });
    uint8_t c[8], k[8];
    char p[16];
    std::memset(c, 0xEE, sizeof(c));
    std::memset(k, 0xEE, sizeof(k));
    std::memset(p, 0x7F, sizeof(p));
    CertSrvFiles files{c, sizeof(c), k, sizeof(k), p, sizeof(p)};
    EXPECT_EQ(0u, VyraOmCertGetServiceCert(0x101, &files));
    EXPECT_EQ(0, std::memcmp(c, "CRT\0\0\0\0\0", 8));
    EXPECT_EQ(0, std::memcmp(k, "KEYS\0\0\0\0", 8));
    EXPECT_EQ(pwd, std::string(p));
    for (const auto &l : Logs()) {
        EXPECT_EQ(std::string::npos, l.find(pwd)) << l;
    }

    struct {
        const char *name;
        Bytes reply;
        uint32_t expect;
    } bad[] = {
        {"short reply", Bytes(8, 0), 1},
        {"service error", Block(5, {}), 5},
        {"payload beyond reply", Block(0, parts, static_cast<uint32_t>(parts.size() + 1u)), 1},
        {"parts beyond payload", Block(0, Concat({Words({3, 4, 0xFFFFFFF0u}), Text("CRTKEYS")})), 1},
        {"certificate larger than output", Block(0, Concat({Words({9, 0, 0}), Bytes(9, 'c')})), 1},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.name);
        Svc().On(CERT_MSG_SRV_CERT, [&](const Request &) { return Reply(b.reply); });
        EXPECT_EQ(b.expect, VyraOmCertGetServiceCert(0x101, &files));
    }
    // The failed copy left no key or password behind.
    EXPECT_TRUE(AllBytes(k, sizeof(k), 0));
    EXPECT_TRUE(AllBytes(reinterpret_cast<uint8_t *>(p), sizeof(p), 0));
    uint8_t none[1];
    CertSrvFiles noCert{none, 0, k, sizeof(k), p, sizeof(p)};
    EXPECT_EQ(1u, VyraOmCertGetServiceCert(0x101, &noCert));
}

TEST_F(CertOpsTest, VersionTextCutToTheBuffer)
{
    Svc().On(CERT_MSG_GET_VERSION, [](const Request &) { return Reply(Text("4.1.0.1", true)); });
    char v[CERT_VERSION_BUF_MAX];
    std::memset(v, 'z', sizeof(v));
    EXPECT_EQ(0u, VyraOmCertGetVersion(v, 8));
    EXPECT_STREQ("4.1.0.1", v);
    EXPECT_EQ(0u, VyraOmCertGetVersion(v, 4));
    EXPECT_STREQ("4.1", v);
    EXPECT_EQ(0u, VyraOmCertGetVersion(v, CERT_VERSION_BUF_MAX));
    EXPECT_STREQ("4.1.0.1", v);
}

TEST_F(CertOpsTest, CertificateIdTexts)
{
    Svc().On(CERT_MSG_GET_CERT_ID_SSL, [](const Request &r) {
        if (r.params.at(0) == 1u) {
            return Reply(Block(1, {}));
        }
        return Reply(Block(0, Text("issuer|sn", true)));
    });
    uint8_t out[32];
    std::memset(out, 0xEE, sizeof(out));
    CertBuf buf{out, sizeof(out)};
    EXPECT_EQ(0u, VyraOmCertGetCertIdSSL(5, &buf));
    EXPECT_STREQ("issuer|sn", reinterpret_cast<char *>(out));
    EXPECT_TRUE(AllBytes(out + 10, sizeof(out) - 10, 0));
    EXPECT_EQ(1u, VyraOmCertGetCertIdSSL(1, &buf)); // the service keeps none under that key
    // An answer of 513 bytes or more is refused even when the output could hold it.
    Svc().On(CERT_MSG_GET_CERT_ID_SSL, [](const Request &) { return Reply(Block(0, Bytes(CERT_ID_OUT_LIMIT, 'a'))); });
    std::vector<uint8_t> large(1024);
    CertBuf largeBuf{large.data(), 1024};
    EXPECT_EQ(1u, VyraOmCertGetCertIdSSL(5, &largeBuf));

    Svc().On(CERT_MSG_GET_CERT_ID, [](const Request &r) { return Reply(Block(0, Text("id-of-" + std::to_string(r.data.size())))); });
    uint8_t cert[100] = {1};
    CertBuf certBuf{cert, sizeof(cert)};
    buf = CertBuf{out, sizeof(out)};
    EXPECT_EQ(0u, VyraOmCertGetCertId(&certBuf, &buf));
    EXPECT_STREQ("id-of-100", reinterpret_cast<char *>(out));
}

TEST_F(CertOpsTest, CaCertificateOfABuffer)
{
    Svc().On(CERT_MSG_CA_BY_BUF, [](const Request &) { return Reply(Block(0, Text("CA-CERT"))); });
    uint8_t cert[10] = {1};
    CertBuf certBuf{cert, sizeof(cert)};
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof(out));
    CertBuf outBuf{out, sizeof(out)};
    EXPECT_EQ(0u, VyraOmCertGetCaCertByCertBuffer(&certBuf, &outBuf));
    EXPECT_EQ(0, std::memcmp(out, "CA-CERT", 7));
    EXPECT_TRUE(AllBytes(out + 7, sizeof(out) - 7, 0));
    outBuf.len = 6;
    EXPECT_EQ(1u, VyraOmCertGetCaCertByCertBuffer(&certBuf, &outBuf));
}

TEST_F(CertOpsTest, PathsAndVerification)
{
    CertFilePathInfo served{};
    std::strcpy(served.certFileName, "/store/srv.pem");
    std::strcpy(served.keyFileName, "/store/srv.key");
    Bytes record(reinterpret_cast<uint8_t *>(&served), reinterpret_cast<uint8_t *>(&served) + sizeof(served));
    Svc().On(CERT_MSG_GET_PATH, [&](const Request &) { return Reply(Block(0, record)); });
    CertFilePathInfo got;
    std::memset(&got, 0xEE, sizeof(got));
    EXPECT_EQ(0u, VyraOmCertGetCertPath(1, 2, 0, &got)); // a CA path needs no service type
    EXPECT_EQ(0, std::memcmp(&got, &served, sizeof(got)));
    Svc().On(CERT_MSG_GET_PATH, [&](const Request &) { return Reply(Block(0, Concat({record, Bytes{1}}))); });
    EXPECT_EQ(1u, VyraOmCertGetCertPath(1, 2, 0, &got));

    CertVerifyResult answer{};
    std::strcpy(answer.issuerName, "CN=Root");
    answer.expire = 1893456000ull;
    answer.isRootCert = 1;
    answer.isPrivkeyPwdMatch = 1;
    Bytes payload(reinterpret_cast<uint8_t *>(&answer), reinterpret_cast<uint8_t *>(&answer) + sizeof(answer));
    uint32_t verifyResult = 0;
    Svc().On(CERT_MSG_VERIFY, [&](const Request &) { return Reply(Block(verifyResult, payload)); });
    CertFilePathInfo path{};
    std::strcpy(path.certFileName, "/tmp/c.pem");
    std::strcpy(path.keyPwd, "verifyPwd99");
    CertVerifyResult result;
    EXPECT_EQ(0u, VyraOmCertVerify(&path, &result));
    EXPECT_EQ(0, std::memcmp(&answer, &result, sizeof(result)));
    EXPECT_EQ(0, std::memcmp(Svc().RequestsOf(CERT_MSG_VERIFY).at(0).data.data(), &path, sizeof(path)));
    verifyResult = 6;
    EXPECT_EQ(6u, VyraOmCertVerify(&path, &result));
    EXPECT_EQ(1u, result.isRootCert); // copied even with a non-zero result
    // 155 bytes are not enough.
    Svc().On(CERT_MSG_VERIFY, [&](const Request &) {
        Bytes b = Block(0, payload);
        b.pop_back();
        return Reply(b);
    });
    EXPECT_EQ(1u, VyraOmCertVerify(&path, &result));
    EXPECT_EQ(3, LogCount("verify cert result:"));
    for (const auto &l : Logs()) {
        EXPECT_EQ(std::string::npos, l.find("verifyPwd99")) << l;
    }
}

TEST_F(CertOpsTest, AlarmTextIsIssuerThenSerial)
{
    Svc().On(CERT_MSG_SET_ALARM, [](const Request &) { return Reply(Block(3, {})); });
    CertFileTypeInfo type = Type(2, 1);
    CertId id = Id("CN=Issuer", "77aa");
    EXPECT_EQ(3u, VyraOmCertSetCertCrlAlarm(&type, &id, 1));
    auto r = Svc().RequestsOf(CERT_MSG_SET_ALARM).at(0);
    ASSERT_EQ(CERT_ALARM_TEXT_LEN, r.data.size());
    EXPECT_STREQ("CN=Issuer77aa", reinterpret_cast<const char *>(r.data.data()));
    // Issuer and serial that together do not fit 255 characters.
    CertId full{};
    std::memset(full.issuer, 'i', sizeof(full.issuer));
    std::memset(full.sn, 's', sizeof(full.sn));
    EXPECT_EQ(1u, VyraOmCertSetCertCrlAlarm(&type, &full, 0));
    EXPECT_EQ(1u, Svc().RequestsOf(CERT_MSG_SET_ALARM).size());
}

} // namespace
