/*
 * What a positive authentication answer carries: the identifier and serial that frame every
 * control message, the new session id, the control id and the media keys. They are stored, the
 * control channel is opened, the application hears that the connection is up, the heartbeat
 * starts, the media negotiation goes out and the HTTPS connection that is no longer needed is
 * dropped. Runs on the HTTP client's thread inside the handling of the answer.
 *
 * Key, IV and AAD texts live only in local buffers, wiped before return; none is logged.
 */
#include <openssl/crypto.h>

#include <cstring>
#include <mutex>
#include <new>

#include "boundsafe.h"
#include "https_session.h"
#include "projection_client_internal.h"
#include "ctrl_channel.h"
#include "session_links.h"

namespace {

// The texts are Base64 when standard encryption is on: 32 key bytes take 44 characters and 16 IV
// or AAD bytes take 24, so each fits its buffer with a terminator.
constexpr uint32_t kKeyTextLen = 64u;
constexpr uint32_t kIvTextLen = 32u;
constexpr uint32_t kAadTextLen = 32u;
constexpr uint32_t kKeyLen = 32u;
constexpr uint32_t kIvLen = 16u;
constexpr uint32_t kAadLen = 16u;
constexpr uint32_t kMouseFeatureBit = 1u;
constexpr uint32_t kNotify = 1u;

/* Copies at most want bytes of the decoded text into dst (zero-padded); false when undecodable. */
bool DecodeInto(const char *text, uint32_t len, uint8_t *dst, uint32_t want)
{
    uint8_t *bytes = nullptr;
    uint32_t n = 0;
    if (!ProjectionHttpsBase64Decode(text, len, &bytes, &n)) {
        return false;
    }
    std::memset(dst, 0, want);
    std::memcpy(dst, bytes, n < want ? n : want);
    OPENSSL_cleanse(bytes, n);
    delete[] bytes;
    return true;
}

// The counterpart of DecodeInto for texts used as they stand, with the same cutting and zero
// padding.
void CopyRaw(uint8_t *dst, const char *text, uint32_t len, uint32_t want)
{
    std::memset(dst, 0, want);
    std::memcpy(dst, text, len < want ? len : want);
}

}  // namespace

// Takes the control channel lock itself, so it must not be called with that lock held. Nothing is
// returned; a failed decode shows only in the log.
void ProjectionClientStoreMediaKeys(const char *key, uint32_t keyLen, const char *iv, uint32_t ivLen, const char *aad,
                                    uint32_t aadLen)
{
    if (key == nullptr || iv == nullptr || aad == nullptr) {
        PC_LOGE("key, iv or aad is null");
        return;
    }
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr || ProjectionClientGetHttpsClientGlbMngr() == nullptr) {
        PC_LOGE("TcpClientGlbMngr or HttpGlbMngr is null");
        return;
    }
    std::lock_guard<std::mutex> guard(ProjectionClientCtrlChannelLock());
    MediaKeyBlock &block = m->mediaKeyBlock;
    // The reset to -1 means that the key always goes into slot 0, as (-1 + 1) % 2 is 0, and index
    // becomes 0 only once the key is there. A key that cannot be decoded leaves index at -1.
    block.index = -1;
    if (m->useStandEncrypt.load() != 0u) {
        const int32_t slot = (block.index + 1) % 2;
        if (!DecodeInto(key, keyLen, block.key[slot], kKeyLen)) {
            PC_LOGE("base64 decode key fail");
            return;
        }
        // The terminator sits just behind the wanted bytes, so the key, IV and AAD arrays each
        // need one byte more than their length.
        block.key[slot][kKeyLen] = 0u;
        block.index += 1;
        if (!DecodeInto(iv, ivLen, block.iv, kIvLen)) {
            PC_LOGE("base64 decode IV fail");
            return;
        }
        block.iv[kIvLen] = 0u;
        if (!DecodeInto(aad, aadLen, block.aad, kAadLen)) {
            PC_LOGE("base64 decode aad fail");
            return;
        }
        block.aad[kAadLen] = 0u;
        return;
    }
    // Without standard encryption the first 32 characters of the key text and the first 16 of the
    // IV text are the values themselves; the AAD is not touched.
    CopyRaw(block.key[0], key, keyLen, kKeyLen);
    block.key[0][kKeyLen] = 0u;
    block.index += 1;
    CopyRaw(block.iv, iv, ivLen, kIvLen);
    block.iv[kIvLen] = 0u;
}

// Every field except aad is required, and one missing field gives 1 and sets errorCode. The fields
// are stored in steps, so a failure on serial or newSessionID comes after the identifiers and keys
// were replaced; a return of 1 does not mean that nothing changed.
uint32_t ProjectionClientReadSessionKeys(const char *answer, HttpsClientGlbMngr *h, ProjectionClientTcpGlbMngr *m)
{
    char transmitId[HTTPS_ID_LEN] = {0};
    char controlId[HTTPS_ID_LEN] = {0};
    char key[kKeyTextLen] = {0};
    char iv[kIvTextLen] = {0};
    char aad[kAadTextLen] = {0};
    char newSessionId[HTTPS_ID_LEN] = {0};
    uint32_t serial = 0;
    uint32_t ret = 1u;
    if (ProjectionHttpsReadText(answer, "transmitID", transmitId, sizeof(transmitId)) != 0u ||
        ProjectionHttpsReadText(answer, "controlID", controlId, sizeof(controlId)) != 0u) {
        PC_LOGE("Get controlID fail");
    } else if (ProjectionHttpsReadText(answer, "key", key, sizeof(key)) != 0u) {
        PC_LOGE("Get key fail");
    } else if (ProjectionHttpsReadText(answer, "IV", iv, sizeof(iv)) != 0u) {
        PC_LOGE("Get IV fail");
    } else {
        if (ProjectionHttpsReadText(answer, "aad", aad, sizeof(aad)) != 0u) {
            PC_LOGE("Get AAD fail");
        }
        {
            /* The channel sends the field's first 31 or 64 bytes as they stand: a shorter
             * identifier must go out with zeros after it, not with an earlier one's tail. */
            std::lock_guard<std::mutex> guard(ProjectionClientCtrlChannelLock());
            OPENSSL_cleanse(m->transmitId, sizeof(m->transmitId));
            (void)strcpy_s(m->transmitId, sizeof(m->transmitId), transmitId);
        }
        {
            std::lock_guard<std::mutex> guard(h->textLock);
            (void)strcpy_s(h->controlID, sizeof(h->controlID), controlId);
        }
        // The control channel lock was released at the end of the block above, because this call
        // takes the same non-recursive mutex and would otherwise block itself.
        ProjectionClientStoreMediaKeys(key, static_cast<uint32_t>(std::strlen(key)), iv,
                                       static_cast<uint32_t>(std::strlen(iv)), aad,
                                       static_cast<uint32_t>(std::strlen(aad)));
        if (ProjectionHttpsReadNumber(answer, "serial", &serial) != 0u) {
            PC_LOGE("Get Serial fail");
        } else if (ProjectionHttpsReadId(answer, "newSessionID", newSessionId, sizeof(newSessionId)) != 0u) {
            PC_LOGE("Get newSsd fail");
        } else {
            // Serial and session id are replaced only when both could be read, so the two always
            // come from the same answer.
            m->serial.store(serial);
            std::lock_guard<std::mutex> guard(h->textLock);
            (void)strcpy_s(h->sessionID, sizeof(h->sessionID), newSessionId);
            ret = 0u;
        }
    }
    if (ret != 0u) {
        h->errorCode.store(HTTPS_ERR_MISSING_MEMBER);
    }
    // All branches meet here instead of returning early, so the wipes run after failures too.
    OPENSSL_cleanse(key, sizeof(key));
    OPENSSL_cleanse(iv, sizeof(iv));
    OPENSSL_cleanse(aad, sizeof(aad));
    OPENSSL_cleanse(transmitId, sizeof(transmitId));
    return ret;
}

// Forgets the serial number and trust states of the previous device. ProjectionClientAuthSuccess
// calls it before the control channel opens, so it cannot erase anything the new device reports
// over that channel.
void ProjectionClientResetSessionTrust(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    std::memset(m->devCap.deviceSn, 0, sizeof(m->devCap.deviceSn));
    m->trust.byomTrustStatus.store(0u);
    m->trust.mirrorTrustStatus.store(0u);
}

// Moves the air status to connecting and reaches connected only as the last step, after the
// heartbeat has started; ProjectionClientReconnectByCode polls for that final value. The connected
// event goes out before the heartbeat, so a heartbeat failure is reported after the application
// has heard of the connection.
uint32_t ProjectionClientOpenCtrlAndNotify(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (m == nullptr || h == nullptr) {
        PC_LOGE("ProjectionClientGetTcpClientGlbMngr fail!");
        return 1u;
    }
    SetAirStatus(PROJECTION_C_STATUS_CONNECTING);
    uint32_t ret = ProjectionClientOpenCtrlChannel();
    if (ret != 0u) {
        PC_LOGE("tcp connect fail: %u", ret);
        return ret;
    }
    DeviceInfo info;
    // The record is posted as raw bytes, so it is zeroed as a whole, which also covers the unused
    // ends of its texts.
    std::memset(&info, 0, sizeof(info));
    {
        std::lock_guard<std::mutex> guard(h->textLock);
        (void)strcpy_s(info.address, sizeof(info.address), h->connectAddr.addrText);
        (void)strcpy_s(info.siteName, sizeof(info.siteName), h->siteName);
    }
    info.supportRemote = h->supportRemote.load();
    info.terminalType = h->terminalType.load();
    // Read before it is cleared below: a reconnect by code stays silent, and the next ordinary
    // connect reports again.
    if (m->reconnectByCodeNotify.load() == 0u) {
        PC_LOGI("ProjectionClientNotifyConnectResult.");
        (void)ProjectionClientPostEvent(CORVALINK_ON_CONNECTED, 0u, 0u, 0u, &info, sizeof(info), kNotify);
    }
    m->reconnectByCodeNotify.store(0u);
    PC_LOGI("notify tcp connnect success.");
    ret = ProjectionClientStartHeartbeat();
    if (ret != 0u) {
        return ret;
    }
    const uint32_t mask = m->serverFeature.load();
    // Picks bit 1 of the mask: 6 gives (6 >> 1) & 1 = 1, while 5 gives 0.
    const uint32_t mouse = (mask >> kMouseFeatureBit) & 1u;
    PC_LOGI("Feature: mask %x, mouse %u", mask, mouse);
    (void)ProjectionClientNotifyMouseFeature(mouse);
    PC_LOGI("tcp connect success.");
    SetAirStatus(PROJECTION_C_STATUS_CONNECT);
    return 0u;
}

// Returns 0 once the control channel is up, even if the steps after it fail. The keys are read
// first because the channel's messages are framed with the identifier and serial they bring.
uint32_t ProjectionClientAuthSuccess(const char *answer)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (h == nullptr) {
        PC_LOGE("Get http param fail");
        return 1u;
    }
    if (m == nullptr) {
        PC_LOGE("Get tcp param fail");
        return 1u;
    }
    if (answer == nullptr || ProjectionClientReadSessionKeys(answer, h, m) != 0u) {
        PC_LOGE("parse authresult fail");
        return 1u;
    }
    ProjectionClientResetSessionTrust();
    ProjectionClientSetRemoteDevCapability(h->terminalType.load());
    uint32_t ret = ProjectionClientOpenCtrlAndNotify();
    if (ret != 0u) {
        // The channel may already be open when the heartbeat was what failed, so the close is
        // queued for every error of this step.
        ProjectionClientPostCloseConnect();
        PC_LOGE("tcp connnect fail");
        return ret;
    }
    ret = ProjectionClientSendMediaCaps();
    if (ret != 0u) {
        PC_LOGE("tcp send negotiate media fail, ret = %u.", ret);
    } else {
        // Only after the media negotiation has gone out is the reconnect counted as answered and
        // the HTTPS connection dropped. If sending fails, that connection stays and the function
        // still goes on.
        ProjectionClientReconnectAnswered(m);
        if (h->pHttpsClient != nullptr) {
            (void)h->pHttpsClient->Disconnect();
        }
        PC_LOGI("Beacause not use http after connect, disconnect http client success.");
    }
    ret = ProjectionClientPostRequest(PROJECTION_MSG_REPORT_4K, 0u, nullptr, 0u, kNotify);
    if (ret != 0u) {
        PC_LOGE("send msg fail: %u", 1u);
    }
    return 0u;
}
