/*
 * The exported projection API: each export checks its arguments and then posts a request to
 * "dpCltProc", reads or writes the configuration, or calls another part of the engine.
 */
#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "boundsafe.h"
#include "projection_client_internal.h"
#include "session_links.h"
#include "vyra_om_devm_client.h"

namespace {

// The kMax limits are inclusive: each check below refuses only what is greater, so port 65535
// passes and 65536 is refused. Zero is in range for all of them. Callers that need a non-zero
// value must be checked separately.
constexpr uint32_t kMaxPort = 65535u;
constexpr uint32_t kMaxPercent = 100u;
constexpr uint32_t kMaxDisplayScreen = 2u;
constexpr uint32_t kMaxQuality = 2u;
constexpr uint32_t kMaxVideoKind = 3u;
constexpr uint32_t kMaxVerifyMode = 3u;
// A minimum, not a maximum: from this API version on, a "2in1" device is presented as "Windows" in
// CorvalinkSetSystemInfo.
constexpr uint32_t kWindowsApiVersion = 20u;
// The log flag handed to the post function. Every post in these exports carries it except the
// touch events, which pass 0.
constexpr uint32_t kLog = 1u;
constexpr const char *kSdkVersion = "CorvalinkSDK 5.1.0.1";

// This has to stay a macro: __func__ expands inside the export that uses it, so the log line names
// that export. A helper function would log its own name each time.
#define API_ENTRY() PC_LOGI("interface called %s", __func__)

// Logs one fixed line and returns 18, so an export can refuse its arguments in a single return
// statement. The log line does not say which argument was wrong; the preceding API_ENTRY line,
// where there is one, names the export.
uint32_t ParamError()
{
    PC_LOGE("PROJECTION_E_ERROR_PARAM_ERROR!");
    return PROJECTION_E_ERROR_PARAM_ERROR;
}

/* A bounded copy whose error is logged and otherwise ignored. */
void CopyField(char *dst, size_t size, const char *src)
{
    // A null source leaves the destination as it was, so optional texts such as the host stay
    // empty only because the caller cleared the record beforehand.
    if (src == nullptr) {
        return;
    }
    // The count is bounded by the field's size, so a source without a terminating zero is not read
    // past that length. A text that fills the whole field leaves no room for the zero, and
    // strncpy_s then reports an error instead of cutting it: a 128-byte field takes 127
    // characters, and 128 are refused.
    int ret = strncpy_s(dst, size, src, strnlen(src, size));
    if (ret != 0) {
        PC_LOGE("secure func return fail!ret = %d", ret);
    }
}

// For requests that carry no data. The post result goes back unchanged, so callers of the export
// can see values other than 0 and 1, unlike with PostOrFail.
uint32_t Post(uint32_t msgId)
{
    return ProjectionClientPostRequest(msgId, 0u, nullptr, 0u, kLog);
}

// Sends one 32-bit value as a 4-byte body. The log flag is a parameter with a default, so a
// frequent request could switch logging off without a second helper.
uint32_t PostWord(uint32_t msgId, uint32_t word, uint32_t logFlag = kLog)
{
    return ProjectionClientPostRequest(msgId, 0u, &word, sizeof(word), logFlag);
}

// The body is as wide as a pointer, so its length follows the build: 8 bytes in a 64-bit process
// and 4 in a 32-bit one. The code that handles these messages has to read it with the same width.
uint32_t PostIndex(uint32_t msgId, uintptr_t index)
{
    return ProjectionClientPostRequest(msgId, 0u, &index, sizeof(index), kLog);
}

/* Posts and turns a send error into 1 with its own log text. */
uint32_t PostOrFail(uint32_t msgId, const void *body, uint32_t len, const char *errText)
{
    // The bus's own error value survives only in the log. An export built on this helper answers 0
    // or 1, so a result such as 0xFFFFFFFF for a record that is too large reaches the application
    // as 1.
    uint32_t ret = ProjectionClientPostRequest(msgId, 0u, body, len, kLog);
    if (ret != 0u) {
        PC_LOGE("%s ret :%u", errText, ret);
        return 1u;
    }
    return 0u;
}

// Brings a running share in line with a new audio setting. Without a usable BYOM device, the
// engine's own capture (media stream 0) is stopped or started; with one, the BYOM audio share is
// switched instead. Results of the stream calls are dropped, so setting a policy succeeds even if
// the audio change does not.
void ApplyAudioSwitch(uint32_t audioSwitch)
{
    // The two conditions differ on purpose of state: stopping the capture is requested whether or
    // not a share runs, while starting it, and either BYOM change, needs the sharing status.
    // Switching audio on before a share starts therefore touches no stream here; the value is only
    // in the configuration.
    if (ProjectionClientIsByomUsable() == 0u) {
        if (audioSwitch == 0u) {
            PC_LOGI("AUDIO_ stop audio capture");
            (void)ProjectionClientStopMediaStream(0u);
        } else if (ProjectionClientGetAirStatus() == PROJECTION_AIR_STATUS_SHARING) {
            PC_LOGI("AUDIO_ start audio capture");
            (void)ProjectionClientStartMediaStream(0u);
        }
    } else if (ProjectionClientGetAirStatus() == PROJECTION_AIR_STATUS_SHARING) {
        (void)ProjectionClientActiveByomAudioShare(audioSwitch != 0u ? 1u : 0u);
    }
}

// Shared by CorvalinkDiscover and CorvalinkResolveIP so that both accept the same input. Code is
// required and must not be empty, host may be null, and port may be 0 to 65535. The body may be
// used only when the result is 0: a refused port returns after the texts are already filled in.
uint32_t CheckDiscoverArgs(const char *code, const char *host, uint32_t port, ProjectionDiscoverBody &body)
{
    if (code == nullptr || code[0] == '\0') {
        return ParamError();
    }
    // Clears the whole record first, so a null host reads as an empty text and no leftover stack
    // bytes travel in the message, including those behind the end of each text.
    std::memset(&body, 0, sizeof(body));
    CopyField(body.code, sizeof(body.code), code);
    CopyField(body.host, sizeof(body.host), host);
    if (port > kMaxPort) {
        return ParamError();
    }
    body.port = port;
    return 0u;
}

}  // namespace

/* ---- Start, stop and logging --------------------------------------------------------------------- */

extern "C" uint32_t CorvalinkSetAppInfo(const CorvalinkAppInfo *appInfo)
{
    API_ENTRY();
    // The global manager must exist, so this works only after the library has been initialised.
    // Calling it too early gives the same result, 18, as a null record.
    if (appInfo == nullptr || ProjectionClientGetGlbMngr() == nullptr) {
        return ParamError();
    }
    (void)ProjectionClientStoreAppInfo(appInfo);
    return 0u;
}

extern "C" uint32_t CorvalinkSetLog(const LogInfo *logInfo)
{
    API_ENTRY();
    // The record is passed on without a check here; judging a null or odd record is left to
    // ProjectionClientSetLogParam, whose result goes back unchanged.
    uint32_t ret = ProjectionClientSetLogParam(logInfo);
    if (ret != 0u) {
        PC_LOGE("set log error [0x%x]", ret);
    }
    return ret;
}

/* ---- Requests --------------------------------------------------------------------------------------- */

extern "C" uint32_t CorvalinkDiscover(const char *code, const char *host, uint32_t port)
{
    API_ENTRY();
    ProjectionDiscoverBody body;
    uint32_t ret = CheckDiscoverArgs(code, host, port, body);
    if (ret != 0u) {
        return ret;
    }
    // The whole fixed-size record is sent, not just the used part of the texts, so the body length
    // is the same for each discover request.
    return ProjectionClientPostRequest(PROJECTION_MSG_DISCOVER, 0u, &body, sizeof(body), kLog);
}

// Checks the address list, builds one connect record, posts it and then wipes the password texts.
// devAddr points to addrNum rows of 128 bytes. The password may be null; otherwise it must be a
// writable, zero-terminated buffer, because it is overwritten before the function returns.
extern "C" uint32_t CorvalinkConnect(uint32_t port, uint32_t addrNum, const char (*devAddr)[CORVALINK_ADDR_TEXT_LEN],
                                     char *password)
{
    API_ENTRY();
    // Only the first row is tested for an empty text. Later rows are copied as they are, so an
    // empty second address still counts in addrNum.
    if (devAddr == nullptr || devAddr[0][0] == '\0') {
        PC_LOGE("input dev_addr is null or addr is empty !");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    // Both ends are refused here, 0 and anything above 8, although the log text mentions only 0.
    // The loop below relies on this limit when it indexes the record's address rows.
    if (addrNum == 0u || addrNum > CORVALINK_MAX_DEV_ADDR) {
        PC_LOGE("input dev_addr num is 0");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    // The record is allocated with nothrow, so running out of memory becomes result 1 rather than
    // an exception crossing the C interface. The parentheses value-initialise it, and rows beyond
    // addrNum are not written afterwards.
    auto body = std::unique_ptr<ProjectionConnectBody>(new (std::nothrow) ProjectionConnectBody());
    if (!body) {
        return 1u;
    }
    for (uint32_t i = 0; i < addrNum; ++i) {
        CopyField(body->addr[i], sizeof(body->addr[i]), devAddr[i]);
    }
    uint32_t ret = 0u;
    // A bad port sets the result instead of returning, so that control still reaches the wipe
    // below. A return added between here and the end would leave the password readable in memory.
    if (port > kMaxPort) {
        ret = ParamError();
    } else {
        body->addrNum = addrNum;
        body->port = port;
        if (password != nullptr) {
            CopyField(body->password, sizeof(body->password), password);
        }
        ret = ProjectionClientPostRequest(PROJECTION_MSG_CONNECT, 0u, body.get(), sizeof(*body), kLog);
    }
    /* The caller's password and the copy in this record are wiped whatever happened. */
    if (password != nullptr) {
        // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is not
        // read again. The length comes from strlen, so it must run while the text is still intact;
        // afterwards the caller's buffer reads as an empty string, and a retry needs the password
        // filled in again.
        OPENSSL_cleanse(password, std::strlen(password));
    }
    // Here the full field is cleared rather than the text's length. It must happen before the
    // unique_ptr frees the record, that is, before the function returns.
    OPENSSL_cleanse(body->password, sizeof(body->password));
    return ret;
}

extern "C" uint32_t CorvalinkDisconnect(void)
{
    API_ENTRY();
    return Post(PROJECTION_MSG_DISCONNECT);
}

extern "C" uint32_t CorvalinkPlay(void)
{
    API_ENTRY();
    return Post(PROJECTION_MSG_PLAY);
}

extern "C" uint32_t CorvalinkStop(void)
{
    API_ENTRY();
    return Post(PROJECTION_MSG_STOP);
}

extern "C" uint32_t CorvalinkGetSdkLastestVersion(void)
{
    API_ENTRY();
    return Post(PROJECTION_MSG_LATEST_VERSION);
}

extern "C" uint32_t CorvalinkSetRemoteMicMute(uint32_t flag)
{
    API_ENTRY();
    // Any non-zero flag is sent as 1, so the receiver sees only 0 or 1: a flag of 5 goes out as 1.
    // The camera and speaker mute exports do the same.
    return PostWord(PROJECTION_MSG_MIC_MUTE, flag != 0u ? 1u : 0u);
}

extern "C" uint32_t CorvalinkSetRemoteCameraMute(uint32_t flag)
{
    API_ENTRY();
    return PostWord(PROJECTION_MSG_CAMERA_MUTE, flag != 0u ? 1u : 0u);
}

extern "C" uint32_t CorvalinkSetRemoteSpeakerVolume(uint32_t volume)
{
    API_ENTRY();
    // 0 to 100 is accepted. A larger volume gives 18, whereas the brightness export answers the
    // same mistake with 2; callers that tell the results apart depend on this difference.
    if (volume > kMaxPercent) {
        PC_LOGE("volume out of range:%u", volume);
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    return PostWord(PROJECTION_MSG_SPEAKER_VOLUME, volume);
}

extern "C" uint32_t CorvalinkLeaveConference(void)
{
    API_ENTRY();
    // The request carries a word of 0 instead of an empty body, as CorvalinkEndConference does.
    // Swapping in Post would change the message length from 4 to 0.
    return PostWord(PROJECTION_MSG_LEAVE_CONF, 0u);
}

extern "C" uint32_t CorvalinkSetRemoteSpeakerMute(uint32_t flag)
{
    API_ENTRY();
    return PostWord(PROJECTION_MSG_SPEAKER_MUTE, flag != 0u ? 1u : 0u);
}

extern "C" uint32_t CorvalinkEndConference(void)
{
    API_ENTRY();
    return PostWord(PROJECTION_MSG_END_CONF, 0u);
}

extern "C" uint32_t CorvalinkGetRemoteServiceStatus(void)
{
    API_ENTRY();
    return Post(PROJECTION_MSG_SERVICE_STATUS);
}

extern "C" uint32_t CorvalinkSetToken(const uint8_t *token, uint32_t length)
{
    (void)ProjectionClientPostRequest(PROJECTION_MSG_SET_TOKEN, 0u, token, length, kLog);
    return 0u;
}

extern "C" uint32_t CorvalinkStartReverseShareing(void)
{
    PC_LOGI("interface called CorvalinkStartReverseShareing");
    return Post(PROJECTION_MSG_START_REVERSE);
}

extern "C" uint32_t CorvalinkStopReverseShareing(void)
{
    PC_LOGI("interface called CorvalinkStopReverseShareing");
    return Post(PROJECTION_MSG_STOP_REVERSE);
}

extern "C" uint32_t CorvalinkBindRender(uintptr_t renderIndex)
{
    // The index is logged twice because unsigned long is 32 bits wide on some platforms, Windows
    // among them. There the first number shows only the low half of a 64-bit index, and the second
    // shows all of it.
    PC_LOGI("interface called renderIndex32[%lu] renderIndex64[%llu]", static_cast<unsigned long>(renderIndex),
            static_cast<unsigned long long>(renderIndex));
    return PostIndex(PROJECTION_MSG_BIND_RENDER, renderIndex);
}

extern "C" uint32_t CorvalinkUpdateRender(uintptr_t renderIndex)
{
    PC_LOGI("interface called update renderIndex32[%lu] renderIndex64[%llu]",
            static_cast<unsigned long>(renderIndex), static_cast<unsigned long long>(renderIndex));
    return PostIndex(PROJECTION_MSG_UPDATE_RENDER, renderIndex);
}

extern "C" uint32_t CorvalinkUnBindRender(uintptr_t renderIndex)
{
    return PostIndex(PROJECTION_MSG_UNBIND_RENDER, renderIndex);
}

// The array length in the parameter is not enforced by the language: the function receives a plain
// pointer and sends 32 bytes from it, so the caller must supply at least that many. The log flag
// is 0 here, unlike in the other posts.
extern "C" uint32_t CorvalinkMirrorControl(const uint8_t touchEvent[CORVALINK_TOUCH_EVENT_LEN])
{
    if (touchEvent == nullptr) {
        return ParamError();
    }
    return ProjectionClientPostRequest(PROJECTION_MSG_MIRROR_TOUCH, 0u, touchEvent, CORVALINK_TOUCH_EVENT_LEN, 0u);
}

extern "C" uint32_t CorvalinkMirrorSwitchScreen(uint32_t screenIndex)
{
    return PostWord(PROJECTION_MSG_MIRROR_SWITCH_SCREEN, screenIndex);
}

extern "C" uint32_t CorvalinkMirrorRollback(void)
{
    return Post(PROJECTION_MSG_MIRROR_ROLLBACK);
}

extern "C" uint32_t CorvalinkMirrorBackHomePage(void)
{
    return Post(PROJECTION_MSG_MIRROR_HOME);
}

extern "C" uint32_t CorvalinkSetRemoteBrightness(uint32_t brightness)
{
    // The upper limit is a percentage, 100 included. The result for a larger value is 2, the range
    // error that the header lists for brightness alone.
    if (brightness > kMaxPercent) {
        PC_LOGE("brightness invalid");
        return CORVALINK_OUT_OF_RANGE;
    }
    return PostWord(PROJECTION_MSG_BRIGHTNESS, brightness);
}

extern "C" uint32_t CorvalinkMirrorAnnotation(void)
{
    return Post(PROJECTION_MSG_ANNOTATION);
}

extern "C" uint32_t CorvalinkSetCastAuth(uint32_t clientId, uint32_t actionType, uint32_t castAuthValue)
{
    API_ENTRY();
    // The order of the three words is the message's layout: client, action, value, 12 bytes in
    // all. Reordering them changes what the receiver reads.
    const uint32_t body[3] = {clientId, actionType, castAuthValue};
    return PostOrFail(PROJECTION_MSG_CAST_AUTH, body, sizeof(body), "ProjectionClientSetCastAuth");
}

// The request is one continuous block: the 16-byte head followed directly by dataLen bytes. The
// caller must really have that much memory behind the pointer, since dataLen is the only measure
// of the size.
extern "C" uint32_t CorvalinkStartDiagnosis(const CorvalinkDiagnosisHead *request)
{
    if (request == nullptr) {
        PC_LOGE("param is nullptr");
        return 1u;
    }
    PC_LOGI("interface called %s %u", __func__, request->first);
    // The sum is made in 64 bits so that it cannot wrap. In 32 bits a dataLen of 0xFFFFFFFF plus
    // 16 would come out as 15 and pass the limit; here it stays above 4 billion and is refused.
    // The later cast to 32 bits is sound because the limit has been checked first.
    uint64_t len = static_cast<uint64_t>(request->dataLen) + sizeof(CorvalinkDiagnosisHead);
    if (len > PROJECTION_MSG_MAX_BODY) {
        PC_LOGE("ProjectionClientStartDiagnosis ret :%u", PROJECTION_MSG_SIZE_ERR);
        return 1u;
    }
    return PostOrFail(PROJECTION_MSG_START_DIAGNOSIS, request, static_cast<uint32_t>(len),
                      "ProjectionClientStartDiagnosis");
}

extern "C" uint32_t CorvalinkStopDiagnosis(void)
{
    API_ENTRY();
    return PostOrFail(PROJECTION_MSG_STOP_DIAGNOSIS, nullptr, 0u, "ProjectionClientStopDiagnosis");
}

// Builds the upload record from the given path, the address of the current device and the
// configured CA directory, then posts it. A device address must therefore be known already, or the
// call fails with 1 before anything is posted. The transfer itself is done later by the handler of
// the message.
extern "C" uint32_t CorvalinkStartDiagnosisFileTransfer(const char *filePath)
{
    API_ENTRY();
    if (filePath == nullptr) {
        PC_LOGE("filePath is nullptr");
        return 1u;
    }
    if (filePath[0] == '\0') {
        PC_LOGE("filePath is empty");
        return 1u;
    }
    auto rec = std::unique_ptr<ProjectionUploadRecord>(new (std::nothrow) ProjectionUploadRecord());
    if (!rec) {
        return 1u;
    }
    CopyField(rec->filePath, sizeof(rec->filePath), filePath);
    char addr[CORVALINK_ADDR_TEXT_LEN] = {0};
    if (ProjectionClientHttpsGetDeviceAddr(addr, sizeof(addr)) != 0u) {
        PC_LOGE("pstHttpGlbMngr is nullptr");
        return 1u;
    }
    int n = std::snprintf(rec->serverUrl, sizeof(rec->serverUrl), "https://%s", addr);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(rec->serverUrl)) {
        PC_LOGE("Build serverUrl failed");
        return 1u;
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    // A missing configuration does not stop the request: the record then goes out with the CA
    // directory it was created with.
    if (cfg != nullptr) {
        CopyField(rec->caDir, sizeof(rec->caDir), cfg->caDir);
    }
    rec->timeoutMs = PROJECTION_UPLOAD_TIMEOUT_MS;
    return PostOrFail(PROJECTION_MSG_DIAGNOSIS_FILE, rec.get(), sizeof(*rec),
                      "ProjectionClientStartDiagnosisFileTransfer");
}

extern "C" uint32_t CorvalinkStartP2pDiscover(void)
{
    API_ENTRY();
    return PostOrFail(PROJECTION_MSG_START_P2P, nullptr, 0u, "ProjectionClientStartP2pDiscover");
}

extern "C" uint32_t CorvalinkStopP2pDiscover(void)
{
    API_ENTRY();
    return PostOrFail(PROJECTION_MSG_STOP_P2P, nullptr, 0u, "ProjectionClientStopP2pDiscover");
}

// Packs two numbers and a text into one byte record: first at offset 0, second at 4, textLen at 8,
// and the text with its zero behind the head. The text is required even when textLen is 0; a null
// pointer ends in result 1.
extern "C" uint32_t CorvalinkDealSurfaceInfo(uint32_t first, int32_t second, const char *text, uint32_t textLen)
{
    API_ENTRY();
    PC_LOGI("ProjectionClientDealSurfaceInfo %u, %d, %u", first, static_cast<int>(second), textLen);
    // The precision is limited by strnlen, so a text without a zero within textLen bytes is not
    // read beyond that for the log. A null text is printed as empty.
    PC_LOGI("sfview:%.*s", static_cast<int>(text != nullptr ? strnlen(text, textLen) : 0u), text != nullptr ? text : "");
    // Head, text and one byte for the terminating zero, added in 64 bits so that a huge textLen
    // cannot wrap. This check must come before the allocation and before textLen + 1u is used as a
    // size below.
    uint64_t total = static_cast<uint64_t>(textLen) + PROJECTION_SURFACE_HEAD_LEN + 1u;
    if (total > PROJECTION_MSG_MAX_BODY) {
        PC_LOGE("ProjectionClientDealSurfaceInfo ret :%u", PROJECTION_MSG_SIZE_ERR);
        return 1u;
    }
    std::unique_ptr<uint8_t[]> rec(new (std::nothrow) uint8_t[total]());
    if (!rec) {
        PC_LOGE("new transParam failed");
        return 1u;
    }
    uint32_t s = static_cast<uint32_t>(second);
    // memcpy is used because the record is a plain byte array; writing through a cast pointer
    // would break the language's aliasing rules.
    std::memcpy(rec.get(), &first, sizeof(first));
    std::memcpy(rec.get() + 4, &s, sizeof(s));
    std::memcpy(rec.get() + 8, &textLen, sizeof(textLen));
    /* The text must fit its stated length with its zero. */
    int err = text == nullptr ? EINVAL
                              : strcpy_s(reinterpret_cast<char *>(rec.get() + PROJECTION_SURFACE_HEAD_LEN),
                                         textLen + 1u, text);
    // The copy has room for textLen characters and the zero. With textLen 5, a text of 5
    // characters needs 6 bytes and fits, while one of 6 characters is refused and nothing is
    // posted. A shorter text is accepted, and textLen is still sent as the caller gave it.
    if (err != 0) {
        PC_LOGE("strcpy_s failed ret %d", err);
        return 1u;
    }
    return PostOrFail(PROJECTION_MSG_SURFACE_INFO, rec.get(), static_cast<uint32_t>(total),
                      "ProjectionClientDealSurfaceInfo");
}

/* ---- Configuration ------------------------------------------------------------------------------------ */

extern "C" uint32_t CorvalinkSetPolicy(const SharePolicy *policy)
{
    API_ENTRY();
    if (policy == nullptr) {
        return ParamError();
    }
    if (policy->quality > kMaxQuality) {
        PC_LOGE("share quality err");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    PC_LOGI("ProjectionClientShareSetPolicy isCompatibility(%d)", static_cast<int>(policy->isCompatibility));
    // The quality has been checked by now, so the configuration is changed either completely or
    // not at all.
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg faile!");
        PC_LOGE("CorvalinkSetPolicy fail: 0x%x", 1u);
        return 1u;
    }
    cfg->shareQuality = policy->quality;
    cfg->audioSwitch = policy->audioSwitch;
    cfg->isCompatibility = policy->isCompatibility;
    // Runs after the three fields are stored, so engine code that reads the configuration during a
    // stream change finds the new policy.
    ApplyAudioSwitch(policy->audioSwitch);
    return 0u;
}

// Takes the same checks and steps as CorvalinkSetPolicy and differs only in what it logs. A change
// to the rules for one has to be made in the other as well.
extern "C" uint32_t CorvalinkKeySetPolicyCfg(const SharePolicy *policy)
{
    if (policy == nullptr) {
        return ParamError();
    }
    if (policy->quality > kMaxQuality) {
        PC_LOGE("share quality err");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failed!");
        return 1u;
    }
    cfg->shareQuality = policy->quality;
    cfg->audioSwitch = policy->audioSwitch;
    cfg->isCompatibility = policy->isCompatibility;
    ApplyAudioSwitch(policy->audioSwitch);
    PC_LOGI("set audio switch %u", policy->audioSwitch);
    return 0u;
}

extern "C" uint32_t CorvalinkGetpolicy(SharePolicy *policy)
{
    PC_LOGI("intreface called");
    if (policy == nullptr) {
        PC_LOGE("invalid input!");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    return 0u;
}

extern "C" uint32_t CorvalinkSetAudioCapability(const CorvalinkAudioCapability *cap)
{
    API_ENTRY();
    if (cap == nullptr) {
        return ParamError();
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("config is null");
        PC_LOGE("CorvalinkSetAudioCapability fail: 0x%x", CORVALINK_NO_CONFIG);
        return CORVALINK_NO_CONFIG;
    }
    // The length is the size of the destination field, so it must not exceed the 16 bytes of the
    // source record. Keep the two sizes equal when either changes.
    std::memcpy(cfg->audioCapability, cap->bytes, sizeof(cfg->audioCapability));
    return 0u;
}

extern "C" uint32_t CorvalinkSetVideoCapability(const CorvalinkVideoCapability *cap)
{
    API_ENTRY();
    // The first and second values are signed, which is why they are tested for negatives, while
    // kind and flag are unsigned and need only an upper limit. Zero passes all four tests.
    if (cap == nullptr || cap->kind > kMaxVideoKind || cap->flag > 1u || cap->first < 0 || cap->second < 0) {
        return ParamError();
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("config is null");
        PC_LOGE("CorvalinkSetVideoCapability fail: 0x%x", CORVALINK_NO_CONFIG);
        return CORVALINK_NO_CONFIG;
    }
    // The record is stored as raw bytes, so readers of the configuration depend on the field order
    // of CorvalinkVideoCapability: kind, first, second, flag.
    std::memcpy(cfg->videoCapability, cap, sizeof(cfg->videoCapability));
    return 0u;
}

extern "C" uint32_t CorvalinkSetTransparentWindow(uintptr_t window, uint32_t enable)
{
    API_ENTRY();
    // Only a non-zero enable is accepted. A 0 is refused with 18 before the configuration is
    // looked up, and the stored window stays as it was.
    if (enable == 0u) {
        return ParamError();
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("config is null");
        PC_LOGE("CorvalinkSetTransparentWindow fail : 0x%x", CORVALINK_NO_CONFIG);
        return CORVALINK_NO_CONFIG;
    }
    cfg->transparentWindow = window;
    return 0u;
}

// Stores the TLS settings for later connections and then passes the verify mode and CA directory
// on to the application channel. Because the channel is given the configuration's copy, the fields
// must be written before that call. A missing configuration gives 18 here, not 22 as in the
// capability setters.
extern "C" uint32_t CorvalinkSetTls(const CorvalinkTlsSettings *tls)
{
    API_ENTRY();
    if (tls == nullptr || tls->verifyMode > kMaxVerifyMode) {
        return ParamError();
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failure!");
        PC_LOGE("CorvalinkSetTls fail : 0x%x", PROJECTION_E_ERROR_PARAM_ERROR);
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    CopyField(cfg->caDir, sizeof(cfg->caDir), tls->caDir);
    CopyField(cfg->tlsSecondPath, sizeof(cfg->tlsSecondPath), tls->secondPath);
    CopyField(cfg->tlsThirdPath, sizeof(cfg->tlsThirdPath), tls->thirdPath);
    CopyField(cfg->tlsShortText, sizeof(cfg->tlsShortText), tls->shortText);
    cfg->verifyMode = tls->verifyMode;
    cfg->tlsFurtherWord = tls->furtherWord;
    // Mode 1 is the one that verifies the device certificate, so 0, 2 and 3 each leave a warning
    // in the log. The setting is applied in any case.
    if (tls->verifyMode != 1u) {
        /* The user chose to go on without checking the device's certificate. */
        PC_LOGW("device certificates are not verified (verify mode %u)", tls->verifyMode);
    }
    (void)VyraChannelUpdateCa(cfg->verifyMode, cfg->caDir,
                              static_cast<uint32_t>(strnlen(cfg->caDir, sizeof(cfg->caDir)) + 1u));
    return 0u;
}

extern "C" uint32_t CorvalinkSetDeviceType(uint32_t deviceType)
{
    API_ENTRY();
    if (deviceType != 0u) {
        PC_LOGE("device type param err");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    return 0u;
}

extern "C" uint32_t CorvalinkSetDisplayScreen(uint32_t screen)
{
    API_ENTRY();
    if (screen > kMaxDisplayScreen) {
        PC_LOGE("screen param err %d", static_cast<int>(screen));
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    // The range check is made here, with 0 to 2 allowed; the call below stores the value, and its
    // result becomes the export's result.
    return ProjectionClientSetDisplayScreenCfg(screen);
}

extern "C" uint32_t CorvalinkSetStartSharingInfo(const CorvalinkStartSharingInfo *info)
{
    API_ENTRY();
    if (info == nullptr) {
        return ParamError();
    }
    PC_LOGI("[shareInfo.shareType : %d], [shareInfo.monitorType : %d]", static_cast<int>(info->shareType),
            static_cast<int>(info->monitorType));
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("config is null");
        return CORVALINK_NO_CONFIG;
    }
    // A non-zero type shares a window: its handle is stored and monitorType is ignored. Type 0
    // shares a screen: the old handle is cleared, so a window from an earlier share cannot stay in
    // the configuration, and monitorType becomes the display screen.
    if (info->shareType != 0u) {
        cfg->shareWindow = info->window;
        cfg->shareType = info->shareType;
    } else {
        cfg->shareWindow = 0u;
        cfg->shareType = 0u;
        (void)ProjectionClientSetDisplayScreenCfg(info->monitorType);
    }
    return 0u;
}

extern "C" uint32_t CorvalinkSetScreenInfo(const CorvalinkScreenInfo *screen, const CorvalinkRealScreenInfo *realScreen)
{
    if (screen == nullptr || realScreen == nullptr) {
        return ParamError();
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("CorvalinkSetScreenInfo fail : 0x%x", 1u);
        return 1u;
    }
    // Both records are copied whole. Mind the field order of the real screen record: height comes
    // before width.
    cfg->screenInfo = *screen;
    cfg->realScreenInfo = *realScreen;
    if (realScreen->width == 0u || realScreen->height == 0u) {
        PC_LOGE("RealScreen width invalid or height invalid!");
    }
    return 0u;
}

extern "C" uint32_t CorvalinkSetDeviceOSType(uint32_t osType)
{
    PC_LOGI("interface called %s devOSType:%d", __func__, static_cast<int>(osType));
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failure!");
        return 1u;
    }
    cfg->devOSType = osType;
    return 0u;
}

// Translates the device type text into the two names kept in the configuration. The text must
// match a table row exactly, case included; an unknown type returns 1 and leaves the configuration
// unchanged.
extern "C" uint32_t CorvalinkSetSystemInfo(const CorvalinkSystemInfo *info)
{
    API_ENTRY();
    if (info == nullptr) {
        PC_LOGE("systemInfo is null!");
        return 1u;
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failed!");
        return 1u;
    }
    char type[CORVALINK_SYSTEM_TYPE_LEN];
    // The search stops at 127 characters, so a type field without a terminating zero still yields
    // a proper string. Both the log line and strcmp need that zero.
    size_t n = strnlen(info->deviceType, sizeof(type) - 1u);
    std::memcpy(type, info->deviceType, n);
    type[n] = '\0';
    PC_LOGI("systemInfo deviceType[%s] api ver[%d]", type, static_cast<int>(info->apiVersion));
    static const struct {
        const char *type;
        const char *ext;
    } kTypes[] = {{"phone", "lumo-phone"}, {"tablet", "lumo-pad"}, {"2in1", "lumo-pc"}};
    for (const auto &row : kTypes) {
        if (std::strcmp(type, row.type) == 0) {
            // The API version matters for "2in1" only. Version 20 gives "lumo-pc" with "Windows",
            // version 19 gives "lumo-pc" with "Android Phone", and a "phone" of version 20 stays
            // "Android Phone".
            const bool windows = std::strcmp(row.type, "2in1") == 0 && info->apiVersion >= kWindowsApiVersion;
            CopyField(cfg->osDeviceTypeExt, sizeof(cfg->osDeviceTypeExt), row.ext);
            CopyField(cfg->acDeviceType, sizeof(cfg->acDeviceType), windows ? "Windows" : "Android Phone");
            return 0u;
        }
    }
    PC_LOGE("deviceType[%s] not support", type);
    return 1u;
}

extern "C" uint32_t CorvalinkSetVideoCallback(uint32_t flag)
{
    API_ENTRY();
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failure!");
        return 1u;
    }
    cfg->videoCallbackFlag = flag;
    return 0u;
}

extern "C" uint32_t CorvalinkSetAudioCallback(CorvalinkAudioDataCallback callback)
{
    API_ENTRY();
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        return 1u;
    }
    // A null callback is stored like any other value and replaces the one set before.
    cfg->audioDataCallback = callback;
    return 0u;
}

extern "C" uint32_t CorvalinkGetSdkVersion(char *buffer, uint32_t size)
{
    API_ENTRY();
    if (buffer == nullptr) {
        return ParamError();
    }
    // The version text has 20 characters, so the buffer needs at least 21 bytes to receive it.
    int ret = strcpy_s(buffer, size, kSdkVersion);
    if (ret != 0) {
        PC_LOGE("secure func return fail!ret = %d", ret);
    }
    // The buffer is printed only after a successful copy, because otherwise it might not hold a
    // terminated string.
    PC_LOGI("pVersion[%s]", ret == 0 ? buffer : "");
    return 0u;
}

extern "C" uint32_t CorvalinkMirrorRegitsterDataToKey(uint32_t flag)
{
    ProjectionClientTcpSetMirrorToKey(flag);
    return 0u;
}

/* ---- Calls into other parts ----------------------------------------------------------------------------- */

extern "C" uint32_t CorvalinkResolveIP(const char *code, const char *host, uint32_t port)
{
    API_ENTRY();
    ProjectionDiscoverBody body;
    uint32_t ret = CheckDiscoverArgs(code, host, port, body);
    if (ret != 0u) {
        return ret;
    }
    // Calls the resolver directly instead of posting a request. The checked copy of the code is
    // passed on, and a null host stays null rather than becoming the empty text in the record, so
    // the resolver can tell the two apart.
    return ProjectionClientCodeResolveIP(body.code, host != nullptr ? body.host : nullptr, port);
}

extern "C" uint32_t CorvalinkGetShareStatus(uint32_t *status)
{
    API_ENTRY();
    if (status == nullptr) {
        return 1u;
    }
    return GetServStatus(status);
}

extern "C" uint32_t CorvalinkGetByomStatus(uint32_t *status)
{
    PC_LOGI("interface called");
    if (status == nullptr) {
        return 1u;
    }
    *status = 0u;
    // The output is set to 0 just before this call, so the caller's variable has a defined value
    // even when the result is 1.
    if (ProjectionClientTcpGetByomStatus(status) != 0u) {
        PC_LOGE("[BYOM] corvalinkGlbMngr is null or air client has not been inited.");
        return 1u;
    }
    PC_LOGI("Get BYOM Status %d", static_cast<int>(*status));
    return 0u;
}

extern "C" uint32_t CorvalinkGetConfStatus(uint64_t *state)
{
    API_ENTRY();
    uint32_t conf = 0;
    uint32_t aux = 0;
    if (state == nullptr || ProjectionClientTcpGetConfAux(&conf, &aux) != 0u) {
        return 1u;
    }
    // The two states share the caller's 64-bit value: the conference in the first four bytes, the
    // auxiliary stream in the next four. On a little-endian machine, conference on and stream off
    // reads as 1, and both on as 0x100000001. The caller may also read the memory as a
    // ConfAuxState.
    ConfAuxState st = {conf, aux};
    std::memcpy(state, &st, sizeof(st));
    return 0u;
}

extern "C" uint32_t CorvalinkGetACTransmitID(char *buffer, uint32_t size)
{
    return ProjectionClientTcpGetTransmitId(buffer, size);
}

extern "C" uint32_t CorvalinkGetIsSupportH264HW(uint32_t *support)
{
    PC_LOGI("intreface called");
    if (support == nullptr) {
        PC_LOGE("invalid input!");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    // The answer arrives through support, while the return value only tells whether the question
    // could be answered. CorvalinkGetIsSupportHardEncoder works the other way and returns the
    // answer itself.
    uint32_t ret = MEDIA_GetIsSupportH264HW(support);
    if (ret != 0u) {
        PC_LOGE("get is support h264hw fail[0x%x]", ret);
    }
    return ret;
}

extern "C" uint32_t CorvalinkGetIsSupportHardEncoder(void)
{
    return ProjectionClientIsSupportH264HardEncode();
}

extern "C" uint32_t CorvalinkSetHardEncoder(uint32_t mode)
{
    ProjectionClientSetRecreateEncode(mode);
    return 0u;
}

extern "C" uint32_t CorvalinkGetIsSupportMouseShape(void)
{
    API_ENTRY();
    return ProjectionClientGetIsSupportMouseShape();
}

extern "C" uint32_t CorvalinkSetMouseShape(uint32_t shape)
{
    API_ENTRY();
    // A fixed list rather than a range: 254, for example, is refused although its neighbours 253
    // and 255 are accepted.
    if (shape != 0u && shape != 252u && shape != 253u && shape != 255u) {
        PC_LOGE("CorvalinkSetMouseShape fail:%u", shape);
        return 1u;
    }
    // The shape goes straight to the mouse shape handler, with the message number and a 4-byte
    // body, and does not pass through the request queue.
    return ProjectionClientMouseShapeProc(PROJECTION_MSG_MOUSE_SHAPE, reinterpret_cast<const uint8_t *>(&shape),
                                          sizeof(shape));
}

extern "C" uint32_t CorvalinkGetScreenCaptureInfo(void *screenList)
{
    API_ENTRY();
    return ProjectionClientCapGetScreenInfo(screenList);
}

extern "C" uint32_t CorvalinkSnapshotScreen(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    API_ENTRY();
    return ProjectionClientCapSnapshotScreen(a, b, c, d);
}

extern "C" uint32_t CorvalinkStartUltrasoundScan(void)
{
    API_ENTRY();
    return SwitchUltrasoundScan(1u);
}

extern "C" uint32_t CorvalinkStopUltrasoundScan(void)
{
    API_ENTRY();
    return SwitchUltrasoundScan(0u);
}

// The return value is the answer, 1 or 0, not a result code. A failed device query also gives 0,
// so the caller cannot tell "not supported" from "unknown" except by the log.
extern "C" uint32_t CorvalinkIsSupportUltrasoundScan(void)
{
    API_ENTRY();
    int32_t deviceClass = 0;
    int ret = VyraDevmIsDesktopDevice(&deviceClass);
    if (ret != 0) {
        PC_LOGE("call VyraDevmIsDesktopDevice failed, ret: %d", ret);
        return 0u;
    }
    // Only the desktop class is excluded; any other class the query reports counts as supporting
    // the scan.
    uint32_t support = deviceClass == DEVM_CHASSIS_CLASS_DESKTOP ? 0u : 1u;
    PC_LOGI("ProjectionClientIsSupportUltraScan, ret: %d", static_cast<int>(support));
    return support;
}

extern "C" uint32_t CorvalinkGetNetworkMode(void)
{
    API_ENTRY();
    return ProjectionClientWfdGetNetworkMode();
}

extern "C" uint32_t CorvalinkSetNearbySearch(uint32_t flag)
{
    PC_LOGI("interface called");
    return ProjectionClientWfdSetNearbySearch(flag);
}

extern "C" uint32_t CorvalinkSetNetWorkMode(uint32_t mode)
{
    PC_LOGI("interface called");
    return ProjectionClientWfdSetNetworkMode(mode);
}

extern "C" uint32_t CorvalinkCancelHandleCheckTlsFailed(void)
{
    API_ENTRY();
    ProjectionClientDropWifiDirect();
    return 0u;
}

extern "C" uint32_t CorvalinkMirrorRequestIFrame(void)
{
    PC_LOGI("[MIRROR] CorvalinkMirrorRequestIFrame");
    MirrorRequestIFrame();
    return 0u;
}

extern "C" uint32_t CorvalinkMirrorRequestResetMilticast(void)
{
    PC_LOGI("[MIRROR] CorvalinkMirrorRequestResetMilticast");
    MirrorCastResetMulticat();
    return 0u;
}

extern "C" uint32_t CorvalinkMirrorRequestSyncServerAbility(void)
{
    PC_LOGI("[MIRROR] CorvalinkMirrorRequestSyncServerAbility");
    MirrorSyncServerAbility();
    return 0u;
}

extern "C" uint32_t CorvalinkGetCastClientAuthList(void)
{
    API_ENTRY();
    return ProjectionClientSendCastClientListRequest();
}

extern "C" uint32_t CorvalinkApplyArdenhallVerifyCode(uintptr_t a, uint32_t b, uint32_t c)
{
    API_ENTRY();
    // The number is an address carried as an integer, so it must point to a zero-terminated text
    // in this process. The two flags are narrowed to one byte: pass 0 or 1, since 256 would arrive
    // as 0.
    uint32_t ret = ApplyArdenhallVerifyCode(reinterpret_cast<const char *>(a), static_cast<uint8_t>(b),
                                            static_cast<uint8_t>(c));
    PC_LOGI("ApplyArdenhallVerifyCode ret:%u", ret);
    return ret;
}

extern "C" uint32_t CorvalinkStartArdenhallUploadLog(uintptr_t a, uintptr_t b, uintptr_t c)
{
    API_ENTRY();
    // All three arguments are addresses of texts, in the order phone number, verification code,
    // file name. They need the full pointer width, because a 32-bit value would lose half of an
    // address in a 64-bit process.
    uint32_t ret = StartArdenhallUploadLog(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b),
                                           reinterpret_cast<const char *>(c));
    PC_LOGI("StartArdenhallUploadLog ret:%u", ret);
    return ret;
}

extern "C" uint32_t CorvalinkUpdateCertificate(void)
{
    API_ENTRY();
    return ProjectionClientDownloadCaBundle();
}

/* ---- Exports without effect ----------------------------------------------------------------------------------- */

extern "C" uint32_t CorvalinkSendVideoData(void) { return 0u; }
extern "C" uint32_t CorvalinkSendAudioData(void) { return 0u; }
extern "C" uint32_t CorvalinkSetRegisterServices(void) { return 0u; }
extern "C" uint32_t CorvalinkReportPptStatus(void) { return 0u; }
extern "C" uint32_t CorvalinkSend4KSupport(void) { return 0u; }

extern "C" uint32_t CorvalinkRegScreenDpiCallBack(CorvalinkScreenDpiCallback callback)
{
    // The callback is only tested for null and not kept, so it is not called as a result of this
    // registration.
    return callback == nullptr ? 1u : 0u;
}
