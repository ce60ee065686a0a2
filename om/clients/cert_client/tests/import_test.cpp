// Imports: refusals in their order with their codes, the packed request inline and through
// a shared block, and the wiping of the caller's key and password whatever the outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cert_test_fixture.h"

using namespace certtest;

namespace {

const std::string kKey = "-----BEGIN KEY-----secretkeybytes";
const std::string kPwd = "Pa55word-Sekret";

struct ImportInput {
    std::string name = "mycert";
    std::vector<uint32_t> types = {0x101, 0x105};
    Bytes cert = Text("-----BEGIN CERTIFICATE-----abc");
    Bytes key = Text(kKey);
    Bytes pwd = Text(kPwd);

    CertImportInfo Info()
    {
        CertImportInfo info{};
        info.name = name.empty() ? nullptr : name.c_str();
        info.nameLen = static_cast<uint32_t>(name.size());
        info.srvTypes = types.empty() ? nullptr : types.data();
        info.typeNum = static_cast<uint32_t>(types.size());
        info.fileBuf = cert.empty() ? nullptr : cert.data();
        info.fileBufLen = static_cast<uint32_t>(cert.size());
        info.key = key.empty() ? nullptr : key.data();
        info.keyLen = static_cast<uint32_t>(key.size());
        info.keyPwd = pwd.empty() ? nullptr : pwd.data();
        info.pwdLen = static_cast<uint32_t>(pwd.size());
        return info;
    }
    bool SecretsZero() const
    {
        auto zero = [](const Bytes &b) { return std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; }); };
        return zero(key) && zero(pwd);
    }
};

CertFileTypeInfo Type(uint32_t certFileType, uint32_t platform = 0)
{
    CertFileTypeInfo t{};
    t.certFileType = certFileType;
    t.platform = platform;
    return t;
}

class ImportTest : public CertServiceTest {
protected:
    // No captured line carries the key or the password.
    void ExpectNoSecretLogged()
    {
        for (const auto &l : Logs()) {
            EXPECT_EQ(std::string::npos, l.find(kPwd)) << l;
            EXPECT_EQ(std::string::npos, l.find("secretkey")) << l;
        }
    }
};

TEST_F(ImportTest, RefusalsInOrderWipeSecretsAndSendNothing)
{
    struct Case {
        const char *name;
        uint32_t type;
        std::function<void(ImportInput &)> change;
        uint32_t expect;
    };
    const Case cases[] = {
        {"CRL type", CERT_FILE_TYPE_CRL, [](ImportInput &) {}, 2},
        {"no certificate", 0, [](ImportInput &in) { in.cert.clear(); }, 2},
        {"server without key", 0, [](ImportInput &in) { in.key.clear(); }, 2},
        {"server without password", 0, [](ImportInput &in) { in.pwd.clear(); }, 2},
        {"server with 101 types", 0, [](ImportInput &in) { in.types.assign(101, 0x101); }, 2},
        {"CA with 101 types", 1, [](ImportInput &in) { in.types.assign(101, 0x101); }, 2},
        {"certificate above 1 MiB", 0, [](ImportInput &in) { in.cert.assign(CERT_BUF_MAX_LEN + 1u, 'c'); }, 11},
        {"key above 1 MiB", 1, [](ImportInput &in) { in.key.assign(CERT_BUF_MAX_LEN + 1u, 'k'); }, 11},
        {"name of 513", 0, [](ImportInput &in) { in.name.assign(513, 'n'); }, 12},
        {"password of 7", 0, [](ImportInput &in) { in.pwd = Text("1234567"); }, 13},
        {"password of 64", 0, [](ImportInput &in) { in.pwd.assign(64, 'p'); }, 13},
        {"CA password of 7", 1, [](ImportInput &in) { in.pwd = Text("1234567"); }, 13},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImportInput in;
        c.change(in);
        CertFileTypeInfo type = Type(c.type);
        CertImportInfo info = in.Info();
        EXPECT_EQ(c.expect, VyraOmCertImport(&type, &info));
        EXPECT_TRUE(in.SecretsZero());
    }
    ImportInput in;
    CertImportInfo info = in.Info();
    EXPECT_EQ(2u, VyraOmCertImport(nullptr, &info));
    CertFileTypeInfo type = Type(0);
    EXPECT_EQ(2u, VyraOmCertImport(&type, nullptr));
    EXPECT_TRUE(Svc().Requests(true).empty());
    EXPECT_EQ(static_cast<int>(std::size(cases)) + 2, LogCount("error input, ret"));
    ExpectNoSecretLogged();
}

TEST_F(ImportTest, InlineRequestIsPackedInOrder)
{
    Svc().On(CERT_MSG_IMPORT, [](const Request &) { return Reply(Word(0x55)); });
    ImportInput in;
    in.pwd.assign(CERT_PWD_MAX_LEN, 'P'); // the longest password is sent
    CertFileTypeInfo type = Type(CERT_FILE_TYPE_SERVER, 1);
    CertImportInfo info = in.Info();
    ImportInput copy; // the original bytes, for the comparison
    copy.pwd.assign(CERT_PWD_MAX_LEN, 'P');
    EXPECT_EQ(0x55u, VyraOmCertImport(&type, &info));
    EXPECT_TRUE(in.SecretsZero());

    auto reqs = Svc().RequestsOf(CERT_MSG_IMPORT);
    ASSERT_EQ(1u, reqs.size());
    const Request &r = reqs[0];
    EXPECT_EQ(CERT_SERVER_MAIN_TASK, r.task);
    const std::vector<uint32_t> params = {0,
                                          CERT_FILE_TYPE_SERVER,
                                          1,
                                          static_cast<uint32_t>(copy.name.size()),
                                          static_cast<uint32_t>(copy.cert.size()),
                                          static_cast<uint32_t>(copy.key.size()),
                                          CERT_PWD_MAX_LEN,
                                          2};
    EXPECT_EQ(params, r.params);
    Bytes expect = Concat({Text(copy.name, true), copy.cert, Bytes{0}, copy.key, Bytes{0}, copy.pwd, Bytes{0},
                           Words({0x101, 0x105})});
    // The size is the sum of the lengths, 4 and 4 per type word.
    ASSERT_EQ(copy.name.size() + copy.cert.size() + copy.key.size() + copy.pwd.size() + 4u + 8u, r.data.size());
    EXPECT_EQ(expect, r.data);
    EXPECT_TRUE(Svc().Blocks().empty());
    EXPECT_EQ(1, LogCount("import ret 85"));
    ExpectNoSecretLogged();
}

TEST_F(ImportTest, OptionalPartsLeftOutForCaCertificate)
{
    ImportInput in;
    in.name.clear();
    in.types.clear();
    in.key.clear();
    in.pwd.clear();
    CertFileTypeInfo type = Type(CERT_FILE_TYPE_CA, 2);
    CertImportInfo info = in.Info();
    EXPECT_EQ(0u, VyraOmCertImport(&type, &info));
    auto r = Svc().RequestsOf(CERT_MSG_IMPORT).at(0);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, static_cast<uint32_t>(in.cert.size()), 0, 0, 0}), r.params);
    Bytes expect = Concat({in.cert, Bytes(4, 0)});
    EXPECT_EQ(expect, r.data);
}

TEST_F(ImportTest, LargeImportTravelsThroughAZeroedBlock)
{
    Svc().On(CERT_MSG_IMPORT, [](const Request &) { return Reply(Word(0)); });
    ImportInput in;
    in.types.clear();
    // Packed size = name + cert + key + password + 4 = 3933 exactly.
    size_t fixed = in.name.size() + in.key.size() + in.pwd.size() + 4u;
    in.cert.assign(CERT_INLINE_MAX_LEN + 1u - fixed, 'C');
    ImportInput copy = in;
    CertFileTypeInfo type = Type(CERT_FILE_TYPE_SERVER);
    CertImportInfo info = in.Info();
    EXPECT_EQ(0u, VyraOmCertImport(&type, &info));
    EXPECT_TRUE(in.SecretsZero());

    auto made = Svc().Blocks();
    ASSERT_EQ(1u, made.size());
    EXPECT_EQ("certMsgImportcerttest", made[0].requested);
    EXPECT_EQ(CERT_INLINE_MAX_LEN + 2u, made[0].size);
    auto r = Svc().RequestsOf(CERT_MSG_IMPORT).at(0);
    EXPECT_EQ(1u, r.params.at(0));
    EXPECT_TRUE(r.viaShm);
    EXPECT_EQ(Text(made[0].name, true), r.data);
    Bytes expect = Concat({Text(copy.name, true), copy.cert, Bytes{0}, copy.key, Bytes{0}, copy.pwd, Bytes{0}});
    ASSERT_GE(r.shmData.size(), expect.size());
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), r.shmData.begin()));
    // Key and password never stay behind in the block.
    Bytes after = Svc().BlockBytes(made[0].name);
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(1, LogCount("import shm ret 0"));
    ExpectNoSecretLogged();
}

TEST_F(ImportTest, FailedSendStillWipesSecrets)
{
    CertSeamSetSyncTimeout(100);
    Svc().On(CERT_MSG_IMPORT, [](const Request &) { return Reply(std::nullopt); });
    ImportInput in;
    CertFileTypeInfo type = Type(CERT_FILE_TYPE_SERVER);
    CertImportInfo info = in.Info();
    EXPECT_EQ(1u, VyraOmCertImport(&type, &info));
    EXPECT_TRUE(in.SecretsZero());
    // A reply without data fails too.
    Svc().On(CERT_MSG_IMPORT, [](const Request &) { return Reply(Bytes{}); });
    ImportInput again;
    info = again.Info();
    EXPECT_EQ(1u, VyraOmCertImport(&type, &info));
    EXPECT_TRUE(again.SecretsZero());
    EXPECT_EQ(1, LogCount("rsp data null"));
    // A block the service cannot make.
    Svc().On(CERT_MSG_CREATE_SHM, [](const Request &) { return Reply(Block(1, {})); });
    ImportInput big;
    big.cert.assign(CERT_INLINE_MAX_LEN, 'C');
    info = big.Info();
    EXPECT_EQ(1u, VyraOmCertImport(&type, &info));
    EXPECT_TRUE(big.SecretsZero());
}

CertFilePathInfo Paths(const std::string &cert, const std::string &key, const std::string &pwd)
{
    CertFilePathInfo p{};
    std::memcpy(p.certFileName, cert.data(), cert.size());
    std::memcpy(p.keyFileName, key.data(), key.size());
    std::memcpy(p.keyPwd, pwd.data(), std::min<size_t>(pwd.size(), sizeof(p.keyPwd)));
    return p;
}

TEST_F(ImportTest, ImportByPathRefusalsAndRequest)
{
    struct {
        const char *name;
        uint32_t type;
        uint32_t typeNum;
        CertFilePathInfo path;
        uint32_t expect;
    } cases[] = {
        {"type above 2", 3, 0, Paths("/c.pem", "/k.pem", kPwd), 2},
        {"no certificate path", 0, 0, Paths("", "/k.pem", kPwd), 2},
        {"server without key path", 0, 0, Paths("/c.pem", "", kPwd), 2},
        {"server without password", 0, 0, Paths("/c.pem", "/k.pem", ""), 2},
        {"server with 101 types", 0, 101, Paths("/c.pem", "/k.pem", kPwd), 2},
        {"password of 7", 0, 0, Paths("/c.pem", "/k.pem", "1234567"), 13},
        {"password filling the field", 0, 0, Paths("/c.pem", "/k.pem", std::string(64, 'x')), 13},
        {"CA password of 7", 1, 0, Paths("/c.pem", "", "1234567"), 13},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CertFileTypeInfo type = Type(c.type);
        type.typeNum = c.typeNum;
        EXPECT_EQ(c.expect, VyraOmCertImportByPath(&type, &c.path));
    }
    EXPECT_TRUE(Svc().Requests(true).empty());

    Svc().On(CERT_MSG_IMPORT_BY_PATH, [](const Request &) { return Reply(Word(9)); });
    CertFileTypeInfo type = Type(CERT_FILE_TYPE_SERVER, 1);
    type.typeNum = 2;
    type.srvTypes[0] = 0x101;
    type.srvTypes[1] = 0x10A;
    CertFilePathInfo path = Paths("/c.pem", "/k.pem", std::string(CERT_PWD_MAX_LEN, 'x'));
    EXPECT_EQ(9u, VyraOmCertImportByPath(&type, &path));
    auto r = Svc().RequestsOf(CERT_MSG_IMPORT_BY_PATH).at(0);
    EXPECT_EQ(CERT_SERVER_MAIN_TASK, r.task);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), r.params);
    ASSERT_EQ(CERT_IMPORT_PATH_DATA_LEN, r.data.size());
    EXPECT_EQ(0, std::memcmp(r.data.data(), &path, sizeof(path)));
    EXPECT_EQ(0, std::memcmp(r.data.data() + sizeof(path), type.srvTypes, sizeof(type.srvTypes)));
    ExpectNoSecretLogged();
}

} // namespace
