// The status text of an RTP channel, line by line, and the trace of its quality figures. A line
// that does not fit its buffer replaces the whole text by its failure text, but for the
// statistics and flow-control lines, which are only left out.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "rtp_channel.h"
#include "rtp_log.h"
#include "vyra_mediaprocess_client.h"

namespace {

// Builds a readable report of one channel from its identifiers, its parameter set and figures
// fetched from the media process at the moment of the call. Print drives the work: it formats the
// parameter rows, then appends the protection, statistics and flow-control sections, which have
// methods of their own. Formatted rows go through Line, whose false result makes the caller choose
// a fallback. A failure in the protection section travels back as text and is recognised by its
// opening words. The quality trace stands apart and writes to the log, not to the report.
const char *const kUnit = "RtpChannel";
constexpr size_t kLineLen = 256;
constexpr size_t kSrtpLen = 512;

// Formats one line into a buffer of cap bytes; false when it does not fit.
__attribute__((format(printf, 3, 4))) bool Line(std::string &out, size_t cap, const char *format, ...)
{
    // Sized for the largest cap in use. A cap above kSrtpLen would let vsnprintf write past the
    // buffer, so a longer row needs this constant raised first.
    char buffer[kSrtpLen];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer, cap, format, args);
    va_end(args);
    // vsnprintf returns the length the full text needs without its terminator, so a cap of 256
    // accepts 255 characters and refuses 256. A negative result is a formatting error, and an
    // empty result counts as failure too. Nothing is appended in these cases, so out keeps what it
    // held.
    if (n <= 0 || static_cast<size_t>(n) >= cap) {
        return false;
    }
    out.append(buffer, static_cast<size_t>(n));
    return true;
}

} // namespace

std::string RtpChannel::Print()
{
    const RtpParametersImpl &p = params_;
    std::string text;
    // The # flag puts 0x before a non-zero value, while zero prints as a bare 0; the minus sign
    // pads on the right to keep the columns aligned.
    if (!Line(text, kLineLen, "%s: %#-13x %s: %#-13x %s: %#-13x %s: %#-13x\r\n%s: %d[SEND: 1, RECV: 2, SENDRECV: 3]\r\n",
              "ChannelId", controlId_, "StrmUser", strmUser_, "StrmNo", strmNo_, "CodecQueue", codecQueue_, "Direction",
              static_cast<int>(p.direction))) {
        return "get RtpChannel ChannelId failed!";
    }
    if (!Line(text, kLineLen, "ChannelType: %d   [AUDIO_CHAN: 0, VIDEO_CHAN: 1, AUX_CHAN: 2]\r\n", static_cast<int>(p.type))) {
        return "get RtpChannel ChannelType failed!";
    }
    text += "------------- Parameters --------------------\r\n";
    if (!Line(text, kLineLen, "%s: %-10u %s: %-10u %s: %-10u %s: %-10u %s: %-10u %s: %-10u\r\n", "UserId", p.userContextId,
              "Payload", p.payload, "LineBandwidth", p.maxLineBandwidth, "SessionBandwidth", p.maxSessionBandwidth,
              "ChannelBandwidth", p.maxChannelBandwidth, "Sample", p.sample)) {
        return "get RtpChannel UserId failed!";
    }
    if (!Line(text, kLineLen, "%-10s: %#-10x %-10s: %#-10x %-10s: %#-10x %-10s: %-10u\r\n", "Ssrc", p.ssrc, "MinSsrc",
              p.svcMinSsrc, "MaxSsrc", p.svcMaxSsrc, "Jitter", p.jitter)) {
        return "get RtpChannel Ssrc failed!";
    }
    if (!Line(text, kLineLen, "%-10s: %-10u %-10s: %-10u %-10s: %-10llu %-10s: %-10llu\r\n", "extHeadId",
              p.extendRtpHeaderId, "RtpMulLen", static_cast<unsigned>(p.multiplexLen), "RtpMultiId",
              static_cast<unsigned long long>(p.rtpMultiplexId), "RtcpMulId",
              static_cast<unsigned long long>(p.rtcpMultiplexId))) {
        return "get RtpChannel ExtendRtpHeaderId failed!";
    }
    // The %-10s widths pad short strings but do not cut long ones, so the length of the keep-alive
    // address decides whether this row fits its 255 characters. The same holds for the addresses
    // and the device name in the row for local and remote.
    if (!Line(text, kLineLen, "%-10s: %-10s %-10s: %-10u %-10s: %-10u %-10s: %-10u %-10s: %-10u\r\n", "keepAlive",
              p.keepAliveAddr.c_str(), "port", static_cast<unsigned>(p.keepAlivePort), "interval", p.keepAliveInterval,
              "multiId", p.keepAliveMultiplexingId, "pt", p.keepAlivePt)) {
        return "get RtpChannel keepAlive failed!";
    }
    if (!Line(text, kLineLen, "%-10s: %#-10x %-10s: %#-10x %-10s: %#-10x %-10s: %-10d\r\n", "arq", p.arq ? 1u : 0u, "Nack",
              p.nack ? 1u : 0u, "AntiLoss", static_cast<unsigned>(p.antiLossType), "vidPort",
              static_cast<int>(p.videoProtocol))) {
        return "get RtpChannel recovery failed!";
    }
    if (!Line(text, kLineLen, "%-10s: %-10s %-10s: %-10u %-10s: %-10s\r\n%-10s: %-10s %-10s: %-10u\r\n", "local",
              p.localRtp.addr.c_str(), "port", static_cast<unsigned>(p.localRtp.port), "device", p.deviceName.c_str(),
              "remote", p.remoteRtp.addr.c_str(), "port", static_cast<unsigned>(p.remoteRtp.port))) {
        return "get RtpChannel address failed!";
    }
    // Joined as strings rather than through Line, so this row has no length limit and no failure
    // text.
    text += "Crypto: " + std::to_string(p.cryptoType) + "   [CRYPTO_SEC: 1, CRYPTO_SRTP: 2, CRYPTO_AIR: 3]\r\n";
    std::string protection = PrintProtection();
    // PrintProtection has no separate error result: its failure texts begin with "get RtpChannel",
    // and its normal sections do not. rfind with position 0 matches at the very start only. A new
    // failure text there must keep this prefix, or it would be taken for a normal section.
    if (protection.rfind("get RtpChannel", 0) == 0) {
        return protection;
    }
    text += protection;
    text += PrintStatistics();
    text += PrintFlowControlParams();
    return text;
}

std::string RtpChannel::PrintProtection()
{
    const RtpParametersImpl &p = params_;
    std::string text;
    // Formats one list entry into a string of its own, so an entry that does not fit becomes
    // "error keyvalue" while the entries around it stay. The pack holds the format string first
    // and its arguments after it.
    auto element = [&text](size_t cap, auto... values) {
        std::string line;
        if (!Line(line, cap, values...)) {
            line = "error keyvalue";
        }
        text += line;
    };
    // The sections show algorithms, switches and sizes, but not the bytes of keys, salts or the
    // IV. A type without a case, such as 0, reports "no encrypt".
    switch (p.cryptoType) {
    case CRYPTO_SEC:
        for (const RtpSecElement &e : p.secList) {
            // The two flags are reduced to 0 or 1, so a non-zero flag of another value still
            // prints as 1.
            element(kLineLen, "isEnc  [%-4d],   encAlg     [%-4d], encKeySize[%-4u], isAuth[%-4d]\r\n", e.isEnc != 0 ? 1 : 0,
                    static_cast<int>(e.encAlg), e.encKeySize, e.isAuth != 0 ? 1 : 0);
            element(kLineLen, "authAlg[%-4d],   authKeySize[%-4u], syncFlag  [%-4d], rawPt [%d]\r\n",
                    static_cast<int>(e.authAlg), e.authKeySize, static_cast<int>(e.syncFlag), static_cast<int>(e.rawPt));
        }
        return text;
    case CRYPTO_AIR:
        if (!Line(text, kLineLen, "air ivLen[%u],aadLen[%u]\r\n", p.airBlock.ivLen, p.airBlock.aadLen)) {
            return "get RtpChannel airCrypto fail";
        }
        for (const RtpAirKey &k : p.airKeys) {
            element(kLineLen, "cipherAlgorith[%d],payload[%u], keyLen[%u]\r\n", static_cast<int>(k.cipherAlgorithm),
                    k.payload, k.keyLen);
        }
        return text;
    case CRYPTO_SRTP:
        // All four rows are formatted in one call. Even with each number at its minimum width of 4
        // they take 290 characters, more than kLineLen allows, hence the larger cap.
        if (!Line(text, kSrtpLen,
                  "srtp encAlg[%-4d],authAlg        [%-4d], mkiMethod   [%-4d], keyDeriveRate[%-4d] \r\n"
                  "isRtpEnc   [%-4d],isRtpAuth      [%-4d], isRtcpEnc   [%-4d], isRtcpAuth   [%-4d] \r\n"
                  "rtpKeySize [%-4u],rtpAuthKeySize [%-4u], rtpSaltSize [%-4u] \r\n"
                  "rtcpKeySize[%-4u],rtcpAuthKeySize[%-4u], rtcpSaltSize[%-4u] \r\n",
                  static_cast<int>(p.srtpEncAlg), static_cast<int>(p.srtpAuthAlg), static_cast<int>(p.srtpMkiMethod),
                  static_cast<int>(p.srtpKeyDeriveRate), p.isRtpEnc, p.isRtpAuth, p.isRtcpEnc, p.isRtcpAuth, p.rtpKeySize,
                  p.rtpAuthKeySize, p.rtpSaltSize, p.rtcpKeySize, p.rtcpAuthKeySize, p.rtcpSaltSize)) {
            return "get RtpChannel srtp fail";
        }
        for (const RtpSrtpKey &k : p.srtpKeys) {
            element(kLineLen, "mkiSize[%-4u],keyLife[%-4u] \r\n", k.mkiSize, k.keyLife);
        }
        return text;
    default:
        return "no encrypt\r\n";
    }
}

std::string RtpChannel::PrintStatistics()
{
    std::string text = "------------- Statistics --------------------\r\n";
    RtpMpStatistics stats;
    // The result of the query below is ignored, so the record is cleared first: if the query fills
    // nothing, the report shows zeros instead of stray stack contents.
    std::memset(&stats, 0, sizeof(stats));
    (void)VyraMediaProcessGetStatistics(strmNo_, &stats);
    RtpRealTimeStatis real{};
    RtpReadStatistics(stats, real);
    // The figures come from RtpReadStatistics, so bitRate is already in bits. A row that does not
    // fit is logged and the section keeps its heading, which lets Print go on with the
    // flow-control part.
    if (!Line(text, kLineLen, "%s: %u %s: %u %s: %u %s: %u %s: %u %s: %u %s: %u\r\n", "bitRate", real.bitRate, "lostPer",
              real.lostPer, "lostPackets", real.lostPackets, "jitter", real.jitter, "delay", real.delay, "netLostPer",
              real.netLostPer, "totalPackets", real.totalPackets)) {
        RTP_LOG(ERROR, "PrintStatistics", kUnit, "get RtpChannel Real-time params failed!");
    }
    return text;
}

std::string RtpChannel::PrintFlowControlParams()
{
    std::string text = "------------- Flow Control Params --------------------\r\n";
    // Both values are members of the channel itself, not of params_, so they do not come from the
    // parameter set that the rest of the report shows.
    if (!Line(text, kLineLen, "%s: %u %s: %u\r\n", "IframeCount", iframeCount_, "flowControlBandwidth",
              flowControlBandwidth_)) {
        RTP_LOG(ERROR, "PrintFlowControlParams", kUnit, "get RtpChannel flow control params failed!");
    }
    return text;
}

void RtpChannel::TraceChrStatistics(const RtpChrStatistics &c)
{
    // The figures are spread over three trace calls. The function name given is
    // "UpdateChrStatistics", so the lines appear in the log under that name and not under this
    // method's. Arguments are matched to the format by position alone, so a new figure must be
    // added at the same place in both.
    MediaLogger::TracePrint(MediaLogger::INFO, "UpdateChrStatistics", kUnit, __LINE__,
                            "rtp param: isArq:%u, isNack:%u, rtt:%u, maxRtt:%u, maxPacketRate:%u, minPacketRate:%u, "
                            "maxBandwidth:%u, minBandwidth:%u, bandwidth:%u, retransRate:%u, transRate:%u, bytesTotal:%llu",
                            c.isArq, c.isNack, c.rtt, c.maxRtt, c.maxPacketRate, c.minPacketRate, c.maxBandwidth,
                            c.minBandwidth, c.bandwidth, c.retransRate, c.transRate,
                            static_cast<unsigned long long>(c.bytesTotal));
    // The 64-bit counters are cast to unsigned long long because %llu requires exactly that type,
    // whatever type the platform uses for its 64-bit integers.
    MediaLogger::TracePrint(MediaLogger::INFO, "UpdateChrStatistics", kUnit, __LINE__,
                            "retransBytesTotal:%llu, packetsTotal:%llu, jetterBufferDepth:%llu, jetterBufferBytes:%llu, "
                            "jetterBufferDiscardBytes:%llu, retransmitBytes:%llu, lostRate:%u, maxLostRate:%u, "
                            "realLostPackets:%llu, netLostPackets:%llu",
                            static_cast<unsigned long long>(c.retransBytesTotal),
                            static_cast<unsigned long long>(c.packetsTotal),
                            static_cast<unsigned long long>(c.jetterBufferDepth),
                            static_cast<unsigned long long>(c.jetterBufferBytes),
                            static_cast<unsigned long long>(c.jetterBufferDiscardBytes),
                            static_cast<unsigned long long>(c.retransmitBytes), c.lostRate, c.maxLostRate,
                            static_cast<unsigned long long>(c.realLostPackets),
                            static_cast<unsigned long long>(c.netLostPackets));
    MediaLogger::TracePrint(MediaLogger::INFO, "UpdateChrStatistics", kUnit, __LINE__,
                            "jetter:%u, maxJitter:%u, cryptoError:%u, ssrcError:%u, secErrorFor1s:%u, allocError:%u, "
                            "errorPacketsTotal:%llu",
                            c.jetter, c.maxJitter, c.cryptoError, c.ssrcError, c.secErrorFor1s, c.allocError,
                            static_cast<unsigned long long>(c.errorPacketsTotal));
}
