// CRL and Diffie-Hellman operations: issuer and length limits, list copies bounded by the
// caller's room, and outputs that never keep old bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cert_test_fixture.h"

using namespace certtest;

namespace {

class CrlDhpTest : public CertServiceTest {};

CertFileTypeInfo CrlType(uint32_t platform = 0)
{
    CertFileTypeInfo t{};
    t.certFileType = CERT_FILE_TYPE_CRL;
    t.platform = platform;
    return t;
}

TEST_F(CrlDhpTest, IssuerLimits)
{
    Svc().On(CERT_MSG_CRL_EXPORT, [](const Request &) { return Reply(Block(0, Text("CRL"))); });
    Svc().On(CERT_MSG_CRL_EXPECTED_SIZE, [](const Request &) { return Reply(Block(321, {})); });
    CertFileTypeInfo type = CrlType();
    const std::string i128(128, 'a');
    const std::string i129(129, 'a');
    uint8_t out[8];
    CertBuf buf{out, sizeof(out)};
    CertIssuerInfo longIssuer{i129.c_str(), 129};
    CertIssuerInfo maxIssuer{i128.c_str(), 128};
    CertIssuerInfo emptyIssuer{"", 0};
    EXPECT_EQ(1u, VyraOmCertCrlExport(&type, &longIssuer, &buf));
    EXPECT_EQ(1u, VyraOmCertCrlExport(&type, &emptyIssuer, &buf));
    EXPECT_EQ(1u, VyraOmCertCrlDelete(&type, &longIssuer));
    EXPECT_EQ(0u, VyraOmCertCrlExpectedSize(&type, &emptyIssuer));
    EXPECT_EQ(0u, VyraOmCertCrlExpectedSize(nullptr, &maxIssuer));
    CertFileTypeInfo plat3 = CrlType(3);
    EXPECT_EQ(1u, VyraOmCertCrlExport(&plat3, &maxIssuer, &buf));
    EXPECT_TRUE(Svc().Requests(true).empty());

    EXPECT_EQ(0u, VyraOmCertCrlExport(&type, &maxIssuer, &buf));
    EXPECT_EQ(0, std::memcmp(out, "CRL\0\0\0\0\0", 8));
    auto r = Svc().RequestsOf(CERT_MSG_CRL_EXPORT).at(0);
    EXPECT_EQ(Text(i128), r.data); // the issuer's bytes
    // The size query takes any non-empty issuer.
    CertIssuerInfo huge{i129.c_str(), 129};
    EXPECT_EQ(321u, VyraOmCertCrlExpectedSize(&type, &huge));
    // An export larger than the output is refused and leaves it zeroed.
    Svc().On(CERT_MSG_CRL_EXPORT, [](const Request &) { return Reply(Block(0, Bytes(9, 'x'))); });
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(1u, VyraOmCertCrlExport(&type, &maxIssuer, &buf));
    EXPECT_TRUE(std::all_of(out, out + sizeof(out), [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(1, LogCount("err rspLen:9,expectedLen:8"));
}

TEST_F(CrlDhpTest, CrlListBoundedByRoom)
{
    auto entries = [](uint32_t n) {
        Bytes b;
        for (uint32_t i = 0; i < n; ++i) {
            Bytes e(CERT_CRL_ENTRY_LEN, static_cast<uint8_t>(i + 1));
            b.insert(b.end(), e.begin(), e.end());
        }
        return b;
    };
    uint32_t answer = 2;
    Svc().On(CERT_MSG_CRL_GET_LIST, [&](const Request &) { return Reply(Block(0, entries(answer))); });
    CertFileTypeInfo type = CrlType();
    std::vector<uint8_t> room(3 * CERT_CRL_ENTRY_LEN, 0xAA);
    CertListInfo list{3, room.data()};
    EXPECT_EQ(0u, VyraOmCertCrlGetList(&type, &list));
    EXPECT_EQ(2u, list.num);
    EXPECT_EQ(2u, room[CERT_CRL_ENTRY_LEN]);
    EXPECT_EQ(0u, room[2 * CERT_CRL_ENTRY_LEN]); // wiped over the whole room
    answer = 4;
    list = CertListInfo{3, room.data()};
    EXPECT_EQ(1u, VyraOmCertCrlGetList(&type, &list));
    EXPECT_EQ(0u, list.num);
    EXPECT_TRUE(std::all_of(room.begin(), room.end(), [](uint8_t v) { return v == 0; }));
    list = CertListInfo{0, room.data()};
    EXPECT_EQ(1u, VyraOmCertCrlGetList(&type, &list));
}

TEST_F(CrlDhpTest, CrlImportLimits)
{
    Svc().On(CERT_MSG_CRL_IMPORT, [](const Request &) { return Reply(Block(0, {})); });
    std::vector<uint8_t> data(CERT_BUF_MAX_LEN + 1u, 'r');
    struct {
        const char *name;
        uint32_t certFileType;
        uint32_t platform;
        uint32_t len;
        uint32_t expect;
    } cases[] = {
        {"CA type", 1, 0, 10, 1},      {"platform 3", 2, 3, 10, 1},
        {"empty", 2, 0, 0, 1},          {"above 1 MiB", 2, 0, CERT_BUF_MAX_LEN + 1u, 1},
        {"1 MiB", 2, 2, CERT_BUF_MAX_LEN, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CertFileTypeInfo type{};
        type.certFileType = c.certFileType;
        type.platform = c.platform;
        CertCrlFileInfo crl{{0, 0}, data.data(), c.len};
        EXPECT_EQ(c.expect, VyraOmCertImportCrl(&type, &crl));
    }
    auto reqs = Svc().RequestsOf(CERT_MSG_CRL_IMPORT);
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ(CERT_BUF_MAX_LEN, reqs[0].data.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 2}), reqs[0].params);
}

TEST_F(CrlDhpTest, DhParameters)
{
    Svc().On(CERT_MSG_DHP_EXPECTED_SIZE, [](const Request &) { return Reply(Block(256, {})); });
    EXPECT_EQ(256u, VyraOmCertDhpExpectedSize());
    std::vector<uint8_t> params(CERT_DHP_MAX_LEN + 1u, 'd');
    CertBuf tooBig{params.data(), CERT_DHP_MAX_LEN + 1u};
    CertBuf max{params.data(), CERT_DHP_MAX_LEN};
    EXPECT_EQ(1u, VyraOmCertDhpImport(&tooBig));
    EXPECT_EQ(1u, VyraOmCertDhpImport(nullptr));
    Svc().On(CERT_MSG_DHP_IMPORT, [](const Request &) { return Reply(Block(4, {})); });
    EXPECT_EQ(4u, VyraOmCertDhpImport(&max));
    EXPECT_EQ(CERT_DHP_MAX_LEN, Svc().RequestsOf(CERT_MSG_DHP_IMPORT).at(0).data.size());

    Svc().On(CERT_MSG_DHP_GET, [](const Request &) { return Reply(Block(0, Text("DHPEM"))); });
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof(out));
    CertBuf buf{out, sizeof(out)};
    EXPECT_EQ(0u, VyraOmCertDhpGet(&buf));
    EXPECT_EQ(0, std::memcmp(out, "DHPEM\0\0\0", 8));
    std::memset(out, 0xEE, sizeof(out));
    buf.len = 4;
    EXPECT_EQ(1u, VyraOmCertDhpGet(&buf));
    EXPECT_TRUE(std::all_of(out, out + 4, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(1, LogCount("dhp export err rspLen:5,expectedLen:4"));
    EXPECT_EQ(1u, VyraOmCertDhpGet(nullptr));
}

} // namespace
