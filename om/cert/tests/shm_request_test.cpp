// Message 24 and the requests that name its blocks, through real POSIX shared memory.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "cert_frame.h"
#include "cert_service_env.h"
#include "cert_shm.h"

namespace {

// Message 24 over the bus as the client sends it; the actual name, or "" when refused.
std::string CreateBlock(const std::string &reqName, uint32_t word0)
{
    TagMsgBlock *rsp = nullptr;
    std::string name;
    if (CertSynSendMsgtoServer(CERT_MSG_CREATE_SHM, reqName.data(), static_cast<uint32_t>(reqName.size()), &word0,
                               1u, &rsp) == 0u) {
        const uint8_t *payload = nullptr;
        uint32_t len = 0;
        if (CertGetRspData(rsp->data, rsp->dataLen, &payload, &len) == 0u) {
            name.assign(reinterpret_cast<const char *>(payload), len);
        }
    }
    CertSynMsgRespFree(rsp);
    return name;
}

TagMsgBlock NameRequest(std::vector<char> &bytes)
{
    TagMsgBlock msg{};
    msg.paramNum = 1u;
    msg.params[0] = CERT_MSG_TYPE_SHM;
    msg.data = bytes.data();
    msg.dataLen = static_cast<uint32_t>(bytes.size());
    return msg;
}

std::vector<char> WithNul(const std::string &name)
{
    std::vector<char> v(name.begin(), name.end());
    v.push_back('\0');
    return v;
}

TEST(CertShmRequest, BlockIsHandedToItsRequestOnceAndCleansedBeforeItIsFreed)
{
    char reqName[CERT_SHM_REQ_NAME_LEN] = {0};
    ASSERT_EQ(VyraOmCertGetShmReqName(CERT_SHM_IMPORT_PREFIX, reqName, sizeof(reqName)), 0u);
    const std::string name = CreateBlock(reqName, 99u);
    ASSERT_FALSE(name.empty());
    // The line follows the reply.
    const std::string line = std::string("create shareMem success ") + reqName + "|" + name;
    EXPECT_TRUE(keymtest::WaitFor([&] { return certsrv::ServerLogged(line); }));

    struct stat st {};
    ASSERT_EQ(stat(("/dev/shm/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The library maps whole pages; the service's block is the 100 bytes asked for.
    EXPECT_GE(st.st_size, 100);

    // The client's side: it maps the block by the actual name and writes its request into it.
    OsShmInfo client{};
    ASSERT_EQ(OsSharememGetHandle(name.c_str(), &client), 0);
    ASSERT_GE(client.size, 100u);
    std::memset(client.addr, 'k', 100u);

    std::vector<char> bytes = WithNul(name);
    TagMsgBlock msg = NameRequest(bytes);
    OsShmInfo shm{};
    cert::CertRequestData data;
    ASSERT_EQ(cert::CertGetMsgData(&msg, &shm, &data), 0u);
    ASSERT_EQ(data.len, 100u);
    EXPECT_EQ(data.data[0], 'k');
    EXPECT_EQ(data.data[99], 'k');

    certsrv::ClearServerLog();
    OsShmInfo again{};
    cert::CertRequestData none;
    EXPECT_EQ(cert::CertGetMsgData(&msg, &again, &none), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("get share mem fail:" + name));

    // The service wipes what it held (a key may have travelled in it) before it lets go.
    cert::CertShmRelease(&shm);
    const auto *seen = static_cast<const uint8_t *>(client.addr);
    bool zero = true;
    for (uint32_t i = 0; i < 100u; ++i) {
        zero = zero && seen[i] == 0u;
    }
    EXPECT_TRUE(zero);
    (void)OsSharememFree(&client);
}

TEST(CertShmRequest, CreateRefusesBadSizesAndNames)
{
    struct Case {
        std::string name;
        uint32_t paramNum;
        uint32_t word0;
        uint32_t ret;
        uint32_t size;
    } cases[] = {
        {"certMsgImportp", 1u, 99u, 0u, 100u},
        {"certMsgImportp", 1u, CERT_BUF_MAX_LEN, 0u, CERT_BUF_MAX_LEN + 1u},
        {"certMsgImportp", 1u, CERT_SHM_BLOCK_MAX, 0u, CERT_SHM_BLOCK_MAX + 1u},
        {"certMsgImportp", 1u, CERT_SHM_BLOCK_MAX + 1u, 1u, 0u},
        {"certMsgImportp", 1u, 0xFFFFFFFFu, 1u, 0u},
        {"certMsgImportp", 0u, 99u, 1u, 0u},
        {std::string(31, 'n'), 1u, 1u, 0u, 2u},
        {std::string(32, 'n'), 1u, 1u, 1u, 0u},
        {std::string("\0abc", 4), 1u, 1u, 1u, 0u},
    };
    for (const Case &c : cases) {
        std::vector<char> bytes(c.name.begin(), c.name.end());
        TagMsgBlock msg{};
        msg.paramNum = c.paramNum;
        msg.params[0] = c.word0;
        msg.data = bytes.data();
        msg.dataLen = static_cast<uint32_t>(bytes.size());
        char name[CERT_SHM_REQ_NAME_LEN];
        uint32_t size = 0;
        EXPECT_EQ(cert::ParseCreateShmRequest(&msg, name, &size), c.ret) << c.name.size() << " " << c.word0;
        if (c.ret == 0u) {
            EXPECT_EQ(size, c.size);
            EXPECT_EQ(std::string(name), c.name);
        }
    }
    // Refused over the bus without a block made.
    const uint32_t before = cert::CertShmPendingCount();
    EXPECT_TRUE(CreateBlock("certMsgImportq", 0xFFFFFFFFu).empty());
    EXPECT_EQ(cert::CertShmPendingCount(), before);
}

TEST(CertShmRequest, NamedRequestsNeedATerminatedNameOfAtMost96Bytes)
{
    struct Case {
        std::vector<char> bytes;
        uint32_t ret;
    } cases[] = {
        {WithNul(std::string(95, 'a')), 0u},
        {WithNul(std::string(96, 'a')), 1u},
        {std::vector<char>(10, 'a'), 1u},
        {std::vector<char>(), 1u},
    };
    for (Case &c : cases) {
        TagMsgBlock msg = NameRequest(c.bytes);
        char name[CERT_SHM_NAME_LEN];
        certsrv::ClearServerLog();
        EXPECT_EQ(cert::ParseShmNameRequest(&msg, name), c.ret) << c.bytes.size();
        EXPECT_EQ(certsrv::ServerLogged("share mem name error"), c.ret != 0u) << c.bytes.size();
    }
}

TEST(CertShmRequest, TheSixtyFifthPendingBlockFreesTheOldest)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < CERT_SHM_PENDING_MAX; ++i) {
        names.push_back(CreateBlock("certMsgGetCertIdt", 8u));
        ASSERT_FALSE(names.back().empty());
    }
    EXPECT_EQ(cert::CertShmPendingCount(), CERT_SHM_PENDING_MAX);
    certsrv::ClearServerLog();
    const std::string last = CreateBlock("certMsgGetCertIdt", 8u);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(cert::CertShmPendingCount(), CERT_SHM_PENDING_MAX);
    EXPECT_TRUE(certsrv::ServerLogged("share mem " + names.front() + " never claimed, freed"));
    struct stat st {};
    EXPECT_NE(stat(("/dev/shm/" + names.front()).c_str(), &st), 0);

    // The others are still claimable; claiming empties the map again.
    names.erase(names.begin());
    names.push_back(last);
    for (const std::string &n : names) {
        std::vector<char> bytes = WithNul(n);
        TagMsgBlock msg = NameRequest(bytes);
        std::string text;
        EXPECT_EQ(cert::CertGetMsgDataString(&msg, &text), 0u) << n;
    }
    EXPECT_EQ(cert::CertShmPendingCount(), 0u);
}

}  // namespace
