// What the stream tests configure: a SEC, an AIR and an SRTP record with fixed keys (whose
// cipher a test may change), and a stream on loopback.
#ifndef STRM_TEST_RECORDS_H
#define STRM_TEST_RECORDS_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine_test_support.h"

#include "vyra_crypto_rtp.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_rtp.h"
#include "vyra_rtp_transport.h"
#include "stream/strm_addr.h"
#include "stream/strm_model.h"
#include "stream/strm_pass.h"

namespace mptest {

inline MediaProcessEncryptParam SecRecord()
{
    MediaProcessEncryptParam r;
    std::memset(&r, 0, sizeof(r));
    r.type = MEDIAPROCESS_CRYPTO_SEC;
    SecParam &p = r.sec.param[0];
    p.needEncrypted = 1;
    p.EncryptAlgorith = CRYPTO_AES_CBC_1024;
    std::memset(p.cipherKey, 0x40, 16);
    p.cipherKeySize = 16;
    p.SyncFlag = 100;
    p.pt = 96;
    r.sec.num = 1;
    return r;
}

inline MediaProcessEncryptParam AirRecord(uint32_t algorithm = CRYPTO_AES_GCM_256)
{
    MediaProcessEncryptParam r;
    std::memset(&r, 0, sizeof(r));
    r.type = MEDIAPROCESS_CRYPTO_AIR;
    AirParam &a = r.air;
    a.keyNum = 1;
    a.key[0].Algorith = algorithm;
    std::memset(a.key[0].key, 0x10, 32);
    a.key[0].keylen = 32;
    a.key[0].pt = 110;
    std::memset(a.iv, 0x33, 12);
    a.ivlen = 12;
    return r;
}

// AES_CM_128_HMAC_SHA1_80 with one fixed master key.
inline MediaProcessEncryptParam SrtpRecord()
{
    MediaProcessEncryptParam r;
    std::memset(&r, 0, sizeof(r));
    r.type = MEDIAPROCESS_CRYPTO_SRTP;
    SrtpParam &s = r.srtp;
    s.encAlg = CRYPTO_AES_CTR_128;
    s.authAlg = CRYPTO_HMAC_SHA1_80;
    s.isRtpEnc = s.isRtcpEnc = s.isRtpAuth = s.isRtcpAuth = 1;
    s.mkiNum = 1;
    s.masterKey[0].keyLen = 16;
    std::memset(s.masterKey[0].key, 0x2B, 16);
    s.masterKey[0].saltLen = 14;
    std::memset(s.masterKey[0].salt, 0x3C, 14);
    s.rtpKeyLen = s.rtcpKeyLen = 16;
    s.rtpSaltLen = s.rtcpSaltLen = 14;
    s.rtpAuthKeyLen = s.rtcpAuthKeyLen = 20;
    return r;
}

// The local port a stream's transport is bound to (rtcp: its RTCP transport's); 0 when it has
// none.
inline uint16_t BoundPort(uint32_t strmNo, bool rtcp = false)
{
    StrmChannel *channel = StrmGetChannel(strmNo);
    return channel != nullptr ? StrmTransportBoundPort(rtcp ? channel->rtcpTransport : channel->rtpTransport, 0) : 0;
}

// What a stream's transports took and sent so far, and the source it follows, for a failure
// message: "rtp :41002 rx 12 tx 0 decrypt-err 0 no-port 0 | rtcp :41003 rx 0 tx 3 | ssrc 5ec0a11 max 109 | send pass
// running, 310 passes".
inline std::string StreamSeen(uint32_t strmNo)
{
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (channel == nullptr) {
        return "no stream";
    }
    std::string text;
    char line[160];
    TransCounters c{};
    if (TransportGetCounters(channel->rtpTransport, &c) == 0) {
        std::snprintf(line, sizeof(line), "rtp :%u rx %u tx %u decrypt-err %u no-port %u", BoundPort(strmNo), c.RxNum,
                      c.TxNum, c.DecryptErr, c.MacN);
        text += line;
    }
    if (channel->rtcpTransport != channel->rtpTransport && TransportGetCounters(channel->rtcpTransport, &c) == 0) {
        std::snprintf(line, sizeof(line), " | rtcp :%u rx %u tx %u", BoundPort(strmNo, true), c.RxNum, c.TxNum);
        text += line;
    }
    std::snprintf(line, sizeof(line), " | ssrc %x max %u | send pass %s, %llu passes", RtpGetSSRC(channel->rtpInstance),
                  RtpGetMaxSeq(channel->rtpInstance) & 0xFFFFu, StrmSendMachineryRunningForTest() ? "running" : "stopped",
                  static_cast<unsigned long long>(StrmSendPassesForTest()));
    return text + line;
}

// A configured and enabled stream on loopback whose far end is the given RTP port (and RTCP
// port; when 0, one the program holds and nobody reads), asked to bind localRtp and its next
// port: the RTP port it bound.
// Another program may have taken the port asked for meanwhile; the engine then binds the next
// free one of its range, which is where the stream's packets must go.
inline uint16_t ConfigureOn(uint32_t strmNo, uint16_t localRtp, uint16_t remoteRtp, uint16_t remoteRtcp = 0,
                            uint8_t nack = 0, uint32_t jitterMs = 30, MediaProcessEncryptParam *protection = nullptr)
{
    MediaProcessChannelParam p{};
    p.payload = 96;
    p.sample = 90000;
    p.jitterbufferMs = jitterMs;
    p.nack = nack;
    std::strcpy(p.local.rtpAddr, "127.0.0.1");
    std::strcpy(p.local.rtcpAddr, "127.0.0.1");
    p.local.rtpPort = localRtp;
    p.local.rtcpPort = static_cast<uint16_t>(localRtp + 1);
    p.local.portRangeMin = localRtp;
    p.local.portRangeMax = static_cast<uint16_t>(localRtp + 30);
    std::strcpy(p.remote.rtpAddr, "127.0.0.1");
    std::strcpy(p.remote.rtcpAddr, "127.0.0.1");
    p.remote.rtpPort = remoteRtp;
    p.remote.rtcpPort = remoteRtcp != 0 ? remoteRtcp : UnreadPort(1);
    EXPECT_EQ(MediaProcessConfigParameter(strmNo, &p), 0u);
    if (protection != nullptr) {
        EXPECT_EQ(MediaProcessConfigEncrypt(strmNo, protection), 0u);
    }
    EXPECT_EQ(MediaProcessEnableStrm(strmNo), 0u);
    const uint16_t bound = BoundPort(strmNo);
    return bound != 0 ? bound : localRtp;
}

// The same on a loopback port that was free a moment ago.
inline uint16_t Configure(uint32_t strmNo, uint16_t remoteRtp, uint16_t remoteRtcp = 0, uint8_t nack = 0,
                          uint32_t jitterMs = 30, MediaProcessEncryptParam *protection = nullptr)
{
    return ConfigureOn(strmNo, mptest::EphemeralPort(), remoteRtp, remoteRtcp, nack, jitterMs, protection);
}

} // namespace mptest

#endif
