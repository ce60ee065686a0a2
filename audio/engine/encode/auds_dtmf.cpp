// DTMF digits of the encoder sites: the in-band digit store with its tone table, and the RFC 2833
// store with the telephone-event packets that replace a site's audio packets while they are sent.
#include "auds_dtmf.h"

#include <math.h>
#include <string.h>

#include <mutex>

#include "audm_log.h"
#include "enc_wire.h"

namespace {

// Turns dialled digits into tone samples or RTP packets through two queues per encoder site that
// work independently. For in-band sound, AudSaveDtmfNo resolves digits to entries of a shared tone
// table built on first use, and AudGetDtmfData drains them block by block, reporting the end
// through over. For telephone events, AudPro2833DtmfInfo queues characters and each
// AudFill2833Packet call writes one packet, several per digit. Each queue clears itself after its
// last digit, and AudDtmfResetSite clears both at once.
struct InBand {
    uint32_t active;
    uint32_t dialNum;
    const int16_t *tone[AUD_DTMF_MAX_DIGITS];
    char digit[AUD_DTMF_MAX_DIGITS];
    // Index of the digit now playing, not a length; pos is the next sample within its tone.
    uint32_t CurrDialNumLen;
    uint32_t pos;
};

struct Rfc2833 {
    // RTP timestamp of the current digit's first packet, repeated in its later packets so that a
    // receiver sees one event.
    uint32_t eventTs;
    uint32_t sending;
    uint32_t index;
    // Packets already sent for the digit at index.
    uint32_t sendCnt;
    uint32_t pt;
    uint32_t count;
    char digit[AUD_DTMF_MAX_DIGITS];
};

InBand g_inband[AUD_ENC_SITE_NUM];
Rfc2833 g_2833[AUD_ENC_SITE_NUM];
int16_t g_tones[AUD_DTMF_KEYS][AUD_DTMF_TONE_SAMPLES];

// Keys in table order: 0..9, A..D, *, #.
const char kKeys[AUD_DTMF_KEYS + 1] = "0123456789ABCD*#";
const double kLow[4] = {697.0, 770.0, 852.0, 941.0};
const double kHigh[4] = {1209.0, 1336.0, 1477.0, 1633.0};
// (row, column) of each key on the keypad.
const uint8_t kRowCol[AUD_DTMF_KEYS][2] = {{3, 1}, {0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0},
                                           {2, 1}, {2, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 0}, {3, 2}};

void BuildTones()
{
    // A fixed seed makes the tables identical on every run. It runs on across the keys, so their
    // dither differs.
    uint32_t seed = 0x1234567u;
    for (uint32_t k = 0; k < AUD_DTMF_KEYS; ++k) {
        const double fl = kLow[kRowCol[k][0]], fh = kHigh[kRowCol[k][1]];
        for (uint32_t n = 0; n < AUD_DTMF_TONE_SAMPLES; ++n) {
            seed = seed * 1103515245u + 12345u;
            const int32_t dither = static_cast<int32_t>((seed >> 16) % 5u) - 2;
            double v = 0.0;
            if (n < 800u) {
                // At 8000 samples per second this is a 100 ms tone with 12.5 ms ramps at both ends
                // to avoid clicks; g is 0.5 at n = 50 and at n = 750. From sample 800 on only the
                // dither of -2..2 remains. The two amplitudes add up to 17928 at most, well below
                // the 16-bit limit.
                const double g = n < 100u ? n / 100.0 : (n < 700u ? 1.0 : (800.0 - n) / 100.0);
                v = g * (8192.0 * sin(2.0 * M_PI * fl * n / 8000.0) + 9736.0 * sin(2.0 * M_PI * fh * n / 8000.0));
            }
            int32_t s = static_cast<int32_t>(lround(v)) + dither;
            s = s > 32767 ? 32767 : (s < -32768 ? -32768 : s);
            g_tones[k][n] = static_cast<int16_t>(s);
        }
    }
}

void Tones()
{
    static std::once_flag once;
    // Threads that arrive during the first build wait for it, so none sees a half-filled table.
    std::call_once(once, BuildTones);
}

using encwire::Put16;
using encwire::Put32;

void Reset2833(uint32_t site, AudEncSiteInfo *s)
{
    memset(&g_2833[site], 0, sizeof(g_2833[site]));
    if (s != nullptr) {
        // Clearing the flag along with the queue ends the site's request for event packets.
        s->NeedSend2833Pkt = 0u;
    }
}

}  // namespace

extern "C" void AudDtmfResetSite(uint32_t site)
{
    if (site < AUD_ENC_SITE_NUM) {
        memset(&g_inband[site], 0, sizeof(g_inband[site]));
        memset(&g_2833[site], 0, sizeof(g_2833[site]));
    }
}

extern "C" uint32_t AudGetDtmfCode(char c, const int16_t **tone)
{
    Tones();
    // strchr also finds the terminating zero, which would index one past the last tone, so that
    // character is excluded first. Matching is case-sensitive: 'a' is refused. The returned
    // pointer refers to the shared table and must not be freed.
    const char *at = c != '\0' ? strchr(kKeys, c) : nullptr;
    if (at == nullptr || tone == nullptr) {
        AUDM_LOGE("There is no Dtmf Key Num");
        return AUD_ENC_ERR_PARAM;
    }
    *tone = g_tones[at - kKeys];
    return 0u;
}

extern "C" uint32_t AudSaveDtmfNo(const AudDialNumInfo *info)
{
    if (info == nullptr || info->siteIndex >= AUD_ENC_SITE_NUM) {
        return AUD_ENC_ERR_NULL;
    }
    if (info->numLen > AUD_DTMF_MAX_DIGITS) {
        AUDM_LOGE("[%s]numLen(%u) is invalid!", "AudSaveDtmfNo", info->numLen);
        return AUD_ENC_ERR_PARAM;
    }
    InBand &d = g_inband[info->siteIndex];
    if (d.CurrDialNumLen > AUD_DTMF_MAX_DIGITS) {
        AUDM_LOGE("[%s]m_stDtmfInfo.CurrDialNumLen[%u] is invalid.", "AudSaveDtmfNo", d.CurrDialNumLen);
        return AUD_ENC_ERR_UNKNOWN;
    }
    // dialNum does not fall while digits play, so finished digits take up room until the queue
    // empties. A list that does not fit is dropped whole and logged, and the result is still 0.
    if (d.dialNum + info->numLen > AUD_DTMF_MAX_DIGITS) {
        AUDM_LOGE("[%s]m_stDtmfInfo.dialNum[%u] is full.", "AudSaveDtmfNo", d.dialNum);
        return 0u;
    }
    const int16_t *tones[AUD_DTMF_MAX_DIGITS];
    // All digits are looked up before the first is stored, so one bad character leaves the queue
    // unchanged.
    for (uint32_t i = 0; i < info->numLen; ++i) {
        if (AudGetDtmfCode(info->num[i], &tones[i]) != 0u) {
            AUDM_LOGE("[%s]Get dtmf code failed, lRet = %d .", "AudSaveDtmfNo", static_cast<int>(AUD_ENC_ERR_PARAM));
            return AUD_ENC_ERR_FEC;
        }
    }
    for (uint32_t i = 0; i < info->numLen; ++i) {
        d.tone[d.dialNum] = tones[i];
        d.digit[d.dialNum] = info->num[i];
        ++d.dialNum;
    }
    d.active = 1u;
    AUDM_LOGI("[%s]PSTN DTMF number is:<> len = %u", "AudSaveDtmfNo", info->numLen);
    return 0u;
}

extern "C" uint32_t AudGetDtmfData(uint32_t site, uint32_t n, int16_t *out, uint32_t *over)
{
    // The upper limit means that a block touches at most two digits, which the single carry-over
    // below relies on.
    if (n < 1u || n > AUD_DTMF_TONE_SAMPLES) {
        AUDM_LOGE("[%s]Parameter samplesLen(%d) is invalide.", "AudGetDtmfData", static_cast<int>(n));
        return AUD_ENC_ERR_PARAM;
    }
    if (site >= AUD_ENC_SITE_NUM) {
        AUDM_LOGE("[%s]siteIndex(%d) is invalid!", "AudGetDtmfData", static_cast<int>(site));
        return AUD_ENC_ERR_PARAM;
    }
    if (out == nullptr || over == nullptr) {
        return AUD_ENC_ERR_NULL;
    }
    InBand &d = g_inband[site];
    memset(out, 0, n * sizeof(int16_t));
    const uint32_t last = d.dialNum < AUD_DTMF_MAX_DIGITS ? d.dialNum : AUD_DTMF_MAX_DIGITS;
    // An idle site gets zeros and over = 1 rather than an error.
    if (d.active == 0u || d.CurrDialNumLen >= last || d.tone[d.CurrDialNumLen] == nullptr) {
        memset(&d, 0, sizeof(d));
        *over = 1u;
        return 0u;
    }
    const int16_t *tone = d.tone[d.CurrDialNumLen];
    // The comparison is strict so that a block ending exactly with the tone takes the path below,
    // which moves to the next digit or reports the end at once.
    if (d.pos + n < AUD_DTMF_TONE_SAMPLES) {
        memcpy(out, tone + d.pos, n * sizeof(int16_t));
        d.pos += n;
        *over = 0u;
        return 0u;
    }
    const uint32_t rest = AUD_DTMF_TONE_SAMPLES - d.pos;
    memcpy(out, tone + d.pos, rest * sizeof(int16_t));
    // The final block still carries samples although over is 1, so the caller has to use it.
    if (d.CurrDialNumLen + 1u >= last) {
        memset(&d, 0, sizeof(d));
        AUDM_LOGI("[%s]All data is send, m_stDtmfInfo is reset.", "AudGetDtmfData");
        *over = 1u;
        return 0u;
    }
    ++d.CurrDialNumLen;
    // With 100 samples left and n = 160, 100 finish this digit, 60 come from the next and pos
    // becomes 60.
    d.pos = n - rest;
    if (d.pos != 0u) {
        memcpy(out + rest, d.tone[d.CurrDialNumLen], d.pos * sizeof(int16_t));
    }
    *over = 0u;
    return 0u;
}

extern "C" uint32_t AudPro2833DtmfInfo(const AudDialNumInfo *info)
{
    if (info == nullptr) {
        return AUD_ENC_ERR_NULL;
    }
    if (info->enDialUpType != 1u) {
        AUDM_LOGE("[%s]Invalid Dial Type, enDialUpType[0x%x]", "AudPro2833DtmfInfo", info->enDialUpType);
        return AUD_ENC_ERR_PARAM;
    }
    if (info->siteIndex >= AUD_ENC_SITE_NUM || info->numLen > AUD_DTMF_MAX_DIGITS) {
        return AUD_ENC_ERR_PARAM;
    }
    Rfc2833 &d = g_2833[info->siteIndex];
    // With >= the queue holds at most one digit fewer than the array. Sent digits count too,
    // because count is cleared only by a reset.
    if (d.count + info->numLen >= AUD_DTMF_MAX_DIGITS) {
        AUDM_LOGE("[%s]2833 Buff Is Full, Send Failed! existNum[] CurInNum[%d]", "AudPro2833DtmfInfo",
                  static_cast<int>(info->numLen));
        return AUD_ENC_ERR_PARAM;
    }
    const bool wasEmpty = d.count == 0u;
    memcpy(&d.digit[d.count], info->num, info->numLen);
    d.count += info->numLen;
    // The payload type belongs to the whole queue, so a new call also changes it for digits still
    // waiting.
    d.pt = info->payloadType;
    // Restarts the send position only for an empty queue; otherwise the digit in progress goes on
    // undisturbed.
    if (wasEmpty) {
        d.eventTs = 0u;
        d.sending = 1u;
        d.index = 0u;
        d.sendCnt = 0u;
    }
    return 0u;
}

// Changes nothing. A result of 0 means that index points at a queued digit, which
// AudFill2833Packet relies on when it reads it.
extern "C" uint32_t AudFill2833PacketCheck(const AudEncSiteInfo *s)
{
    if (s == nullptr || s->InUse == 0u) {
        AUDM_LOGE("[%s]Enc Site Isn't In Use, Pro 2833 Failed!", "AudFill2833PacketCheck");
        return AUD_ENC_ERR_PARAM;
    }
    if (s->SiteIndex >= AUD_ENC_SITE_NUM) {
        AUDM_LOGE("[%s]Invalid Site[%d], Fill 2833 Packet Failed!", "AudFill2833PacketCheck",
                  static_cast<int>(s->SiteIndex));
        return AUD_ENC_ERR_PARAM;
    }
    const Rfc2833 &d = g_2833[s->SiteIndex];
    if (d.sending == 0u) {
        AUDM_LOGE("[%s]udwSite[%d]:Don't Send 2833 DTMF Num", "AudFill2833PacketCheck", static_cast<int>(s->SiteIndex));
        return AUD_ENC_ERR_PARAM;
    }
    if (d.index >= AUD_DTMF_MAX_DIGITS || d.index >= d.count) {
        AUDM_LOGE("[%s]Invalid DTMF Num Index site=%d, index=%d!", "AudFill2833PacketCheck",
                  static_cast<int>(s->SiteIndex), static_cast<int>(d.index));
        return AUD_ENC_ERR_PARAM;
    }
    return 0u;
}

extern "C" uint32_t AudFill2833Packet(AudEncSiteInfo *s, uint8_t *rtp)
{
    if (s == nullptr || rtp == nullptr) {
        return AUD_ENC_ERR_NULL;
    }
    if (AudFill2833PacketCheck(s) != 0u) {
        return AUD_ENC_ERR_PARAM;
    }
    Rfc2833 &d = g_2833[s->SiteIndex];
    const char c = d.digit[d.index];
    uint32_t event;
    if (c >= '0' && c <= '9') {
        event = static_cast<uint32_t>(c - '0');
    } else if (c == '*') {
        event = 10u;
    } else if (c == '#') {
        event = 11u;
    } else {
        AUDM_LOGE("Invalid DTMF Char,digitChar[], Reset Dtmf Num");
        // Characters are not checked when queued, so they are caught here. Any other one, A to D
        // included, discards all the site's remaining digits, before the timestamp moves or rtp is
        // written.
        Reset2833(s->SiteIndex, s);
        return AUD_ENC_ERR_PARAM;
    }
    const uint32_t step = s->TimeStampOffset;
    const uint32_t k = d.sendCnt;
    // The site clock advances with each packet even though the packets carry eventTs, so it does
    // not stand still during a digit.
    s->TimeStamp += step;
    if (k == 0u) {
        d.eventTs = s->TimeStamp;
    }
    const bool end = k >= 3u;
    // Only the event's first packet starts a talk spurt: a receiver that counts digits by the
    // marker would count one digit three times if the later update packets carried it too.
    const uint32_t marker = k == 0u ? 1u : 0u;
    // Duration grows with each update and then freezes, so repeated end packets agree. With step =
    // 160 the packets carry 160, 320, 480 and then 640 with the end bit.
    const uint32_t duration = end ? step * 4u : step * (k + 1u);
    // The packet takes 16 bytes, a 12-byte RTP header and the 4-byte event, and rtp must have room
    // for them.
    rtp[0] = 0x80u;
    rtp[1] = static_cast<uint8_t>((marker << 7) | (d.pt & 0x7fu));
    Put16(rtp + 2, s->RtpSeq);
    ++s->RtpSeq;
    Put32(rtp + 4, d.eventTs);
    Put32(rtp + 8, AUD_ENC_SSRC);
    rtp[12] = static_cast<uint8_t>(event);
    // The low six bits are the event's volume, so this byte is 0x03 for updates and 0x83 for end
    // packets.
    rtp[13] = static_cast<uint8_t>((end ? 0x80u : 0u) | 3u);
    Put16(rtp + 14, duration & 0xffffu);
    AUDM_LOGI("2833 Packet: site[%d] DigitChar[] pt[%d] SendTimes[%d] timeStamp[%d]Duration[%d] Marker[%d] End[%d]",
              static_cast<int>(s->SiteIndex), static_cast<int>(d.pt), static_cast<int>(k),
              static_cast<int>(d.eventTs), static_cast<int>(duration), static_cast<int>(marker), end ? 1 : 0);
    // After its last packet a digit hands over to the next, whose sendCnt of 0 brings a new marker
    // and timestamp; with none left, the queue resets itself.
    if (++d.sendCnt >= AUD_DTMF_2833_SENDS) {
        if (d.index + 1u < d.count) {
            ++d.index;
            d.sendCnt = 0u;
        } else {
            Reset2833(s->SiteIndex, s);
        }
    }
    return 0u;
}
