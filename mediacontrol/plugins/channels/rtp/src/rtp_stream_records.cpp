/*
 * Translates between the channel's own parameter and statistics types and the fixed-layout records
 * exchanged with the media process. The filling functions clear their record first and then write
 * into it, and the text copies depend on that clearing for their terminator. Key material takes a
 * separate path: RtpFillEncryptParam picks one of three fillers by protection type and wipes the
 * record if the filler fails. In the other direction, counters are turned into bit rates and
 * percentages, and local addresses are converted both ways with an option word packed into the
 * port range.
 */
#include "rtp_stream_records.h"

#include <algorithm>
#include <cstring>

#include "rtp_log.h"
#include "rtp_wipe.h"

namespace {

const char *const kUnit = "RtpChannel";
// One byte less than the text length, so that the last byte of a cleared field stays zero and ends
// even a text that was cut.
constexpr size_t kTextMax = MEDIAPROCESS_ADDR_TEXT_LEN - 1;
constexpr size_t kKeepAliveAddrMax = 51;
constexpr uint32_t kDirectionRecv = 2;
constexpr uint16_t kRtcpOnlyMultiplexLen = 5;
constexpr uint16_t kRtcpRxMultiplexLen = 2;

void FillAddress(const RtpAddress &rtp, const RtpAddress &rtcp, MediaProcessAddr &out)
{
    // Expects a cleared record, and leaves the device name and the port range to the caller.
    out.rtpPort = rtp.port;
    RtpCopyText(rtp.addr, out.rtpAddr, kTextMax);
    out.rtcpPort = rtcp.port;
    RtpCopyText(rtcp.addr, out.rtcpAddr, kTextMax);
}

void FillMultiplex(const RtpParametersImpl &p, MediaProcessChannelParam &out)
{
    // A receiving channel with length 5 gets an id for outgoing RTCP and nothing else: with
    // rtcpMultiplexId 9 the record says rtcpTxMultiLen 5 and rtcpTxMultiId 9, while the RTP fields
    // stay 0. With any other direction, length 5 takes the general path below.
    if (static_cast<uint32_t>(p.direction) == kDirectionRecv && p.multiplexLen == kRtcpOnlyMultiplexLen) {
        out.rtcpTxMultiLen = kRtcpOnlyMultiplexLen;
        out.rtcpTxMultiId = p.rtcpMultiplexId;
        return;
    }
    out.rtpMultiLen = p.multiplexLen;
    out.rtpMultiId = p.rtpMultiplexId;
    out.rtcpTxMultiLen = p.multiplexLen;
    out.rtcpTxMultiId = p.rtcpMultiplexId;
    // With length 2 the incoming RTCP side uses the same id as the outgoing one; for other lengths
    // its fields stay 0 from the clearing.
    if (p.multiplexLen == kRtcpRxMultiplexLen) {
        out.rtcpRxMultiLen = kRtcpRxMultiplexLen;
        out.rtcpRxMultiId = p.rtcpMultiplexId;
    }
}

// Copies size bytes of a key; false when the size does not fit the record's 128 bytes.
bool CopyKey(uint8_t (&to)[MEDIAPROCESS_KEY_LEN], const uint8_t (&from)[128], uint32_t size)
{
    // A size of 128 passes and 129 is refused before anything is written. The array references fix
    // both lengths at compile time, so a shorter buffer cannot be passed by mistake.
    if (size > MEDIAPROCESS_KEY_LEN) {
        return false;
    }
    std::memcpy(to, from, size);
    return true;
}

int SecCopyFailed()
{
    RTP_LOG(ERROR, "SetSecCryptoInfo", kUnit, "memcpy_s failed!");
    return -1;
}

// Only the first element of the SEC list is sent.
int FillSec(const RtpParametersImpl &p, MediaProcessSecParam &out)
{
    // A SEC channel without a key set is an error and not an unprotected stream: the -1 reaches
    // the caller through RtpFillEncryptParam.
    if (p.secList.empty()) {
        RTP_LOG(ERROR, "SetSecCryptoInfo", kUnit, "no SEC key set to copy!");
        return -1;
    }
    const RtpSecElement &e = p.secList.front();
    SecParam &s = out.param[0];
    s.needEncrypted = e.isEnc;
    s.EncryptAlgorith = e.encAlg;
    // Each size is written after its key has been copied. A refusal at a later key leaves the
    // earlier ones in the record, and RtpFillEncryptParam then wipes them.
    if (!CopyKey(s.cipherKey, e.encryptKey, e.encKeySize)) {
        return SecCopyFailed();
    }
    s.cipherKeySize = e.encKeySize;
    s.needAuthed = e.isAuth;
    s.autnAlg = e.authAlg;
    if (!CopyKey(s.authKey, e.authKey, e.authKeySize)) {
        return SecCopyFailed();
    }
    s.authKeyLen = e.authKeySize;
    if (!CopyKey(s.saltKey, e.saltKey, e.saltKeySize)) {
        return SecCopyFailed();
    }
    s.saltKeySize = e.saltKeySize;
    s.SyncFlag = e.syncFlag;
    s.pt = static_cast<uint8_t>(e.rawPt);
    out.num = 1;
    return 0;
}

int FillSrtp(const RtpParametersImpl &p, MediaProcessSrtpParam &out)
{
    out.encAlg = p.srtpEncAlg;
    out.authAlg = p.srtpAuthAlg;
    out.mkiMethod = p.srtpMkiMethod;
    out.keyDeriveRate = p.srtpKeyDeriveRate;
    out.isRtpEnc = p.isRtpEnc;
    out.isRtpAuth = p.isRtpAuth;
    out.isRtcpEnc = p.isRtcpEnc;
    out.isRtcpAuth = p.isRtcpAuth;
    out.securityLevel = p.srtpOption;
    out.mkiNum = static_cast<uint32_t>(p.srtpKeys.size());
    // Must come before the loop, which writes one masterKey entry for each key in the list.
    if (p.srtpKeys.size() > MEDIAPROCESS_SRTP_KEYS_ROOM) {
        RTP_LOG(ERROR, "SetSrtpCryptoInfo", kUnit, "Too many keys:%d!", static_cast<int>(p.srtpKeys.size()));
        return -1;
    }
    for (size_t i = 0; i < p.srtpKeys.size(); ++i) {
        const RtpSrtpKey &key = p.srtpKeys[i];
        SrtpMasterKey &entry = out.masterKey[i];
        // Key and salt sizes belong to the whole set, so each master key gets the same ones. The
        // narrowing to 8 bits loses nothing for accepted sizes, since CopyKey refuses anything
        // above 128 right after.
        entry.keyLen = static_cast<uint8_t>(p.rtpKeySize);
        entry.saltLen = static_cast<uint8_t>(p.rtpSaltSize);
        if (!CopyKey(entry.key, key.masterKey, p.rtpKeySize) || !CopyKey(entry.salt, key.masterSalt, p.rtpSaltSize)) {
            RTP_LOG(ERROR, "SetSrtpCryptoInfo", kUnit, "memcpy_s is error!");
            return -1;
        }
        entry.mkiLen = static_cast<uint8_t>(key.mkiSize);
        if (key.mkiSize > MEDIAPROCESS_KEY_LEN) {
            RTP_LOG(ERROR, "SetSrtpCryptoInfo", kUnit, "memcpy_s failed");
        } else if (key.mkiSize > 0) {
            std::memcpy(entry.mki, key.mki, key.mkiSize);
        }
        entry.keyLife = key.keyLife;
    }
    out.rtpKeyLen = p.rtpKeySize;
    out.rtpAuthKeyLen = p.rtpAuthKeySize;
    out.rtpSaltLen = p.rtpSaltSize;
    out.rtcpKeyLen = p.rtcpKeySize;
    out.rtcpAuthKeyLen = p.rtcpAuthKeySize;
    out.rtcpSaltLen = p.rtcpSaltSize;
    return 0;
}

// The given set's copy of every air key taken is overwritten, also when it did not fit.
int FillAir(RtpParametersImpl &p, MediaProcessAirParam &out)
{
    out.ivlen = p.airBlock.ivLen;
    out.keyNum = static_cast<uint32_t>(p.airKeys.size());
    // The whole field is copied whatever ivLen says; the length tells the receiver how much of it
    // counts. The aad block below is handled the same way.
    std::memcpy(out.iv, p.airBlock.iv, sizeof(out.iv));
    const size_t taken = std::min<size_t>(p.airKeys.size(), 2);
    for (size_t i = 0; i < taken; ++i) {
        RtpAirKey &key = p.airKeys[i];
        MediaProcessAirKey &entry = out.key[i];
        entry.Algorith = key.cipherAlgorithm;
        const bool fits = CopyKey(entry.key, key.key, key.keyLen);
        // Placed before the check so that both outcomes clear the source. This is why the set is
        // not const here, and why the keys must be supplied again before the same set can fill
        // another record.
        RtpWipeBytes(key.key, sizeof(key.key));
        if (!fits) {
            RTP_LOG(ERROR, "SetAirCryptoInfo", kUnit, "memcpy_s failed");
            return -1;
        }
        entry.keylen = key.keyLen;
        entry.pt = static_cast<uint8_t>(key.payload);
    }
    out.addLen = p.airBlock.aadLen;
    std::memcpy(out.aad, p.airBlock.aad, sizeof(out.aad));
    return 0;
}

} // namespace

void RtpCopyText(const std::string &text, char *out, size_t max)
{
    // Writes no terminator: out must be cleared beforehand and be longer than max. With max 51, a
    // text of 60 characters is cut to 51 and ends at the zero byte that follows.
    std::memcpy(out, text.data(), std::min(text.size(), max));
}

void RtpFillStreamParam(const RtpParametersImpl &p, MediaProcessChannelParam &out)
{
    // Later steps write only some fields, such as the incoming RTCP ids or the member address, and
    // rely on the rest being zero.
    std::memset(&out, 0, sizeof(out));
    out.payload = static_cast<uint8_t>(p.payload);
    out.DtmfPayload = static_cast<uint8_t>(p.DtmfPayload);
    out.ulSsrc = p.ssrc;
    out.bFixed = p.fixed ? 1 : 0;
    out.bitrate = p.maxChannelBandwidth;
    out.sessionBandwidth = p.maxSessionBandwidth;
    out.LineBitrate = p.maxLineBandwidth;
    out.jitterbufferMs = p.jitter;
    out.sample = p.sample;
    out.retransTime = p.retransTime;
    // Despite its name this field carries tmmbTime, so it must not be treated as free space.
    out.reserved36 = p.tmmbTime;
    out.autoRemote = p.isAutoRemoteAddress ? 1 : 0;
    out.snpInterval = p.snpInterval;
    out.snpSwitch = p.snpSwitch ? 1 : 0;
    out.extendId = p.extendRtpHeaderId;
    out.arq = p.arq ? 1 : 0;
    out.nack = p.nack ? 1 : 0;
    // Without a video protocol the anti-loss type is suppressed: type 2 with videoProtocol 0 is
    // sent as 0.
    out.antiLoss = p.videoProtocol != 0 ? static_cast<uint32_t>(p.antiLossType) : 0u;
    out.vidProt = static_cast<uint32_t>(p.videoProtocol);
    out.transportKind = static_cast<uint32_t>(p.transportProtocol);
    FillAddress(p.localRtp, p.localRtcp, out.local);
    RtpCopyText(p.deviceName, out.local.dev, kTextMax);
    out.local.portRangeMin = p.localPortMin;
    out.local.portRangeMax = p.localPortMax;
    out.localBindOption = static_cast<uint32_t>(p.castType);
    FillAddress(p.remoteRtp, p.remoteRtcp, out.remote);
    // Only the first member goes into the record, however long the list is; an empty list leaves
    // the count at 0.
    if (!p.multiMember.empty()) {
        const RtpMemberAddress &first = p.multiMember.front();
        FillAddress(first.remoteRtp, first.remoteRtcp, out.multiAddr[0]);
        out.multiAddrNum = 1;
    }
    FillMultiplex(p, out);
    // The record uses other names for some settings: redirectMode becomes modifyMode, recvMode
    // becomes rtcpAddrOption and netAdaptCompatible becomes rtcpByTxAddr.
    out.modifyMode = static_cast<uint32_t>(p.redirectMode);
    out.svcMaxSsrc = p.svcMaxSsrc;
    out.svcMinSsrc = p.svcMinSsrc;
    out.rtcpAddrOption = static_cast<uint32_t>(p.recvMode);
    out.rtcpByTxAddr = p.netAdaptCompatible ? 1 : 0;
}

int RtpFillEncryptParam(RtpParametersImpl &params, int32_t cryptoType, MediaProcessEncryptParam &out)
{
    std::memset(&out, 0, sizeof(out));
    int ret = 0;
    // The argument decides, not the cryptoType stored in params, so the caller has to pass the
    // type whose keys the set really holds.
    switch (cryptoType) {
    case CRYPTO_SEC:
        out.type = MEDIAPROCESS_CRYPTO_SEC;
        ret = FillSec(params, out.sec);
        break;
    case CRYPTO_SRTP:
        out.type = MEDIAPROCESS_CRYPTO_SRTP;
        ret = FillSrtp(params, out.srtp);
        break;
    case CRYPTO_AIR:
        out.type = MEDIAPROCESS_CRYPTO_AIR;
        ret = FillAir(params, out.air);
        break;
    // Other values give type 0 and success, which means a record without protection.
    default:
        out.type = 0;
        break;
    }
    // A filler can fail after copying some keys, so the record is wiped before it is handed back.
    // On success the keys remain in it, and clearing them is left to the caller.
    if (ret != 0) {
        RtpWipeBytes(&out, sizeof(out));
    }
    return ret;
}

void RtpFillKeepAlive(const RtpParametersImpl &p, MediaProcessKeepAliveParam &out)
{
    std::memset(&out, 0, sizeof(out));
    out.Interval = p.keepAliveInterval;
    out.pt = p.keepAlivePt;
    out.port = p.keepAlivePort;
    // Cut at 51 bytes, a limit of its own and not the one used for the stream addresses.
    RtpCopyText(p.keepAliveAddr, out.addr, kKeepAliveAddrMax);
    out.multi = p.keepAliveMultiplexingId;
}

void RtpFillUserParam(uint32_t userId, uint32_t maxLineBandwidth, uint8_t detect, uint8_t autoBandwidth,
                      uint8_t adaptForTp, MediaProcessUserParam &out)
{
    std::memset(&out, 0, sizeof(out));
    // The names of the record's first two fields do not tell their contents: kind takes the user
    // id and unused takes the line bandwidth.
    out.kind = userId;
    out.unused = maxLineBandwidth;
    out.bwDetect = detect;
    out.Autobandwidth = autoBandwidth;
    out.adaptForTp = adaptForTp;
}

uint32_t RtpSampleRateOfIndex(uint32_t sampleIndex)
{
    static const uint32_t kRates[] = {8000, 16000, 22050, 32000, 44100, 48000};
    // Index 1 gives 16000 and 5 gives 48000; 6 and above give 0 instead of reading past the table.
    return sampleIndex < sizeof(kRates) / sizeof(kRates[0]) ? kRates[sampleIndex] : 0u;
}

void RtpFillExternalJitter(const uint8_t (&delays)[16], uint32_t sampleIndex, MediaProcessExternalJitter &out)
{
    std::memset(&out, 0, sizeof(out));
    uint8_t ordered[16];
    // The two halves of the input are swapped: bytes 8 to 15 come first and 0 to 7 follow.
    // AudTotalDelay thus comes from bytes 8 to 11, vidDelay from 12 to 15, vidJitter from 0 to 3
    // and AudCurJitter from 4 to 7. The words are taken in the host's byte order, and memcpy
    // avoids any alignment demand on the input.
    std::memcpy(ordered, delays + 8, 8);
    std::memcpy(ordered + 8, delays, 8);
    std::memcpy(&out.AudTotalDelay, ordered, 4);
    std::memcpy(&out.vidDelay, ordered + 4, 4);
    std::memcpy(&out.vidJitter, ordered + 8, 4);
    std::memcpy(&out.AudCurJitter, ordered + 12, 4);
    // This field carries the sample rate in hertz, not a jitter value.
    out.vidJitter2 = RtpSampleRateOfIndex(sampleIndex);
}

void RtpReadStatistics(const RtpMpStatistics &s, RtpRealTimeStatis &out)
{
    // The media process counts bytes and the channel reports bits: 125000 becomes 1000000.
    out.bitRate = s.byteRate * 8u;
    out.lostPer = s.lostPer;
    out.lostPackets = s.lostPackets;
    out.jitter = s.jitter;
    out.delay = s.delay;
    out.netLostPer = s.netLostPer;
    out.totalPackets = s.totalPackets;
    out.totalControlRecvPackets = s.totalControlRecvPackets;
}

void RtpReadChrStatistics(const RtpMpChrStatistics &c, bool arq, bool nack, RtpChrStatistics &out)
{
    out.isArq = arq ? 1 : 0;
    out.isNack = nack ? 1 : 0;
    out.rtt = c.rtt;
    out.maxRtt = c.maxRtt;
    out.maxPacketRate = c.maxPacketRate;
    out.minPacketRate = c.minPacketRate;
    out.maxBandwidth = c.maxBandwidth;
    out.minBandwidth = c.minBandwidth;
    out.bandwidth = c.bandwidth;
    const uint64_t bytes = c.bytesTotal;
    // Guards the divisions. With no bytes counted both rates keep the values out had on entry, so
    // the caller should pass a cleared record.
    if (bytes != 0) {
        // Widened to 64 bits before the multiplication, and multiplied before dividing so that
        // small shares do not vanish. With 2000 bytes in total, 130 retransmitted bytes give 6,
        // the fraction being dropped; transRate with retransmitBytes 300 is 1700 * 100 / 2000 =
        // 85.
        out.retransRate = static_cast<uint32_t>(static_cast<uint64_t>(c.retransBytesTotal) * 100u / bytes);
        out.transRate = static_cast<uint32_t>((bytes - c.retransmitBytes) * 100u / bytes);
    }
    out.bytesTotal = bytes;
    out.retransBytesTotal = c.retransBytesTotal;
    out.packetsTotal = c.packetsTotal;
    out.jetterBufferDepth = c.jetterBufferDepth;
    out.jetterBufferBytes = c.jetterBufferBytes;
    out.jetterBufferDiscardBytes = c.jetterBufferDiscardBytes;
    out.retransmitBytes = c.retransmitBytes;
    out.lostRate = c.lostRate;
    out.maxLostRate = c.maxLostRate;
    out.realLostPackets = c.realLostPackets;
    out.netLostPackets = c.netLostPackets;
    out.jetter = c.jetter;
    out.maxJitter = c.maxJitter;
    out.cryptoError = c.cryptoError;
    out.ssrcError = c.ssrcError;
    out.secErrorFor1s = c.secErrorFor1s;
    out.allocError = c.allocError;
    out.errorPacketsTotal = c.errorPacketsTotal;
}

// The address block's last word carries the option word to the media process's transport.
void RtpToMpLocalAddress(const RtpLocalAddress &in, MediaProcessAddr &out)
{
    std::memset(&out, 0, sizeof(out));
    out.rtpPort = in.port;
    std::memcpy(out.rtpAddr, in.address, sizeof(in.address));
    std::memcpy(out.dev, in.deviceName, sizeof(in.deviceName));
    // The low half of the option goes into portRangeMin and the high half into portRangeMax:
    // 0x00020001 becomes 1 and 2. RtpFromMpLocalAddress joins them in the same order, so both must
    // change together.
    out.portRangeMin = static_cast<uint16_t>(in.option & 0xFFFFu);
    out.portRangeMax = static_cast<uint16_t>(in.option >> 16);
}

void RtpFromMpLocalAddress(const MediaProcessAddr &in, RtpLocalAddress &out)
{
    out.port = in.rtpPort;
    // The upper half is widened before the shift, because a 16-bit value would first be promoted
    // to a signed int.
    out.option = static_cast<uint32_t>(in.portRangeMin) | (static_cast<uint32_t>(in.portRangeMax) << 16);
    // The search for the terminator is bounded by the field, so an address that fills it
    // completely does not lead the scan beyond it.
    const size_t len = strnlen(in.rtpAddr, sizeof(in.rtpAddr));
    // The text has to fit together with its terminator, hence len + 1 below. If it does not,
    // out.address keeps its earlier contents, while port, option and device name are replaced all
    // the same.
    if (len < sizeof(out.address)) {
        std::memcpy(out.address, in.rtpAddr, len + 1);
    }
    std::memcpy(out.deviceName, in.dev, sizeof(out.deviceName));
}
