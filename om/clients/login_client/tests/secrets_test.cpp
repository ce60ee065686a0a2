// Records holding passwords, codes or card data: sent intact, then wiped over their whole
// size, wiped on refusal too, and never written to a log line.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "fake_login_service.h"

namespace {

using namespace logintest;

class LoginSecrets : public LoginTest {};

bool AllZero(const void *p, size_t n)
{
    const auto *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != 0u) {
            return false;
        }
    }
    return true;
}

void ExpectNotLogged(const std::string &secret)
{
    for (const auto &line : Logs()) {
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

LoginAuthInfo Auth(uint32_t role, const char *name, const char *pwd)
{
    LoginAuthInfo a;
    std::memset(&a, 0, sizeof(a));
    a.roleType = role;
    std::strcpy(a.userName, name);
    std::strcpy(a.password, pwd);
    return a;
}

TEST_F(LoginSecrets, AuthenticationIsSentThenWiped)
{
    Connect();
    LoginAuthInfo a = Auth(1, "admin", "Pa55-word!");
    std::memset(a.password + 11, 'Z', sizeof(a.password) - 11); // no NUL at the end
    SetReply(23, Reply{0, {}, 0});
    EXPECT_EQ(VyraLoginLoginAuth(&a), 0);
    EXPECT_TRUE(AllZero(&a, sizeof(a)));
    auto d = Requests(23).at(0).data;
    ASSERT_EQ(d.size(), sizeof(LoginAuthInfo));
    EXPECT_EQ(Text(d, 133, 65).substr(0, 10), "Pa55-word!");
    EXPECT_EQ(d[133 + 64], 0u); // the client ends each text with a NUL
    ExpectNotLogged("Pa55-word!");

    // The service's refusal is the result; the record is wiped all the same.
    SetReply(23, Reply{0, {}, 4711});
    LoginAuthInfo b = Auth(1, "admin", "other-secret");
    EXPECT_EQ(VyraLoginLoginAuth(&b), 4711);
    EXPECT_TRUE(AllZero(&b, sizeof(b)));
}

TEST_F(LoginSecrets, RefusedRecordsAreWipedToo)
{
    Connect();
    LoginUserLoginInfo login;
    std::memset(&login, 0, sizeof(login));
    std::strcpy(login.userName, "u");
    std::strcpy(login.password, "login-secret");
    login.serverType = 4;
    EXPECT_EQ(VyraLoginUserLogin(&login), LOGIN_ERR_PARAM);
    EXPECT_TRUE(AllZero(&login, sizeof(login)));
    EXPECT_TRUE(SawLog("serverType[4] is Wrong."));

    const struct {
        uint32_t role;
        const char *name;
        uint8_t flag;
        const char *pwd;
    } refused[] = {
        {2, "n", 0, "p"},            // role type
        {1, "n", 1, "p"},            // name and flag both set
        {1, "", 0, "p"},             // neither set
        {0, "n", 0, ""},             // empty password
    };
    for (const auto &c : refused) {
        LoginAuthInfo a = Auth(c.role, c.name, c.pwd);
        a.flag = c.flag;
        EXPECT_EQ(VyraLoginSetUserInfo(&a), LOGIN_ERR_USER_SETTINGS);
        EXPECT_TRUE(AllZero(&a, sizeof(a)));
    }

    LoginAuthInfo o = Auth(2, "o", "old-secret");
    LoginAuthInfo n = Auth(1, "n", "new-secret");
    EXPECT_EQ(VyraLoginChangeUserInfo(&o, &n), LOGIN_ERR_PARAM);
    EXPECT_TRUE(AllZero(&o, sizeof(o)));
    EXPECT_TRUE(AllZero(&n, sizeof(n)));

    uint8_t user[LOGIN_MULTI_USER_INFO_LEN];
    std::memset(user, 0x41, sizeof(user));
    EXPECT_EQ(VyraLoginAddUser(user), LOGIN_ERR_PARAM); // role type is not 4
    EXPECT_TRUE(AllZero(user, sizeof(user)));
    LoginAuthInfo rule = Auth(1, "r", "rule-secret");
    EXPECT_EQ(VyraLoginGetPasswordRule(&rule), LOGIN_ERR_PARAM);
    EXPECT_TRUE(AllZero(&rule, sizeof(rule)));

    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Requests().empty());
    ExpectNotLogged("secret");
}

TEST_F(LoginSecrets, UserAndCardRecordsAreWipedAfterSending)
{
    Connect();
    using Call = int (*)(void *);
    const struct {
        uint32_t msgId;
        Call call;
        uint32_t len;
    } cases[] = {
        {57, VyraLoginAddUser, LOGIN_MULTI_USER_INFO_LEN},
        {59, VyraLoginDeleteUser, LOGIN_MULTI_USER_INFO_LEN},
        {58, [](void *u) { return VyraLoginModifyUserInfo(u, 1); }, LOGIN_MULTI_USER_INFO_LEN},
        {63, VyraLoginChangeUserPwd, LOGIN_CHANGE_PWD_LEN},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> rec(c.len, 0x5A);
        const uint32_t role = LOGIN_MULTI_USER_ROLE;
        std::memcpy(rec.data(), &role, 4);
        const std::vector<uint8_t> original = rec;
        SetReply(c.msgId, Reply{0, {}, 3});
        EXPECT_EQ(c.call(rec.data()), 3) << c.msgId;
        EXPECT_TRUE(AllZero(rec.data(), rec.size())) << c.msgId;
        EXPECT_EQ(Requests(c.msgId).at(0).data, original) << c.msgId;
    }

    uint8_t card[LOGIN_NFC_CARD_LEN];
    std::memset(card, 0x33, sizeof(card));
    EXPECT_EQ(VyraLoginBindUserNfcCard("user-1", card), 0);
    EXPECT_TRUE(AllZero(card, sizeof(card)));
    auto d = Requests(64).at(0).data;
    EXPECT_EQ(Text(d, 0, LOGIN_NFC_USER_ID_LEN), "user-1");
    EXPECT_EQ(d[LOGIN_NFC_USER_ID_LEN], 0x33u);
    EXPECT_EQ(Requests(64).at(0).params[1], 0x33u);

    LoginAuthInfo reset = Auth(1, "n", "reset-secret");
    EXPECT_EQ(VyraLoginResetUserInfo(&reset, "654321"), 0);
    EXPECT_TRUE(AllZero(&reset, sizeof(reset)));
    ASSERT_TRUE(WaitFor([] { return Requests(52).size() == 1u; }));
    EXPECT_EQ(Text(Requests(52)[0].data, sizeof(LoginAuthInfo), 16), "654321");
}

TEST_F(LoginSecrets, ConferenceTokenIsNeverLogged)
{
    Connect();
    const std::string token = "tok-9f8e7d6c5b4a";
    std::vector<uint8_t> bytes(token.begin(), token.end());
    bytes.push_back(0);
    SetReply(36, Reply{0, {}, 0, bytes});
    char out[64];
    EXPECT_EQ(VyraLoginGetConfToken(out, sizeof(out)), 0);
    EXPECT_EQ(std::string(out), token);
    EXPECT_TRUE(SawLog("get token success!"));
    char small[8];
    EXPECT_EQ(VyraLoginGetConfToken(small, sizeof(small)), LOGIN_ERR_PARAM);
    ExpectNotLogged(token);
}

}  // namespace
