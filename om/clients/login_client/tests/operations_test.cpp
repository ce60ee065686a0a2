// Every operation against the stand-in: what travels (id, task, parameter words, data size,
// kind), the not-connected gate, and how replies become results and outputs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "fake_login_service.h"

namespace {

using namespace logintest;

class LoginOperations : public LoginTest {};

struct Buffers {
    uint8_t big[LOGIN_MULTI_USER_LIST_LEN] = {};
    char text[300] = {};
    uint32_t word = 0;
    LoginAuthInfo auth{};
    LoginAuthInfo auth2{};
    LoginUserLoginInfo login{};
    uint8_t user[LOGIN_MULTI_USER_INFO_LEN] = {};
    uint8_t card[LOGIN_NFC_CARD_LEN] = {};
    uint8_t dayType = 0;
    LoginPwdValidityParam pwd{};
};

struct OpCase {
    const char *name;
    std::function<int(Buffers &)> call;
    uint32_t msgId;
    bool sync;
    std::vector<uint32_t> words;
    uint32_t dataLen;
    bool checkResult = true; // false for the calls that return a value, not a result
};

void Fill(Buffers &b)
{
    std::memset(&b.auth, 0, sizeof(b.auth));
    b.auth.roleType = 1;
    std::strcpy(b.auth.userName, "admin");
    std::strcpy(b.auth.password, "secret");
    b.auth2 = b.auth;
    b.auth2.roleType = 1;
    std::memset(&b.login, 0, sizeof(b.login));
    std::strcpy(b.login.userName, "u");
    std::strcpy(b.login.password, "p");
    b.login.serverType = 1;
    const uint32_t role = LOGIN_MULTI_USER_ROLE;
    std::memcpy(b.user, &role, 4);
    b.card[0] = 9;
    b.pwd.roleType = 1;
    b.pwd.leftDayNum = &b.word;
    b.pwd.pwdExpireType = &b.dayType;
}

std::vector<OpCase> AllOperations()
{
    using B = Buffers;
    const uint32_t auth = sizeof(LoginAuthInfo);
    return {
        {"GetActivedServers", [](B &b) { return VyraLoginGetActivedServers(b.big); }, 2, true, {}, 0},
        {"GetServerType", [](B &) { return static_cast<int>(VyraLoginGetServerType()); }, 3, true, {}, 0, false},
        {"SetServerType", [](B &) { return VyraLoginSetServerType(2); }, 4, true, {2}, 0},
        {"GetCloudType", [](B &) { return static_cast<int>(VyraLoginGetCloudType()); }, 5, true, {}, 0, false},
        {"GetServerAddress", [](B &b) { return VyraLoginGetServerAddress(3, b.text, 100); }, 6, true, {3}, 0},
        {"SetServerAddress", [](B &) { return VyraLoginSetServerAddress("10.0.0.1"); }, 7, true, {}, 9},
        {"Activation", [](B &) { return VyraLoginActivation(4, "ABCD"); }, 8, false, {4}, 5},
        {"DeActivation", [](B &) { return VyraLoginDeActivation(6); }, 9, false, {6, 1}, 0},
        {"DeActivationBindPlatform", [](B &) { return VyraLoginDeActivationBindPlatform(6, 0); }, 9, false, {6, 0}, 0},
        {"GetCloudServerStatus", [](B &) { return static_cast<int>(VyraLoginGetCloudServerStatus()); }, 10, true, {}, 0,
         false},
        {"StartQrCodeReq", [](B &) { return VyraLoginStartQrCodeReq(2); }, 11, false, {2, 0}, 0},
        {"StartQrCodeReqTrust", [](B &) { return VyraLoginStartQrCodeReqTrustCertificate(2); }, 11, false, {2, 1}, 0},
        {"SetQrCodeInfo", [](B &b) { return VyraLoginSetQrCodeInfo(b.big); }, 12, true, {}, LOGIN_QRCODE_INFO_LEN},
        {"GetQrCodeInfo", [](B &b) { return VyraLoginGetQrCodeInfo(b.big); }, 13, true, {}, 0},
        {"GetDeviceInfo", [](B &b) { return VyraLoginGetDeviceInfo(b.big); }, 14, true, {}, 0},
        {"SetActiveResult", [](B &) { return VyraLoginSetActiveResult(8, 2, "ok"); }, 15, true, {8, 5, 1}, 3},
        {"SetActiveResultBind", [](B &) { return VyraLoginSetActiveResultBindPlatform(8, 0, "ok", 0); }, 15, true,
         {8, 2, 0}, 3},
        {"StartCheckQrResult", [](B &) { return VyraLoginStartCheckQrResult(); }, 16, false, {}, 0},
        {"StopCheckQrResult", [](B &) { return VyraLoginStopCheckQrResult(); }, 17, false, {}, 0},
        {"SignPrivacyStatement", [](B &) { return VyraLoginSignPrivacyStatement(5, 1); }, 18, false, {5, 1}, 0},
        {"GetPrivacyStatement", [](B &) { return VyraLoginGetPrivacyStatement(5, 3); }, 19, false, {5, 3}, 0},
        {"SetPrivacyStatement", [](B &) { return VyraLoginSetPrivacyStatement(1, 1, "/p", "v1"); }, 20, true, {},
         LOGIN_PRIVACY_RECORD_LEN},
        {"SetApplicationInfo", [](B &b) { return VyraLoginSetApplicationInfo(b.big); }, 21, true, {},
         LOGIN_APP_INFO_LEN},
        {"GetApplicationInfo", [](B &b) { return VyraLoginGetApplicationInfo(b.big); }, 22, true, {}, 0},
        {"LoginAuth", [](B &b) { return VyraLoginLoginAuth(&b.auth); }, 23, true, {}, auth},
        {"ChangeUserInfo", [](B &b) { return VyraLoginChangeUserInfo(&b.auth, &b.auth2); }, 24, true, {}, 2 * auth},
        {"SetUserInfo", [](B &b) { b.auth.flag = 0; return VyraLoginSetUserInfo(&b.auth); }, 25, true, {}, auth},
        {"SetDeviceName", [](B &) { return VyraLoginSetDeviceName("Room 1"); }, 26, false, {}, 7},
        {"GetDeviceName", [](B &b) { return VyraLoginGetDeviceName(b.text, 100); }, 27, true, {}, 0},
        {"SetConferenceStatus", [](B &) { return VyraLoginSetConferenceStatus(1); }, 28, true, {}, 4},
        {"GetConferenceStatus", [](B &b) { return VyraLoginGetConferenceStatus(&b.word); }, 29, true, {}, 0},
        {"GetPrivacySignedStatement", [](B &) { return static_cast<int>(VyraLoginGetPrivacySignedStatement()); }, 30,
         true, {}, 0, false},
        {"GetPwdValidityPeriod", [](B &b) { return VyraLoginGetPwdValidityPeriod(&b.pwd); }, 32, true, {}, 4},
        {"SetShareAppInfo", [](B &b) { return VyraLoginSetShareAppInfo(b.big); }, 33, true, {},
         LOGIN_SHARE_APP_INFO_LEN},
        {"QueryShareAppInfo", [](B &b) { return VyraLoginQueryShareAppInfo(b.big); }, 34, true, {}, 0},
        {"GetPlatformVersion", [](B &b) { return VyraLoginGetPlatformVersion(b.text, 100); }, 35, true, {}, 0},
        {"GetConfToken", [](B &b) { return VyraLoginGetConfToken(b.text, 100); }, 36, true, {}, 0},
        {"GetVersion", [](B &b) { return VyraLoginGetVersion(b.text, 100); }, 37, true, {}, 0},
        {"GetServerCaps", [](B &b) { return VyraLoginGetServerCaps(b.big); }, 38, true, {}, 0},
        {"GetAutoDetectAddr", [](B &b) { return VyraLoginGetAutoDetectAddr(b.big); }, 39, true, {}, 0},
        {"ActivationTrustCertificate", [](B &) { return VyraLoginActivationTrustCertificate(1, "X"); }, 40, false,
         {1}, 2},
        {"GetPasswordRule", [](B &b) { b.auth.roleType = 3; b.auth.flag = 2; return VyraLoginGetPasswordRule(&b.auth); },
         41, false, {2}, auth},
        {"TrustCertificate", [](B &) { return VyraLoginTrustCertificate(3, 1); }, 42, true, {3, 1}, 0},
        {"GetLoginStatus", [](B &b) { return VyraLoginGetLoginStatus(&b.word); }, 43, true, {}, 0},
        {"Logout", [](B &) { return VyraLoginLogout(); }, 44, true, {}, 0},
        {"GetUserInfo", [](B &b) { return VyraLoginGetUserInfo(b.big); }, 45, true, {}, 0},
        {"UserLogin", [](B &b) { return VyraLoginUserLogin(&b.login); }, 46, false, {}, sizeof(LoginUserLoginInfo)},
        {"UserLoginTrustCert", [](B &b) { return VyraLoginUserLoginTrustCert(&b.login); }, 47, false, {},
         sizeof(LoginUserLoginInfo)},
        {"SetRegisterResult", [](B &b) { return VyraLoginSetRegisterResult(b.big); }, 48, true, {},
         LOGIN_REGISTER_RESULT_LEN},
        {"VerificationCode", [](B &) { return VyraLoginVerificationCode("123456"); }, 49, false, {}, 7},
        {"ForgetPassword", [](B &) { return VyraLoginForgetPassword("u", "c"); }, 50, false, {}, LOGIN_FORGET_PWD_LEN},
        {"SendVerificationCode", [](B &) { return VyraLoginSendVerificationCode("a@b.c"); }, 51, false, {}, 6},
        {"ResetUserInfo", [](B &b) { return VyraLoginResetUserInfo(&b.auth, "c"); }, 52, false, {},
         LOGIN_RESET_USER_LEN},
        {"SetEmailAddress", [](B &) { return VyraLoginSetEmailAddress("a@b.c", "1", "u"); }, 53, false, {},
         LOGIN_EMAIL_RECORD_LEN},
        {"ChangeUserInfoAsync", [](B &b) { b.auth2.roleType = 2; return VyraLoginChangeUserInfo(&b.auth, &b.auth2); },
         54, false, {}, 2 * auth},
        {"QueryPrivacyStatement", [](B &) { return VyraLoginQueryPrivacyStatement(5, 1); }, 55, false, {5, 1}, 0},
        {"UploadWhiteBoard", [](B &) { return VyraLoginUploadWhiteBoard("wb"); }, 56, true, {}, 3},
        {"AddUser", [](B &b) { return VyraLoginAddUser(b.user); }, 57, true, {}, LOGIN_MULTI_USER_INFO_LEN},
        {"ModifyUserInfo", [](B &b) { return VyraLoginModifyUserInfo(b.user, 1); }, 58, true, {1},
         LOGIN_MULTI_USER_INFO_LEN},
        {"DeleteUser", [](B &b) { return VyraLoginDeleteUser(b.user); }, 59, true, {}, LOGIN_MULTI_USER_INFO_LEN},
        {"GetUserInfoList", [](B &b) { return VyraLoginGetUserInfoList(b.big); }, 60, true, {4}, 0},
        {"GetUserInfoByUserId", [](B &b) { return VyraLoginGetUserInfoByUserId("id42", b.user); }, 61, true, {4}, 4},
        {"GetUserInfoByUuid", [](B &b) { return VyraLoginGetUserInfoByUuid("uuid-1", b.user); }, 62, true, {}, 6},
        {"ChangeUserPwd", [](B &b) { return VyraLoginChangeUserPwd(b.user); }, 63, true, {}, LOGIN_CHANGE_PWD_LEN},
        {"BindUserNfcCard", [](B &b) { return VyraLoginBindUserNfcCard("id", b.card); }, 64, true, {9},
         LOGIN_NFC_USER_ID_LEN + LOGIN_NFC_CARD_LEN},
        {"UnbindUserNfcCard", [](B &) { return VyraLoginUnbindUserNfcCard("id", "uu", 1); }, 65, true, {1},
         LOGIN_NFC_USER_ID_LEN + LOGIN_NFC_UUID_LEN},
        {"GetServerSiteList", [](B &b) { return VyraLoginGetServerSiteList(2, b.big); }, 66, true, {2}, 0},
    };
}

TEST_F(LoginOperations, NothingIsSentBeforeTheHandshake)
{
    for (const auto &c : AllOperations()) {
        SCOPED_TRACE(c.name);
        auto b = std::make_unique<Buffers>();
        Fill(*b);
        const int ret = c.call(*b);
        if (c.checkResult) {
            EXPECT_EQ(ret, LOGIN_ERR_NOT_CONNECTED);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Requests().empty());
}

// Each operation: one message with its id to the right task, the connection id in word 0,
// its own words after it (count = words + 1), the data size, synchronous or not.
TEST_F(LoginOperations, EveryOperationSendsItsHeaderWordsAndData)
{
    Connect();
    for (const auto &c : AllOperations()) {
        SCOPED_TRACE(c.name);
        ClearRequests();
        auto b = std::make_unique<Buffers>();
        Fill(*b);
        (void)c.call(*b);
        ASSERT_TRUE(WaitFor([&] { return Requests().size() == 1u; }));
        const Request r = Requests()[0];
        EXPECT_EQ(r.msgId, c.msgId);
        const bool multi = c.msgId >= 57u && c.msgId <= 65u;
        EXPECT_EQ(r.task, multi ? LOGIN_MULTI_USER_TASK_NAME : LOGIN_SERVER_TASK_NAME);
        EXPECT_EQ(r.msgType, c.sync ? OS_MSG_TYPE_SYN : OS_MSG_TYPE_ASYN);
        EXPECT_EQ(r.params[0], static_cast<uint32_t>(kConnId));
        ASSERT_EQ(r.paramNum, c.words.size() + 1u);
        for (size_t i = 0; i < c.words.size(); ++i) {
            EXPECT_EQ(r.params[i + 1u], c.words[i]) << i;
        }
        EXPECT_EQ(r.data.size(), c.dataLen);
    }
}

TEST_F(LoginOperations, ReplyWordsBecomeValuesOrFallBack)
{
    Connect();
    EXPECT_EQ(VyraLoginGetServerType(), 6u);
    EXPECT_EQ(VyraLoginGetCloudType(), 3u);
    EXPECT_EQ(VyraLoginGetCloudServerStatus(), 5u);
    EXPECT_EQ(VyraLoginGetPrivacySignedStatement(), 0u);
    SetReply(3, Reply{1, {4}});
    SetReply(5, Reply{1, {1}});
    SetReply(10, Reply{1, {0}});
    SetReply(30, Reply{2, {0x11223344u, 0x55667788u}});
    EXPECT_EQ(VyraLoginGetServerType(), 4u);
    EXPECT_EQ(VyraLoginGetCloudType(), 1u);
    EXPECT_EQ(VyraLoginGetCloudServerStatus(), 0u);
    EXPECT_EQ(VyraLoginGetPrivacySignedStatement(), 0x5566778811223344ull);
    SetReply(4, Reply{0, {}, 77});
    EXPECT_EQ(VyraLoginSetServerType(1), 77);
    EXPECT_EQ(ChangeCloudTypeToServerType(0), 2u);
    EXPECT_EQ(ChangeCloudTypeToServerType(1), 1u);
    EXPECT_EQ(ChangeCloudTypeToServerType(2), 5u);
    EXPECT_EQ(ChangeCloudTypeToServerType(3), 6u);
    EXPECT_STREQ(VyraLoginGetSdkVersion(), "4.1.0.1");
}

std::vector<uint8_t> TextBytes(const std::string &s)
{
    std::vector<uint8_t> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

// A reply text goes into the output only when the output holds it with its NUL.
TEST_F(LoginOperations, ReplyTextNeedsRoomForAllItsBytes)
{
    Connect();
    using Getter = int (*)(char *, uint32_t);
    const struct {
        uint32_t msgId;
        Getter get;
    } getters[] = {
        {6, [](char *o, uint32_t n) { return VyraLoginGetServerAddress(0, o, n); }},
        {27, VyraLoginGetDeviceName},
        {35, VyraLoginGetPlatformVersion},
        {36, VyraLoginGetConfToken},
        {37, VyraLoginGetVersion},
    };
    const std::string text = "conf.example.org";
    for (const auto &g : getters) {
        SCOPED_TRACE(g.msgId);
        SetReply(g.msgId, Reply{0, {}, 0, TextBytes(text)});
        char out[64];
        std::memset(out, 'x', sizeof(out));
        EXPECT_EQ(g.get(out, static_cast<uint32_t>(text.size() + 1u)), 0);
        EXPECT_EQ(std::string(out), text);
        std::memset(out, 'x', sizeof(out));
        EXPECT_EQ(g.get(out, static_cast<uint32_t>(text.size())), LOGIN_ERR_PARAM);
        EXPECT_EQ(out[0], '\0');
    }
    EXPECT_TRUE(SawLog("VyraLoginGetServerAddress len = 16, param.len = 17"));
}

TEST_F(LoginOperations, ReplyBytesIntoFixedOutputs)
{
    Connect();
    uint8_t servers[LOGIN_SERVERS_LEN] = {};
    EXPECT_EQ(VyraLoginGetActivedServers(nullptr), LOGIN_ERR_NO_SERVERS_OUTPUT);
    EXPECT_EQ(VyraLoginGetActivedServers(servers), LOGIN_ERR_MSG); // no reply bytes
    SetReply(2, Reply{0, {}, 0, {1, 2, 3, 4, 5, 6, 7}});
    EXPECT_EQ(VyraLoginGetActivedServers(servers), LOGIN_ERR_SECURE_FUNC);
    SetReply(2, Reply{0, {}, 0, {1, 2, 3, 4, 5, 6}});
    EXPECT_EQ(VyraLoginGetActivedServers(servers), 0);
    EXPECT_EQ(servers[5], 6u);

    // A length word beyond the reply is cut to what the reply holds.
    SetReply(43, Reply{0, {}, 0, {9, 0, 0, 0}, 1000});
    uint32_t status = 0;
    EXPECT_EQ(VyraLoginGetLoginStatus(&status), 0);
    EXPECT_EQ(status, 9u);
    // A reply shorter than its 72-byte head fails.
    SetRawReply(43, std::vector<uint8_t>(71, 0));
    EXPECT_EQ(VyraLoginGetLoginStatus(&status), LOGIN_ERR_MSG);
    // No answer at all within the time-out fails.
    LoginClientSeamSetTimeout(30);
    SetRawReply(44, std::nullopt);
    EXPECT_EQ(VyraLoginLogout(), LOGIN_ERR_MSG);
    EXPECT_TRUE(SawLog("OsMsgSynSend ret 0x80020015"));
}

TEST_F(LoginOperations, DeviceNameRules)
{
    Connect();
    const struct {
        std::string name;
        int expected;
    } cases[] = {
        {std::string(192, 'a'), 0}, {std::string(193, 'a'), LOGIN_ERR_PARAM}, {"", LOGIN_ERR_PARAM},
        {"Room/1", LOGIN_ERR_PARAM}, {"a\\b", LOGIN_ERR_PARAM},           {"a\"b", LOGIN_ERR_PARAM},
        {"a&b", LOGIN_ERR_PARAM},   {"a<b", LOGIN_ERR_PARAM},            {"a>b", LOGIN_ERR_PARAM},
        {"a'b", LOGIN_ERR_PARAM},   {"a(b", LOGIN_ERR_PARAM},            {"a)b", LOGIN_ERR_PARAM},
        {"Room-1 #2", 0},
    };
    size_t sent = 0;
    for (const auto &c : cases) {
        EXPECT_EQ(VyraLoginSetDeviceName(c.name.c_str()), c.expected) << c.name;
        sent += c.expected == 0 ? 1u : 0u;
    }
    ASSERT_TRUE(WaitFor([&] { return Requests(26).size() == sent; }));
    EXPECT_EQ(Text(Requests(26).back().data, 0, 300), "Room-1 #2");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Requests(26).size(), sent);
}

TEST_F(LoginOperations, ArgumentChecksRefuseBeforeSending)
{
    Connect();
    EXPECT_EQ(VyraLoginSetServerAddress(std::string(129, 'a').c_str()), LOGIN_ERR_PARAM);
    EXPECT_EQ(VyraLoginSetServerAddress(""), LOGIN_ERR_PARAM);
    EXPECT_EQ(VyraLoginActivation(1, std::string(21, '1').c_str()), LOGIN_ERR_PARAM);
    EXPECT_EQ(VyraLoginSignPrivacyStatement(4, 1), LOGIN_ERR_PARAM);
    EXPECT_EQ(VyraLoginSignPrivacyStatement(5, 2), LOGIN_ERR_PARAM);
    EXPECT_EQ(VyraLoginGetPrivacyStatement(1, 0), LOGIN_ERR_PARAM);
    EXPECT_EQ(VyraLoginQueryPrivacyStatement(0, 0), LOGIN_ERR_PARAM);
    EXPECT_EQ(VyraLoginSetPrivacyStatement(2, 0, "p", "v"), LOGIN_ERR_PARAM);
    EXPECT_EQ(VyraLoginSetPrivacyStatement(0, 2, "p", "v"), LOGIN_ERR_PARAM);
    EXPECT_EQ(VyraLoginSetPrivacyStatement(0, 0, std::string(256, 'p').c_str(), "v"), LOGIN_ERR_SECURE_FUNC);
    EXPECT_EQ(VyraLoginSetActiveResult(1, 3, "t"), LOGIN_ERR_PARAM);
    EXPECT_EQ(VyraLoginSetRegisterResult(nullptr), LOGIN_ERR_FAIL);
    EXPECT_EQ(VyraLoginGetServerSiteList(0, nullptr), LOGIN_ERR_PARAM);
    EXPECT_TRUE(SawLog("sites is null!"));
    EXPECT_EQ(VyraLoginUploadWhiteBoard(std::string(257, 'w').c_str()), LOGIN_ERR_PARAM);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Requests().empty());
}

TEST_F(LoginOperations, PrivacyRecordLayout)
{
    Connect();
    EXPECT_EQ(VyraLoginSetPrivacyStatement(0, 1, "/statements/p.html", "2.0"), 0);
    auto d = Requests(20).at(0).data;
    ASSERT_EQ(d.size(), LOGIN_PRIVACY_RECORD_LEN);
    uint32_t w[2];
    std::memcpy(w, d.data(), 8);
    EXPECT_EQ(w[0], 2u); // platform type 0 travels as server type 2
    EXPECT_EQ(w[1], 1u);
    EXPECT_EQ(Text(d, 8, 256), "/statements/p.html");
    EXPECT_EQ(Text(d, LOGIN_PRIVACY_VERSION_OFFSET, 65), "2.0");
}

TEST_F(LoginOperations, PasswordValidityPeriod)
{
    Connect();
    uint32_t days = 0;
    uint8_t type = 0;
    LoginPwdValidityParam p{0, &days, &type};
    SetReply(32, Reply{2, {30, 0x102}, 0});
    EXPECT_EQ(VyraLoginGetPwdValidityPeriod(&p), 0);
    EXPECT_EQ(days, 30u);
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(Requests(32).at(0).data, std::vector<uint8_t>({0, 0, 0, 0}));
    SetReply(32, Reply{1, {30}, 0});
    EXPECT_EQ(VyraLoginGetPwdValidityPeriod(&p), LOGIN_ERR_PWD_VALIDITY);
    EXPECT_EQ(days, 3u);
    p.roleType = 2;
    days = 0;
    EXPECT_EQ(VyraLoginGetPwdValidityPeriod(&p), LOGIN_ERR_PWD_VALIDITY);
    EXPECT_EQ(days, 3u);
    p.leftDayNum = nullptr;
    EXPECT_EQ(VyraLoginGetPwdValidityPeriod(&p), LOGIN_ERR_PWD_VALIDITY);
    EXPECT_EQ(Requests(32).size(), 2u);
}

}  // namespace
