// Protection records the stream tests configure: a SEC record and an AIR record with fixed
// keys, whose cipher a test may change.
#ifndef STRM_TEST_RECORDS_H
#define STRM_TEST_RECORDS_H

#include <cstdint>
#include <cstring>

#include "vyra_crypto_rtp.h"
#include "vyra_mediaprocess_protocol.h"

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

} // namespace mptest

#endif
