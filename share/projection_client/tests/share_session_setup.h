// The share session the media tests start from: this PC at 127.0.0.1, the device at 127.0.0.9
// with RTP ports 3456 (device) and 2224 (local), the media keys the tests expect in the streams'
// protection (first key from 0x10, second from 0x40, IV from 0x80, AAD from 0xA0), encryption and
// audio on. The client's managers must be initialised first.
#ifndef PROJTEST_SHARE_SESSION_SETUP_H
#define PROJTEST_SHARE_SESSION_SETUP_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "projection_client_internal.h"

namespace projtest {

inline void SetShareAddressesAndKeys()
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    ASSERT_NE(h, nullptr);
    std::strcpy(h->localAddr, "127.0.0.1");
    std::strcpy(h->connectAddr.addrText, "127.0.0.9");
    h->remoteRtpPort = 3456u;
    h->localRtpPort = 2224u;
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    ASSERT_NE(m, nullptr);
    MediaKeyBlock &k = m->mediaKeyBlock;
    for (uint32_t i = 0; i < MEDIA_CRYPTO_KEY_LEN; ++i) {
        k.key[0][i] = uint8_t(0x10 + i);
        k.key[1][i] = uint8_t(0x40 + i);
    }
    for (uint32_t i = 0; i < MEDIA_CRYPTO_IV_LEN; ++i) {
        k.iv[i] = uint8_t(0x80 + i);
        k.aad[i] = uint8_t(0xA0 + i);
    }
    ProjectionClientSetEncryptFlag(1u);
    ProjectionClientGetGlbCfg()->audioSwitch = 1u;
}

// The above, then the session created; its id (0 for the first session), or the test fails.
inline void StartShareSession(uint32_t *id)
{
    SetShareAddressesAndKeys();
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    *id = 7u;
    ASSERT_EQ(ProjectionClientCreateSession(1u, id), 0u);
}

// The client's managers initialised (configuration, HTTPS, control channel, media service), then
// the session started as above.
inline void InitAndStartShareSession(uint32_t *id)
{
    ASSERT_EQ(ProjectionClientCfgInit(), 0u);
    ASSERT_EQ(ProjectionClientHttpsInit(), 0u);
    ASSERT_EQ(ProjectionClientTcpInit(), 0u);
    ASSERT_EQ(ProjectionClientInitMediaService(), 0u);
    StartShareSession(id);
}

}  // namespace projtest

#endif  // PROJTEST_SHARE_SESSION_SETUP_H
