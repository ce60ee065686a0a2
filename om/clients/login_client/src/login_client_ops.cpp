// The operations of the login service: each fills a parameter block, sends it and turns the
// answer into a result and outputs. Records holding a secret are wiped after the send and on
// refusal; reply bytes are wiped and freed on every path.
#include <cstring>
#include <initializer_list>

#include "boundsafe.h"
#include "login_client_internal.h"
#include "vyra_os_mem.h"

namespace {

// One operation's parameter block; its reply bytes are wiped and freed with it.
struct Op {
    LoginMsgParam p;
    Op() { std::memset(&p, 0, sizeof(p)); }
    ~Op()
    {
        if (p.respData != nullptr) {
            LoginWipe(p.respData, p.len);
            OsMemFree(p.respData);
        }
    }
    Op(const Op &) = delete;
    Op &operator=(const Op &) = delete;

    void Words(std::initializer_list<uint32_t> words)
    {
        p.paramNum = 0;
        for (uint32_t w : words) {
            p.params[p.paramNum++] = w;
        }
    }
    void Data(const void *data, uint32_t len)
    {
        p.data = const_cast<void *>(data);
        p.dataLen = len;
    }
    int Sync(uint32_t msgId) { return LoginClientSendSyncMsgToServer(msgId, &p); }
    int Async(uint32_t msgId) { return LoginClientSendAsyncMsgToServer(msgId, &p); }
    // The send error when the request failed, else the service's result code.
    int SyncRet(uint32_t msgId)
    {
        const int ret = Sync(msgId);
        return ret != LOGIN_OK ? ret : static_cast<int>(p.retCode);
    }
};

// Reply bytes into a fixed output that must hold them all.
int CopyInto(const Op &op, void *out, uint32_t outSize, const char *copyError)
{
    if (op.p.respData == nullptr || op.p.len == 0u) {
        LOGIN_LOG_ERR("param.respData is null");
        return LOGIN_ERR_MSG;
    }
    if (memcpy_s(out, outSize, op.p.respData, op.p.len) != EOK) {
        LOGIN_LOG_ERR("%s", copyError);
        return LOGIN_ERR_SECURE_FUNC;
    }
    return LOGIN_OK;
}

// A reply text into a caller's buffer that must hold the text and its NUL; otherwise the
// output is emptied. lenFormat takes (output size, reply length).
int CopyText(const Op &op, char *out, uint32_t size, const char *lenFormat, const char *copyError, int copyCode)
{
    const char *text = static_cast<const char *>(op.p.respData);
    const size_t textLen = text != nullptr ? strnlen(text, op.p.len) : 0u;
    if (textLen + 1u > size) {
        LOGIN_LOG_ERR(lenFormat, size, op.p.len);
        out[0] = '\0';
        return LOGIN_ERR_PARAM;
    }
    if (textLen != 0u && memcpy_s(out, size, text, textLen) != EOK) {
        LOGIN_LOG_ERR("%s", copyError);
        out[0] = '\0';
        return copyCode;
    }
    out[textLen] = '\0';
    return LOGIN_OK;
}

// A reply text of msgId into the caller's buffer (see CopyText); nullText is logged when
// there is no buffer.
struct TextQuery {
    uint32_t msgId;
    const char *nullText;
    const char *lenFormat;
    const char *copyError;
    int copyCode;
};

int QueryText(const TextQuery &q, char *out, uint32_t size, std::initializer_list<uint32_t> words = {})
{
    if (out == nullptr || size == 0u) {
        if (q.nullText != nullptr) {
            LOGIN_LOG_ERR("%s", q.nullText);
        }
        return LOGIN_ERR_PARAM;
    }
    Op op;
    op.Words(words);
    const int ret = op.Sync(q.msgId);
    if (ret != LOGIN_OK) {
        return ret;
    }
    return CopyText(op, out, size, q.lenFormat, q.copyError, q.copyCode);
}

// A text argument of 1..max characters sent with its NUL; 0 when it is too long or empty.
uint32_t TextLen(const char *text, size_t max)
{
    if (text == nullptr) {
        return 0u;
    }
    const size_t n = strnlen(text, max + 1u);
    return (n == 0u || n > max) ? 0u : static_cast<uint32_t>(n + 1u);
}

int SendText(uint32_t msgId, const char *text, size_t max, bool sync, std::initializer_list<uint32_t> words = {})
{
    const uint32_t len = TextLen(text, max);
    if (len == 0u) {
        return LOGIN_ERR_PARAM;
    }
    Op op;
    op.Words(words);
    op.Data(text, len);
    return sync ? op.Sync(msgId) : op.Async(msgId);
}

// A word from the reply when the service gave one (then *given is set), else the fallback.
uint32_t ReplyWord(uint32_t msgId, uint32_t fallback, bool *given = nullptr)
{
    Op op;
    const bool has = op.Sync(msgId) == LOGIN_OK && op.p.paramNum != 0u;
    if (given != nullptr) {
        *given = has;
    }
    return has ? op.p.params[0] : fallback;
}

// The authentication record as it is sent: each text ends in a NUL.
void SealAuth(LoginAuthInfo *a)
{
    a->userName[LOGIN_USER_NAME_LEN - 1u] = '\0';
    a->password[LOGIN_PASSWORD_LEN - 1u] = '\0';
}

uint32_t RoleOf(const void *record)
{
    uint32_t role = 0;
    std::memcpy(&role, record, sizeof(role));
    return role;
}

// A multi-user record of role type 4, sent and wiped whatever happens.
int SendUserRecord(uint32_t msgId, void *record, uint32_t len, std::initializer_list<uint32_t> words)
{
    if (record == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    if (RoleOf(record) != LOGIN_MULTI_USER_ROLE) {
        LOGIN_LOG_ERR("roletype is wrong[%u]", RoleOf(record));
        LoginWipe(record, len);
        return LOGIN_ERR_PARAM;
    }
    Op op;
    op.Words(words);
    op.Data(record, len);
    const int ret = op.SyncRet(msgId);
    LoginWipe(record, len);
    return ret;
}

// A record of the service's format sent as it is; the result is the service's.
int SendRecord(uint32_t msgId, const void *record, uint32_t len)
{
    if (record == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    Op op;
    op.Data(record, len);
    return op.SyncRet(msgId);
}

int QueryInto(uint32_t msgId, void *out, uint32_t outSize, const char *nullText, const char *copyError,
              std::initializer_list<uint32_t> words = {}, const void *data = nullptr, uint32_t dataLen = 0)
{
    if (out == nullptr) {
        LOGIN_LOG_ERR("%s", nullText);
        return LOGIN_ERR_PARAM;
    }
    Op op;
    op.Words(words);
    op.Data(data, dataLen);
    const int ret = op.Sync(msgId);
    if (ret != LOGIN_OK) {
        return ret;
    }
    return CopyInto(op, out, outSize, copyError);
}

int PrivacyQuery(uint32_t msgId, uint32_t platType, uint32_t value, const char *typeError)
{
    if (platType != LOGIN_PLATFORM_TYPE) {
        LOGIN_LOG_ERR("%s", typeError);
        return LOGIN_ERR_PARAM;
    }
    Op op;
    op.Words({LOGIN_PLATFORM_TYPE, value});
    return op.Async(msgId);
}

int ActiveResult(uint32_t value, uint32_t cloudType, const char *text, uint32_t bind)
{
    if (cloudType > 2u || text == nullptr) {
        LOGIN_LOG_ERR("cloudType[%u] or text is wrong", cloudType);
        return LOGIN_ERR_PARAM;
    }
    const size_t n = strnlen(text, LOGIN_TEXT_MAX + 1u);
    if (n > LOGIN_TEXT_MAX) {
        return LOGIN_ERR_PARAM;
    }
    Op op;
    op.Words({value, ChangeCloudTypeToServerType(cloudType), bind});
    op.Data(text, static_cast<uint32_t>(n + 1u));
    return op.SyncRet(15u);
}

int UserLogin(uint32_t msgId, LoginUserLoginInfo *info, bool checkServerType)
{
    if (info == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    if (checkServerType && info->serverType >= 4u) {
        LOGIN_LOG_ERR("serverType[%d] is Wrong.", static_cast<int>(info->serverType));
        LoginWipe(info, sizeof(*info));
        return LOGIN_ERR_PARAM;
    }
    LoginUserLoginInfo copy;
    std::memcpy(&copy, info, sizeof(copy));
    copy.userName[LOGIN_USER_NAME_LEN - 1u] = '\0';
    copy.password[LOGIN_PASSWORD_LEN - 1u] = '\0';
    Op op;
    op.Data(&copy, sizeof(copy));
    const int ret = op.Async(msgId);
    LoginWipe(&copy, sizeof(copy));
    LoginWipe(info, sizeof(*info));
    return ret;
}

const char kForbiddenNameChars[] = "\\\"&<>'()/";

}  // namespace

extern "C" int VyraLoginGetActivedServers(uint8_t *servers)
{
    if (servers == nullptr) {
        LOGIN_LOG_ERR("servers is NULL");
        return LOGIN_ERR_NO_SERVERS_OUTPUT;
    }
    Op op;
    const int ret = op.Sync(2u);
    if (ret != LOGIN_OK) {
        LOGIN_LOG_ERR("GetActivedServers failed, ret=%d", ret);
        return ret;
    }
    if (op.p.respData == nullptr || op.p.len == 0u) {
        LOGIN_LOG_ERR("resp msg err");
        return LOGIN_ERR_MSG;
    }
    if (memcpy_s(servers, LOGIN_SERVERS_LEN, op.p.respData, op.p.len) != EOK) {
        LOGIN_LOG_ERR("memcpy_s failed");
        return LOGIN_ERR_SECURE_FUNC;
    }
    return LOGIN_OK;
}

extern "C" uint32_t VyraLoginGetServerType(void)
{
    bool given = false;
    const uint32_t type = ReplyWord(3u, 6u, &given);
    if (given) {
        LOGIN_LOG_INFO("servertype = %u", type);
    }
    return type;
}

extern "C" int VyraLoginSetServerType(uint32_t serverType)
{
    Op op;
    op.Words({serverType});
    return op.SyncRet(4u);
}

extern "C" uint32_t VyraLoginGetCloudType(void)
{
    return ReplyWord(5u, 3u);
}

extern "C" int VyraLoginGetServerAddress(uint32_t kind, char *addr, uint32_t size)
{
    static const TextQuery q{6u, nullptr, "VyraLoginGetServerAddress len = %u, param.len = %u",
                             "VyraLoginGetServerAddress memcpy error", LOGIN_ERR_SECURE_FUNC};
    return QueryText(q, addr, size, {kind});
}

extern "C" int VyraLoginSetServerAddress(const char *addr)
{
    const uint32_t len = TextLen(addr, LOGIN_SERVER_ADDR_MAX);
    if (len == 0u) {
        LOGIN_LOG_ERR("VyraLoginSetServerAddress len = %u",
                      addr != nullptr ? static_cast<uint32_t>(strnlen(addr, LOGIN_SERVER_ADDR_MAX + 1u)) : 0u);
        return LOGIN_ERR_PARAM;
    }
    Op op;
    op.Data(addr, len);
    return op.SyncRet(7u);
}

extern "C" int VyraLoginActivation(uint32_t type, const char *code)
{
    LOGIN_LOG_INFO("VyraLoginActivation type = %u", type);
    return SendText(8u, code, LOGIN_ACTIVATION_CODE_MAX, false, {type});
}

extern "C" int VyraLoginDeActivation(uint32_t terminal)
{
    return VyraLoginDeActivationBindPlatform(terminal, 1u);
}

extern "C" int VyraLoginDeActivationBindPlatform(uint32_t terminal, uint8_t isBind)
{
    LOGIN_LOG_INFO("unbound terminal[%u], isBind[%d]", terminal, isBind);
    Op op;
    op.Words({terminal, isBind});
    return op.Async(9u);
}

extern "C" uint32_t VyraLoginGetCloudServerStatus(void)
{
    const uint32_t status = ReplyWord(10u, 5u);
    LOGIN_LOG_INFO("GetCloudServerStatus ret = %d", static_cast<int>(status));
    return status;
}

static int QrCodeReq(uint32_t type, uint32_t trust)
{
    LOGIN_LOG_INFO("VyraLoginStartQrCodeReq type = %u trust = %d", type, static_cast<int>(trust));
    Op op;
    op.Words({type, trust});
    return op.Async(11u);
}

extern "C" int VyraLoginStartQrCodeReq(uint32_t type)
{
    return QrCodeReq(type, 0u);
}

extern "C" int VyraLoginStartQrCodeReqTrustCertificate(uint32_t type)
{
    return QrCodeReq(type, 1u);
}

extern "C" int VyraLoginSetQrCodeInfo(const void *info)
{
    return SendRecord(12u, info, LOGIN_QRCODE_INFO_LEN);
}

extern "C" int VyraLoginGetQrCodeInfo(void *info)
{
    const int ret = QueryInto(13u, info, LOGIN_QRCODE_INFO_LEN, "info is null", "VyraLoginGetQrCodeInfo memcpy error");
    if (ret == LOGIN_OK) {
        uint32_t words[2];
        std::memcpy(words, static_cast<const uint8_t *>(info) + 256u * sizeof(uint32_t), sizeof(words));
        LOGIN_LOG_INFO("VyraLoginGetQrCodeInfo expireTime = %u, port = %u\n", words[0], words[1]);
    }
    return ret;
}

extern "C" int VyraLoginGetDeviceInfo(void *info)
{
    return QueryInto(14u, info, LOGIN_DEVICE_INFO_LEN, "info is null", "VyraLoginGetDeviceInfo memcpy error");
}

extern "C" int VyraLoginSetActiveResult(uint32_t value, uint32_t cloudType, const char *text)
{
    return ActiveResult(value, cloudType, text, 1u);
}

extern "C" int VyraLoginSetActiveResultBindPlatform(uint32_t value, uint32_t cloudType, const char *text,
                                                    uint8_t isBind)
{
    return ActiveResult(value, cloudType, text, isBind);
}

extern "C" int VyraLoginStartCheckQrResult(void)
{
    Op op;
    const int ret = op.Async(16u);
    LOGIN_LOG_INFO("VyraLoginStartCheckQrResult ret %d", ret);
    return ret;
}

extern "C" int VyraLoginStopCheckQrResult(void)
{
    Op op;
    const int ret = op.Async(17u);
    LOGIN_LOG_INFO("VyraLoginStopCheckQrResult ret %d", ret);
    return ret;
}

extern "C" int VyraLoginSignPrivacyStatement(uint32_t platType, uint32_t isSigned)
{
    LOGIN_LOG_INFO("VyraLoginSignPrivacyStatement type = %d, isSigned = %d", static_cast<int>(platType),
                   static_cast<int>(isSigned));
    if (platType != LOGIN_PLATFORM_TYPE || isSigned > 1u) {
        return LOGIN_ERR_PARAM;
    }
    Op op;
    op.Words({LOGIN_PLATFORM_TYPE, isSigned});
    return op.Async(18u);
}

extern "C" int VyraLoginGetPrivacyStatement(uint32_t platType, uint32_t value)
{
    return PrivacyQuery(19u, platType, value, "GetPrivacyStatement platType param error");
}

extern "C" int VyraLoginSetPrivacyStatement(uint32_t platType, uint32_t kind, const char *path, const char *version)
{
    if (platType > 1u) {
        LOGIN_LOG_ERR("SetPrivacyPath platType param error");
        return LOGIN_ERR_PARAM;
    }
    if (kind > 1u || path == nullptr || version == nullptr) {
        LOGIN_LOG_ERR("SetPrivacyPath param error");
        return LOGIN_ERR_PARAM;
    }
    uint8_t record[LOGIN_PRIVACY_RECORD_LEN] = {0};
    const uint32_t serverType = platType == 1u ? 1u : 2u;
    std::memcpy(record, &serverType, sizeof(serverType));
    std::memcpy(record + 4, &kind, sizeof(kind));
    if (strcpy_s(reinterpret_cast<char *>(record + 8), LOGIN_PRIVACY_PATH_LEN, path) != EOK) {
        LOGIN_LOG_ERR("SetPrivacyPath memcpy error");
        return LOGIN_ERR_SECURE_FUNC;
    }
    if (strcpy_s(reinterpret_cast<char *>(record + LOGIN_PRIVACY_VERSION_OFFSET), LOGIN_PRIVACY_VERSION_LEN,
                 version) != EOK) {
        LOGIN_LOG_ERR("SetPrivacyVersion memcpy error");
        return LOGIN_ERR_SECURE_FUNC;
    }
    Op op;
    op.Data(record, sizeof(record));
    return op.SyncRet(20u);
}

extern "C" int VyraLoginSetApplicationInfo(const void *info)
{
    return SendRecord(21u, info, LOGIN_APP_INFO_LEN);
}

extern "C" int VyraLoginGetApplicationInfo(void *info)
{
    return QueryInto(22u, info, LOGIN_APP_INFO_LEN, "info is null", "VyraLoginGetApplicationInfo memcpy error");
}

extern "C" int VyraLoginLoginAuth(LoginAuthInfo *auth)
{
    if (auth == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    LoginAuthInfo copy;
    std::memcpy(&copy, auth, sizeof(copy));
    SealAuth(&copy);
    Op op;
    op.Data(&copy, sizeof(copy));
    const int ret = op.Sync(23u);
    LoginWipe(&copy, sizeof(copy));
    LoginWipe(auth, sizeof(*auth));
    if (ret == LOGIN_OK && op.p.retCode != 0u) {
        return static_cast<int>(op.p.retCode);
    }
    return ret;
}

extern "C" int VyraLoginChangeUserInfo(LoginAuthInfo *oldInfo, LoginAuthInfo *newInfo)
{
    if (oldInfo == nullptr || newInfo == nullptr) {
        LoginWipe(oldInfo, oldInfo != nullptr ? sizeof(*oldInfo) : 0u);
        LoginWipe(newInfo, newInfo != nullptr ? sizeof(*newInfo) : 0u);
        return LOGIN_ERR_PARAM;
    }
    const bool accepted = (oldInfo->roleType == 1u && newInfo->roleType < 5u) ||
                          (oldInfo->roleType == 0u && newInfo->roleType == 0u);
    if (!accepted) {
        LOGIN_LOG_ERR(oldInfo->roleType == 1u ? "VyraLoginChangeUserInfo newAuthInfo is invalied"
                                              : "VyraLoginChangeUserInfo oldAuthInfo roleType is invalied");
        LoginWipe(oldInfo, sizeof(*oldInfo));
        LoginWipe(newInfo, sizeof(*newInfo));
        return LOGIN_ERR_PARAM;
    }
    LoginAuthInfo both[2];
    const errno_t e1 = memcpy_s(&both[0], sizeof(both[0]), oldInfo, sizeof(*oldInfo));
    const errno_t e2 = memcpy_s(&both[1], sizeof(both[1]), newInfo, sizeof(*newInfo));
    const bool async = newInfo->roleType == 2u || newInfo->roleType == 3u;
    LoginWipe(oldInfo, sizeof(*oldInfo));
    LoginWipe(newInfo, sizeof(*newInfo));
    if (e1 != EOK || e2 != EOK) {
        LOGIN_LOG_ERR("memcpy_s is failed, err1 = %d, err2 = %d", e1, e2);
        LoginWipe(both, sizeof(both));
        return LOGIN_ERR_SECURE_FUNC;
    }
    SealAuth(&both[0]);
    SealAuth(&both[1]);
    Op op;
    op.Data(both, sizeof(both));
    const int ret = async ? op.Async(54u) : op.SyncRet(24u);
    LoginWipe(both, sizeof(both));
    return ret;
}

extern "C" int VyraLoginSetUserInfo(LoginAuthInfo *info)
{
    if (info == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    const char *refusal = nullptr;
    const size_t nameLen = strnlen(info->userName, LOGIN_USER_NAME_LEN);
    const size_t pwdLen = strnlen(info->password, LOGIN_PASSWORD_LEN);
    if (info->roleType >= 2u) {
        refusal = "VyraLoginSetUserInfo roleType is invalied";
    } else if ((nameLen != 0u) == (info->flag != 0u)) {
        refusal = "name is invalied";
    } else if (nameLen > LOGIN_USER_NAME_LEN - 1u || pwdLen == 0u || pwdLen > LOGIN_PASSWORD_LEN - 1u) {
        refusal = "VyraLoginSetUserInfo param is invalied";
    }
    if (refusal != nullptr) {
        LOGIN_LOG_ERR("%s", refusal);
        LoginWipe(info, sizeof(*info));
        return LOGIN_ERR_USER_SETTINGS;
    }
    LoginAuthInfo copy;
    std::memcpy(&copy, info, sizeof(copy));
    SealAuth(&copy);
    Op op;
    op.Data(&copy, sizeof(copy));
    const int ret = op.SyncRet(25u);
    LoginWipe(&copy, sizeof(copy));
    LoginWipe(info, sizeof(*info));
    return ret;
}

extern "C" int VyraLoginSetDeviceName(const char *name)
{
    if (name == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    const size_t len = strnlen(name, LOGIN_DEVICE_NAME_MAX + 1u);
    if (len == 0u || len > LOGIN_DEVICE_NAME_MAX) {
        LOGIN_LOG_ERR("VyraLoginSetDeviceName len = %u", static_cast<uint32_t>(len));
        return LOGIN_ERR_PARAM;
    }
    if (std::strpbrk(name, kForbiddenNameChars) != nullptr) {
        LOGIN_LOG_ERR("Invaild symbol, name = %s", name);
        return LOGIN_ERR_PARAM;
    }
    Op op;
    op.Data(name, static_cast<uint32_t>(len + 1u));
    return op.Async(26u);
}

extern "C" int VyraLoginGetDeviceName(char *name, uint32_t size)
{
    static const TextQuery q{27u, nullptr, "VyraLoginGetDeviceName len = %u, param.len = %u",
                             "VyraLoginGetDeviceName memcpy error", LOGIN_ERR_SECURE_FUNC};
    return QueryText(q, name, size);
}

extern "C" int VyraLoginSetConferenceStatus(uint32_t status)
{
    Op op;
    op.Data(&status, sizeof(status));
    const int ret = op.SyncRet(28u);
    LOGIN_LOG_INFO("VyraLoginSetConferenceStatus is ret = %d\n", ret);
    return ret;
}

extern "C" int VyraLoginGetConferenceStatus(uint32_t *status)
{
    return QueryInto(29u, status, sizeof(*status), "status is null", "VyraLoginGetConferenceStatus memcpy error");
}

extern "C" uint64_t VyraLoginGetPrivacySignedStatement(void)
{
    Op op;
    if (op.Sync(30u) != LOGIN_OK || op.p.paramNum < 2u) {
        return 0u;
    }
    return static_cast<uint64_t>(op.p.params[0]) | (static_cast<uint64_t>(op.p.params[1]) << 32);
}

extern "C" int VyraLoginGetPwdValidityPeriod(LoginPwdValidityParam *param)
{
    if (param == nullptr || param->leftDayNum == nullptr || param->pwdExpireType == nullptr) {
        LOGIN_LOG_ERR("leftDayNum or pwdExpireType is NULL");
        return LOGIN_ERR_PWD_VALIDITY;
    }
    if (param->roleType >= 2u) {
        LOGIN_LOG_ERR("VyraLoginGetPwdValidityPeriod roleType is invalied");
        *param->leftDayNum = 3u;
        return LOGIN_ERR_PWD_VALIDITY;
    }
    // Only the role type travels: the output pointers stay in the caller's memory.
    const uint32_t role = param->roleType;
    Op op;
    op.Data(&role, sizeof(role));
    const int ret = op.Sync(32u);
    LOGIN_LOG_INFO("VyraLoginGetPwdValidityPeriod is ret = %d, param.retCode = %d", ret,
                   static_cast<int>(op.p.retCode));
    if (ret != LOGIN_OK) {
        return ret;
    }
    if (op.p.paramNum > 1u) {
        *param->leftDayNum = op.p.params[0];
        *param->pwdExpireType = static_cast<uint8_t>(op.p.params[1] & 0xFFu);
        return static_cast<int>(op.p.retCode);
    }
    LOGIN_LOG_ERR("param.paramNum is invalied");
    *param->leftDayNum = 3u;
    return LOGIN_ERR_PWD_VALIDITY;
}

extern "C" int VyraLoginSetShareAppInfo(const void *info)
{
    return SendRecord(33u, info, LOGIN_SHARE_APP_INFO_LEN);
}

extern "C" int VyraLoginQueryShareAppInfo(void *info)
{
    return QueryInto(34u, info, LOGIN_SHARE_APP_INFO_LEN, "info is null", "memcpy error");
}

extern "C" int VyraLoginGetPlatformVersion(char *version, uint32_t size)
{
    static const TextQuery q{35u, "VyraLoginGetPlatformVersion version is null",
                             "VyraLoginGetPlatformVersion len = %u, param.len = %u",
                             "VyraLoginGetPlatformVersion memcpy error", LOGIN_ERR_FAIL};
    return QueryText(q, version, size);
}

extern "C" int VyraLoginGetConfToken(char *token, uint32_t size)
{
    static const TextQuery q{36u, "token is null", "len = %u, param.len = %u", "token memcpy error",
                             LOGIN_ERR_SECURE_FUNC};
    const int ret = QueryText(q, token, size);
    if (ret == LOGIN_OK) {
        LOGIN_LOG_INFO("get token success!");
    }
    return ret;
}

extern "C" int VyraLoginGetVersion(char *version, uint32_t size)
{
    static const TextQuery q{37u, "version is null", "VyraLoginGetVersion len = %u, param.len = %u",
                             "VyraLoginGetVersion memcpy error", LOGIN_ERR_SECURE_FUNC};
    return QueryText(q, version, size);
}

extern "C" int VyraLoginGetServerCaps(uint8_t *caps)
{
    return QueryInto(38u, caps, LOGIN_SERVER_CAPS_LEN, "caps is null", "memcpy error");
}

extern "C" int VyraLoginGetAutoDetectAddr(void *addrArray)
{
    return QueryInto(39u, addrArray, LOGIN_AUTO_DETECT_ADDR_LEN, "addrArray is null!", "memcpy error");
}

extern "C" int VyraLoginActivationTrustCertificate(uint32_t type, const char *code)
{
    return SendText(40u, code, LOGIN_ACTIVATION_CODE_MAX, false, {type});
}

extern "C" int VyraLoginGetPasswordRule(LoginAuthInfo *record)
{
    if (record == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    if (record->roleType != 3u) {
        LOGIN_LOG_ERR("roletype is wrong[%d]", static_cast<int>(record->roleType));
        LoginWipe(record, sizeof(*record));
        return LOGIN_ERR_PARAM;
    }
    LoginAuthInfo copy;
    std::memcpy(&copy, record, sizeof(copy));
    SealAuth(&copy);
    Op op;
    op.Words({copy.flag});
    op.Data(&copy, sizeof(copy));
    const int ret = op.Async(41u);
    LoginWipe(&copy, sizeof(copy));
    LoginWipe(record, sizeof(*record));
    return ret;
}

extern "C" int VyraLoginTrustCertificate(uint32_t value, uint8_t flag)
{
    Op op;
    op.Words({value, flag});
    const int ret = op.Sync(42u);
    if (ret != LOGIN_OK) {
        LOGIN_LOG_ERR("VyraLoginTrustCertificate failed, ret=%d", ret);
    }
    return ret;
}

extern "C" int VyraLoginGetLoginStatus(uint32_t *status)
{
    if (status == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    Op op;
    const int ret = op.Sync(43u);
    if (ret != LOGIN_OK) {
        return ret;
    }
    if (op.p.respData == nullptr || op.p.len == 0u) {
        LOGIN_LOG_ERR("param.respData is null");
        return LOGIN_ERR_MSG;
    }
    *status = 0;
    if (memcpy_s(status, sizeof(*status), op.p.respData, op.p.len) != EOK) {
        LOGIN_LOG_ERR("VyraLoginGetLoginStatus memcpy error");
        return LOGIN_ERR_SECURE_FUNC;
    }
    LOGIN_LOG_INFO("get login status: %u", *status);
    return LOGIN_OK;
}

extern "C" int VyraLoginLogout(void)
{
    Op op;
    return op.SyncRet(44u);
}

extern "C" int VyraLoginGetUserInfo(void *info)
{
    const int ret = QueryInto(45u, info, LOGIN_USER_INFO_LEN, "info is null", "memcpy error");
    if (ret == LOGIN_OK) {
        LOGIN_LOG_INFO("get userinfo success!");
    }
    return ret;
}

extern "C" int VyraLoginUserLogin(LoginUserLoginInfo *info)
{
    return UserLogin(46u, info, true);
}

extern "C" int VyraLoginUserLoginTrustCert(LoginUserLoginInfo *info)
{
    return UserLogin(47u, info, false);
}

extern "C" int VyraLoginSetRegisterResult(const void *result)
{
    if (result == nullptr) {
        LOGIN_LOG_ERR("result is null!");
        return LOGIN_ERR_FAIL;
    }
    return SendRecord(48u, result, LOGIN_REGISTER_RESULT_LEN);
}

extern "C" int VyraLoginVerificationCode(const char *code)
{
    return SendText(49u, code, LOGIN_TEXT_MAX, false);
}

extern "C" int VyraLoginForgetPassword(const char *userName, const char *code)
{
    if (userName == nullptr || code == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    uint8_t record[LOGIN_FORGET_PWD_LEN] = {0};
    if (strcpy_s(reinterpret_cast<char *>(record), LOGIN_FORGET_PWD_NAME_LEN, userName) != EOK ||
        strcpy_s(reinterpret_cast<char *>(record + LOGIN_FORGET_PWD_NAME_LEN), LOGIN_FORGET_PWD_CODE_LEN, code) !=
            EOK) {
        LoginWipe(record, sizeof(record));
        return LOGIN_ERR_SECURE_FUNC;
    }
    Op op;
    op.Data(record, sizeof(record));
    const int ret = op.Async(50u);
    LoginWipe(record, sizeof(record));
    return ret;
}

extern "C" int VyraLoginSendVerificationCode(const char *email)
{
    return SendText(51u, email, LOGIN_EMAIL_ADDR_LEN - 1u, false);
}

extern "C" int VyraLoginResetUserInfo(LoginAuthInfo *auth, const char *code)
{
    if (auth == nullptr || code == nullptr) {
        LoginWipe(auth, auth != nullptr ? sizeof(*auth) : 0u);
        return LOGIN_ERR_PARAM;
    }
    uint8_t record[LOGIN_RESET_USER_LEN] = {0};
    std::memcpy(record, auth, sizeof(*auth));
    LoginWipe(auth, sizeof(*auth));
    SealAuth(reinterpret_cast<LoginAuthInfo *>(record));
    if (strcpy_s(reinterpret_cast<char *>(record + sizeof(LoginAuthInfo)), LOGIN_RESET_CODE_LEN, code) != EOK) {
        LoginWipe(record, sizeof(record));
        return LOGIN_ERR_SECURE_FUNC;
    }
    Op op;
    op.Data(record, sizeof(record));
    const int ret = op.Async(52u);
    LoginWipe(record, sizeof(record));
    return ret;
}

extern "C" int VyraLoginSetEmailAddress(const char *email, const char *code, const char *userId)
{
    if (email == nullptr || code == nullptr || userId == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    uint8_t record[LOGIN_EMAIL_RECORD_LEN] = {0};
    char *p = reinterpret_cast<char *>(record);
    if (strcpy_s(p, LOGIN_EMAIL_ADDR_LEN, email) != EOK ||
        strcpy_s(p + LOGIN_EMAIL_ADDR_LEN, LOGIN_EMAIL_CODE_LEN, code) != EOK ||
        strcpy_s(p + LOGIN_EMAIL_ADDR_LEN + LOGIN_EMAIL_CODE_LEN, LOGIN_EMAIL_USER_ID_LEN, userId) != EOK) {
        LoginWipe(record, sizeof(record));
        return LOGIN_ERR_SECURE_FUNC;
    }
    Op op;
    op.Data(record, sizeof(record));
    const int ret = op.Async(53u);
    LoginWipe(record, sizeof(record));
    return ret;
}

extern "C" int VyraLoginQueryPrivacyStatement(uint32_t platType, uint32_t value)
{
    return PrivacyQuery(55u, platType, value, "QueryPrivacyStatement platType param error");
}

extern "C" int VyraLoginUploadWhiteBoard(const char *text)
{
    const int ret = SendText(56u, text, LOGIN_TEXT_MAX, true);
    if (ret != LOGIN_OK) {
        LOGIN_LOG_ERR("VyraLoginUploadWhiteBoard failed, ret=%d", ret);
    }
    return ret;
}

extern "C" int VyraLoginAddUser(void *user)
{
    return SendUserRecord(57u, user, LOGIN_MULTI_USER_INFO_LEN, {});
}

extern "C" int VyraLoginModifyUserInfo(void *user, uint8_t flag)
{
    return SendUserRecord(58u, user, LOGIN_MULTI_USER_INFO_LEN, {flag});
}

extern "C" int VyraLoginDeleteUser(void *user)
{
    return SendUserRecord(59u, user, LOGIN_MULTI_USER_INFO_LEN, {});
}

extern "C" int VyraLoginGetUserInfoList(void *list)
{
    return QueryInto(60u, list, LOGIN_MULTI_USER_LIST_LEN, "list is null", "memcpy error", {LOGIN_MULTI_USER_ROLE});
}

extern "C" int VyraLoginGetUserInfoByUserId(const char *userId, void *user)
{
    if (userId == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    return QueryInto(61u, user, LOGIN_MULTI_USER_INFO_LEN, "user is null", "memcpy error", {LOGIN_MULTI_USER_ROLE},
                     userId, static_cast<uint32_t>(strnlen(userId, LOGIN_NFC_USER_ID_LEN - 1u)));
}

extern "C" int VyraLoginGetUserInfoByUuid(const char *uuid, void *user)
{
    if (uuid == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    return QueryInto(62u, user, LOGIN_MULTI_USER_INFO_LEN, "user is null", "memcpy error", {}, uuid,
                     static_cast<uint32_t>(strnlen(uuid, LOGIN_NFC_UUID_LEN - 1u)));
}

extern "C" int VyraLoginChangeUserPwd(void *record)
{
    return SendUserRecord(63u, record, LOGIN_CHANGE_PWD_LEN, {});
}

extern "C" int VyraLoginBindUserNfcCard(const char *userId, void *card)
{
    if (userId == nullptr || card == nullptr) {
        LoginWipe(card, card != nullptr ? LOGIN_NFC_CARD_LEN : 0u);
        return LOGIN_ERR_PARAM;
    }
    uint8_t record[LOGIN_NFC_USER_ID_LEN + LOGIN_NFC_CARD_LEN] = {0};
    const uint8_t selector = static_cast<const uint8_t *>(card)[0];
    const errno_t e = strcpy_s(reinterpret_cast<char *>(record), LOGIN_NFC_USER_ID_LEN, userId);
    std::memcpy(record + LOGIN_NFC_USER_ID_LEN, card, LOGIN_NFC_CARD_LEN);
    LoginWipe(card, LOGIN_NFC_CARD_LEN);
    if (e != EOK) {
        LoginWipe(record, sizeof(record));
        return LOGIN_ERR_SECURE_FUNC;
    }
    Op op;
    op.Words({selector});
    op.Data(record, sizeof(record));
    const int ret = op.SyncRet(64u);
    LoginWipe(record, sizeof(record));
    return ret;
}

extern "C" int VyraLoginUnbindUserNfcCard(const char *userId, const char *uuid, uint8_t flag)
{
    if (userId == nullptr || uuid == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    uint8_t record[LOGIN_NFC_USER_ID_LEN + LOGIN_NFC_UUID_LEN] = {0};
    if (strcpy_s(reinterpret_cast<char *>(record), LOGIN_NFC_USER_ID_LEN, userId) != EOK ||
        strcpy_s(reinterpret_cast<char *>(record + LOGIN_NFC_USER_ID_LEN), LOGIN_NFC_UUID_LEN, uuid) != EOK) {
        return LOGIN_ERR_SECURE_FUNC;
    }
    Op op;
    op.Words({flag});
    op.Data(record, sizeof(record));
    return op.SyncRet(65u);
}

extern "C" int VyraLoginGetServerSiteList(uint32_t kind, void *sites)
{
    return QueryInto(66u, sites, LOGIN_SITE_LIST_LEN, "sites is null!", "memcpy error", {kind});
}
