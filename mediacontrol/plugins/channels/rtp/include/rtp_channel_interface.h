// The RTP channel plug-in's parameter set and the interfaces through which the media-control
// server and the streams reach the RTP channel media and a stream's RTP channel control. The
// field list and flag numbering of the parameter set, and the order of the operations, are an
// interface shared with the server, not a private layout.
#ifndef RTP_CHANNEL_INTERFACE_H
#define RTP_CHANNEL_INTERFACE_H

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "media_parameters.h"

struct RtpChrStatistics;

constexpr uint32_t kMediaChannelRtp = 0x3000000;

// Protection choices of a channel.
enum RtpCryptoType : int32_t { CRYPTO_NONE = 0, CRYPTO_SEC = 1, CRYPTO_SRTP = 2, CRYPTO_AIR = 3 };

struct RtpAddress {
    std::string addr;
    uint16_t port = 0;
};

struct RtpMemberAddress {
    RtpAddress remoteRtp;
    RtpAddress remoteRtcp;
};

// One key set of the SEC protection.
struct RtpSecElement {
    uint8_t isEnc;
    uint32_t encAlg;
    uint8_t encryptKey[128];
    uint32_t encKeySize;
    uint8_t isAuth;
    uint32_t authAlg;
    uint8_t authKey[128];
    uint32_t authKeySize;
    uint8_t saltKey[128];
    uint32_t saltKeySize;
    uint8_t syncFlag;
    uint32_t rawPt;
};

// One key of the SRTP protection.
struct RtpSrtpKey {
    uint8_t masterKey[128];
    uint8_t masterSalt[128];
    uint8_t mki[128];
    uint32_t mkiSize;
    uint32_t keyLife;
};

// One key of the air (AES-GCM) protection.
struct RtpAirKey {
    uint32_t cipherAlgorithm;
    uint8_t key[128];
    uint32_t payload;
    uint32_t keyLen;
};

struct RtpAirBlock {
    uint8_t iv[128];
    uint32_t ivLen;
    uint8_t aad[128];
    uint32_t aadLen;
};

struct RtpRealTimeStatis {
    uint32_t bitRate;
    uint32_t lostPer;
    uint32_t lostPackets;
    uint32_t jitter;
    uint32_t delay;
    uint32_t netLostPer;
    uint32_t totalPackets;
    uint32_t totalControlRecvPackets;
};

// The parameter set of one RTP channel. The RTP channel plug-in implements its JSON reading
// and writing and its copy.
class RtpParametersImpl : public Parameters {
public:
    // The flag bit of each key group. Bit 13 belongs to no field and stays clear.
    enum Bit : int {
        kUserContextId = 0,
        kIKarstType = 1,
        kType = 2,
        kDirection = 3,
        kMaxLineBandwidth = 4,
        kMaxSessionBandwidth = 5,
        kMaxChannelBandwidth = 6,
        kPayload = 7,
        kDtmfPayload = 8,
        kSsrc = 9, // ssrc and fixed
        kJitter = 10,
        kSample = 11,
        kUdpPacketDelay = 12,
        kExtendRtpHeaderId = 14,
        kArq = 15,
        kNack = 16,
        kAntiLossType = 17,
        kVideoProtocol = 18,
        kTransportProtocol = 19,
        kRemote = 20,
        kLocal = 21, // both local addresses and the port range
        kMultiplex = 22, // multiplexLen and both multiplex ids
        kMultiMember = 23, // castType and multiMember
        kSvcSsrc = 24,
        kCryptoType = 25,
        kRealTimeStatis = 26,
        kKeepAlive = 27, // the five H460keepAlive fields
        kSnpSwitch = 28,
        kSnpInterval = 29,
        kRedirectMode = 30,
        kRecvMode = 31,
        kDeviceName = 32,
        kAutoRemoteAddress = 33,
        kRetransTime = 34,
        kTmmbTime = 35,
        kNetAdaptCompatible = 36,
    };
    static constexpr int kBitCount = 37;

    RtpParametersImpl() : Parameters(kBitCount) {}
    ~RtpParametersImpl() override;
    void CopyTo(Parameters &other) const override;
    std::string ToString() override;
    int ToJson(MediaJson &out) override;
    int FromString(const std::string &text) override;

    uint32_t userContextId = 0xFFFFFFFFu;
    int32_t iKarstType = 2;
    int32_t type = 0;
    int32_t direction = 0;
    uint32_t maxLineBandwidth = 0;
    uint32_t maxSessionBandwidth = 0;
    uint32_t maxChannelBandwidth = 0;
    uint32_t payload = 0;
    uint32_t DtmfPayload = 0;
    uint32_t ssrc = 0;
    bool fixed = false;
    uint32_t snpInterval = 0;
    bool snpSwitch = false;
    uint32_t jitter = 60;
    uint32_t sample = 90000;
    int32_t udpPacketDelay = 0;
    uint32_t extendRtpHeaderId = 0;
    bool arq = false;
    bool nack = false;
    uint8_t userParams[3] = {0, 0, 0};
    int32_t antiLossType = 0;
    int32_t videoProtocol = 0;
    int32_t transportProtocol = 0;
    RtpAddress remoteRtp;
    RtpAddress remoteRtcp;
    RtpAddress localRtp;
    RtpAddress localRtcp;
    uint16_t localPortMin = 0;
    uint16_t localPortMax = 0;
    std::string deviceName;
    uint16_t multiplexLen = 0;
    uint64_t rtpMultiplexId = 0;
    uint64_t rtcpMultiplexId = 0;
    uint32_t svcMaxSsrc = 0;
    uint32_t svcMinSsrc = 0;
    int32_t redirectMode = 1;
    int32_t recvMode = 0;
    uint32_t retransTime = 0;
    uint32_t tmmbTime = 0;
    int32_t cryptoType = 0;
    // Protection material: written by the server's crypto request, read by the channel.
    std::vector<RtpSecElement> secList;
    uint32_t srtpEncAlg = 0;
    uint32_t srtpAuthAlg = 0;
    uint32_t srtpMkiMethod = 0;
    uint32_t srtpKeyDeriveRate = 0;
    uint8_t isRtpEnc = 0;
    uint8_t isRtpAuth = 0;
    uint8_t isRtcpEnc = 0;
    uint8_t isRtcpAuth = 0;
    std::vector<RtpSrtpKey> srtpKeys;
    uint32_t rtpKeySize = 0;
    uint32_t rtpAuthKeySize = 0;
    uint32_t rtpSaltSize = 0;
    uint32_t rtcpKeySize = 0;
    uint32_t rtcpAuthKeySize = 0;
    uint32_t rtcpSaltSize = 0;
    uint32_t srtpOption = 0;
    uint32_t cryptoReserved = 0;
    std::string cryptoReservedText;
    std::vector<RtpAirKey> airKeys;
    RtpAirBlock airBlock{};
    RtpRealTimeStatis realTimeStatis{};
    uint32_t keepAliveInterval = 0;
    uint32_t keepAlivePt = 0;
    uint32_t keepAliveMultiplexingId = 0;
    std::string keepAliveAddr;
    uint16_t keepAlivePort = 0;
    int32_t castType = 0;
    std::list<RtpMemberAddress> multiMember;
    bool isAutoRemoteAddress = false;
    bool netAdaptCompatible = false;
};

// The interface of a stream's RTP channel control (its Interfaces()).
class RtpInterface {
public:
    virtual ~RtpInterface() = default;
    virtual void SetDirection(int direction) = 0;
    virtual void SetChannelType(int type) = 0;
    virtual int RequestIframe() = 0;
    virtual int RequestFlowControl(uint32_t bitRate) = 0;
    // Applies a parameter set to the channel; 0 on success.
    virtual int UpdateParam(Parameters &params) = 0;
    // Copies the channel's configured parameters; 0.
    virtual int GetRtpParam(Parameters &out) = 0;
    // Fills the real-time statistics of the set from the media-process engine; 0.
    virtual int UpdateRealFromRtpChannel(RtpParametersImpl &out) = 0;
    // A new, empty parameter set owned by the caller.
    virtual std::unique_ptr<RtpParametersImpl> CreateRtpParam() = 0;
    virtual int UpdateCryptoInfoToRtpChannel(RtpParametersImpl &params) = 0;
    virtual uint32_t GetBufferPoolQueue() = 0;
    virtual void SetUserParam(uint32_t userId, uint8_t detect, uint8_t autoBandwidth, uint8_t adaptForTp) = 0;
    virtual int UpdateVideoPro(uint8_t payloadType) = 0;
    virtual int GetChrStatistics(RtpChrStatistics &out) = 0;
    // The received payload type when one was received, else the configured one.
    virtual uint8_t GetPayloadType() = 0;
};

// A local transport address as the channel media reserves and frees it (112 bytes).
struct RtpLocalAddress {
    char address[40];
    char deviceName[64];
    uint16_t port;
    uint8_t pad[2];
    uint32_t option;
};
static_assert(sizeof(RtpLocalAddress) == 112, "local address record");

// The log thresholds of one line.
struct RtpLogThreshold {
    uint32_t loss;
    uint32_t jitter;
    uint32_t delay;
};

// The interface of the RTP channel media itself (its Interfaces()).
class RtpManagerInterface {
public:
    virtual ~RtpManagerInterface() = default;
    virtual int InitializeMediaProcess() = 0;
    virtual int RequestMultiFlowControl(std::unordered_map<uint32_t, uint32_t> &bitRates) = 0;
    virtual int SetLogPrintTh(uint32_t lineId, const RtpLogThreshold &threshold) = 0;
    virtual void UpdateRtpStatisticInfo(std::unordered_map<uint32_t, RtpParametersImpl *> &streams) = 0;
    virtual int DispatchMsg(const char *data, uint32_t length) = 0;
    virtual int RequestLocalAddress(RtpLocalAddress &in, RtpLocalAddress &out) = 0;
    virtual int FreeLocalAddress(RtpLocalAddress &address) = 0;
};

#endif
