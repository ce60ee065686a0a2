// The RTP channel parameter set: its JSON reading (one reader per key group, run in a fixed
// order and stopped by the first failure), its merge into a channel's own set, and the JSON
// form of its statistics.
#include "rtp_channel_interface.h"

#include <cstddef>

#include "media_json.h"
#include "rtp_log.h"
#include "rtp_wipe.h"

namespace {

// Each received value is stored together with a flag bit, and these bits connect reading and
// merging. FromString runs the readers over the parsed JSON, and CopyTo later walks the group
// table and copies the groups whose bit is raised, so values that were not sent leave the target
// as it was. A new key group therefore needs a reader, a bit and a group entry, and both table
// counts must be raised with it. Output is narrower than input: just the real-time statistics are
// written back as JSON.
const char *const kUnit = "RtpParametersImpl";

using P = RtpParametersImpl;

// Reads a present key as unsigned into field and raises bit.
void TakeUInt(P &p, const MediaJson &json, const char *key, uint32_t &field, int bit)
{
    // An absent key is not an error: field and flag stay as they are, so several texts can be read
    // into the same set one after another and add up.
    if (json.IsMember(key)) {
        field = json[key].AsUInt();
        p.Set(bit);
    }
}

void TakeInt(P &p, const MediaJson &json, const char *key, int32_t &field, int bit)
{
    // No range is checked here, so a negative value is stored as it comes.
    if (json.IsMember(key)) {
        field = json[key].AsInt();
        p.Set(bit);
    }
}

// "Signed, non-zero is on": the value is read as an integer, so JSON true reads as 0.
void TakeSwitch(P &p, const MediaJson &json, const char *key, bool &field, int bit)
{
    if (json.IsMember(key)) {
        field = json[key].AsInt() != 0;
        p.Set(bit);
    }
}

void TakeBool(P &p, const MediaJson &json, const char *key, bool &field, int bit)
{
    // Unlike TakeSwitch, this reads the value as a JSON boolean; the two helpers are not
    // interchangeable for the same key.
    if (json.IsMember(key)) {
        field = json[key].AsBool();
        p.Set(bit);
    }
}

// An enumerated value 0..max compared unsigned, so a negative value fails; a failure stores
// nothing. Returns -1 on failure.
int TakeEnum(P &p, const MediaJson &json, const char *key, int32_t &field, int bit, uint32_t max)
{
    // An absent key returns 0 like a valid one, so callers can pass the result on directly and an
    // optional key does not stop the reading.
    if (!json.IsMember(key)) {
        return 0;
    }
    const int value = json[key].AsInt();
    // With max 2, a value of -1 becomes 4294967295 and is refused by the same comparison that
    // refuses 3, while 0, 1 and 2 pass.
    if (static_cast<uint32_t>(value) > max) {
        return -1;
    }
    field = value;
    p.Set(bit);
    return 0;
}

// At most 1, compared signed: a negative value is stored.
int TakeAtMostOne(P &p, const MediaJson &json, const char *key, int32_t &field, int bit)
{
    if (!json.IsMember(key)) {
        return 0;
    }
    const int value = json[key].AsInt();
    // Here -1 passes and 2 fails, in contrast to TakeEnum, where both would fail with a max of 1.
    if (value > 1) {
        return -1;
    }
    field = value;
    p.Set(bit);
    return 0;
}

void ReadAddress(const MediaJson &json, RtpAddress &out)
{
    out.addr = json["addressStr"].AsString();
    // The port is narrowed to the 16 bits of the field.
    out.port = static_cast<uint16_t>(json["port"].AsUInt());
}

void TakeAddress(P &p, const MediaJson &json, const char *key, RtpAddress &out, int bit)
{
    // The address and its port are replaced together, and the flag rises whatever the object
    // contains.
    if (json.IsMember(key)) {
        ReadAddress(json[key], out);
        p.Set(bit);
    }
}

int ReadUserContextId(P &p, const MediaJson &j)
{
    TakeUInt(p, j, "userContextId", p.userContextId, P::kUserContextId);
    return 0;
}

int ReadIKarstType(P &p, const MediaJson &j)
{
    // Accepts 0 to 2. The other enumerated readers refuse a value silently; this one leaves a log
    // line before it stops the reading.
    if (TakeEnum(p, j, "iKarstType", p.iKarstType, P::kIKarstType, 2) != 0) {
        MediaLogger::LogPrint(MediaLogger::INFO, "SetIFrameType", kUnit, __LINE__, "Set iKarstType failed, enum error");
        return -1;
    }
    return 0;
}

int ReadDirection(P &p, const MediaJson &j)
{
    // Accepts 0 to 4. The value 2 matters later: FillMultiplex gives a receiving channel its own
    // treatment for one multiplex length.
    return TakeEnum(p, j, "direction", p.direction, P::kDirection, 4);
}

int ReadType(P &p, const MediaJson &j)
{
    return TakeEnum(p, j, "type", p.type, P::kType, 3);
}

int ReadLineBandwidth(P &p, const MediaJson &j)
{
    TakeUInt(p, j, "maxLineBandwidth", p.maxLineBandwidth, P::kMaxLineBandwidth);
    return 0;
}

int ReadSessionBandwidth(P &p, const MediaJson &j)
{
    TakeUInt(p, j, "maxSessionBandwidth", p.maxSessionBandwidth, P::kMaxSessionBandwidth);
    return 0;
}

int ReadChannelBandwidth(P &p, const MediaJson &j)
{
    TakeUInt(p, j, "maxChannelBandwidth", p.maxChannelBandwidth, P::kMaxChannelBandwidth);
    return 0;
}

int ReadPayload(P &p, const MediaJson &j)
{
    if (j.IsMember("payload")) {
        // Just the low 8 bits are kept, so 352 is stored as 96. The stream record holds the
        // payload in 8 bits as well.
        p.payload = j["payload"].AsUInt() & 0xFFu;
        p.Set(P::kPayload);
    }
    return 0;
}

int ReadDtmfPayload(P &p, const MediaJson &j)
{
    // Stored in full here, in contrast to "payload"; the narrowing to 8 bits happens when
    // RtpFillStreamParam fills the record.
    TakeUInt(p, j, "DtmfPayload", p.DtmfPayload, P::kDtmfPayload);
    return 0;
}

// "fixed" has no flag of its own: without "ssrc" it is stored but a merge does not carry it.
int ReadSsrc(P &p, const MediaJson &j)
{
    TakeUInt(p, j, "ssrc", p.ssrc, P::kSsrc);
    if (j.IsMember("fixed")) {
        p.fixed = j["fixed"].AsBool();
    }
    return 0;
}

int ReadJitter(P &p, const MediaJson &j)
{
    TakeUInt(p, j, "jitter", p.jitter, P::kJitter);
    return 0;
}

int ReadSample(P &p, const MediaJson &j)
{
    TakeUInt(p, j, "sample", p.sample, P::kSample);
    return 0;
}

int ReadUdpPacketDelay(P &p, const MediaJson &j)
{
    TakeInt(p, j, "udpPacketDelay", p.udpPacketDelay, P::kUdpPacketDelay);
    return 0;
}

int ReadExtendHeaderId(P &p, const MediaJson &j)
{
    TakeUInt(p, j, "extendRtpHeaderId", p.extendRtpHeaderId, P::kExtendRtpHeaderId);
    return 0;
}

int ReadArq(P &p, const MediaJson &j)
{
    TakeSwitch(p, j, "arq", p.arq, P::kArq);
    return 0;
}

int ReadNack(P &p, const MediaJson &j)
{
    TakeSwitch(p, j, "nack", p.nack, P::kNack);
    return 0;
}

int ReadAntiLoss(P &p, const MediaJson &j)
{
    // Stored without a range check. RtpFillStreamParam passes it on only when videoProtocol is not
    // 0, so setting this key alone has no effect on the stream record.
    TakeInt(p, j, "antiLossType", p.antiLossType, P::kAntiLossType);
    return 0;
}

int ReadVideoProtocol(P &p, const MediaJson &j)
{
    return TakeEnum(p, j, "videoProtocol", p.videoProtocol, P::kVideoProtocol, 3);
}

int ReadTransportProtocol(P &p, const MediaJson &j)
{
    return TakeEnum(p, j, "transportProtocol", p.transportProtocol, P::kTransportProtocol, 2);
}

int ReadRemote(P &p, const MediaJson &j)
{
    // Both addresses share one flag, so a merge copies the pair even when the JSON held just one
    // of them. The other address then arrives in the target with whatever this set holds, which is
    // why a sender that wants to keep it has to send both.
    TakeAddress(p, j, "remoteRtp", p.remoteRtp, P::kRemote);
    TakeAddress(p, j, "remoteRtcp", p.remoteRtcp, P::kRemote);
    return 0;
}

int ReadLocal(P &p, const MediaJson &j)
{
    TakeAddress(p, j, "localRtp", p.localRtp, P::kLocal);
    TakeAddress(p, j, "localRtcp", p.localRtcp, P::kLocal);
    // The port range shares its flag with the two local addresses, so receiving any one of the
    // three makes a merge carry all of them.
    if (j.IsMember("localPortRange")) {
        const MediaJson &range = j["localPortRange"];
        p.localPortMin = static_cast<uint16_t>(range["min"].AsUInt());
        p.localPortMax = static_cast<uint16_t>(range["max"].AsUInt());
        p.Set(P::kLocal);
    }
    return 0;
}

// Only "multiplexLen" raises the flag: ids alone are stored but not carried by a merge.
int ReadMultiplex(P &p, const MediaJson &j)
{
    if (j.IsMember("multiplexLen")) {
        p.multiplexLen = static_cast<uint16_t>(j["multiplexLen"].AsUInt());
        p.Set(P::kMultiplex);
    }
    if (j.IsMember("rtpMultiplexId")) {
        // The ids are 64 bits wide, hence AsUInt64; reading them like the 32-bit keys would lose
        // the upper half.
        p.rtpMultiplexId = j["rtpMultiplexId"].AsUInt64();
    }
    if (j.IsMember("rtcpMultiplexId")) {
        p.rtcpMultiplexId = j["rtcpMultiplexId"].AsUInt64();
    }
    return 0;
}

int ReadSvcSsrc(P &p, const MediaJson &j)
{
    // Either bound raises the common flag, and a merge then copies both bounds.
    TakeUInt(p, j, "svcMaxSsrc", p.svcMaxSsrc, P::kSvcSsrc);
    TakeUInt(p, j, "svcMinSsrc", p.svcMinSsrc, P::kSvcSsrc);
    return 0;
}

// The sub-fields read before a failed check stay stored; the flag rises only on success.
int ReadKeepAlive(P &p, const MediaJson &j)
{
    if (!j.IsMember("H460keepAlive")) {
        return 0;
    }
    const MediaJson &k = j["H460keepAlive"];
    p.keepAliveInterval = k["interval"].AsUInt();
    p.keepAlivePt = k["pt"].AsUInt();
    p.keepAliveMultiplexingId = k["multiplexingId"].AsUInt();
    p.keepAliveAddr = k["addr"].AsString();
    // An empty address fails the whole FromString call, not just this group: the eleven readers
    // after this one, from the snpSwitch key on, do not run.
    if (p.keepAliveAddr.empty()) {
        MediaLogger::LogPrint(MediaLogger::INFO, "SetKeepAlive", kUnit, __LINE__, "Set keep alive, address is null!");
        return -1;
    }
    p.keepAlivePort = static_cast<uint16_t>(k["port"].AsUInt());
    // The test looks at the narrowed 16-bit value, so 65536 is refused just like 0.
    if (p.keepAlivePort == 0) {
        MediaLogger::LogPrint(MediaLogger::INFO, "SetKeepAlive", kUnit, __LINE__, "Set keep alive, port is invalid!");
        return -1;
    }
    p.Set(P::kKeepAlive);
    MediaLogger::LogPrint(MediaLogger::INFO, "SetKeepAlive", kUnit, __LINE__,
                          "Set keep alive, interval:%u, pt:%u, multiplexId:%u!", p.keepAliveInterval, p.keepAlivePt,
                          p.keepAliveMultiplexingId);
    return 0;
}

int ReadSnpSwitch(P &p, const MediaJson &j)
{
    TakeSwitch(p, j, "snpSwitch", p.snpSwitch, P::kSnpSwitch);
    return 0;
}

int ReadSnpInterval(P &p, const MediaJson &j)
{
    TakeUInt(p, j, "snpInterval", p.snpInterval, P::kSnpInterval);
    return 0;
}

int ReadCryptoType(P &p, const MediaJson &j)
{
    // Accepts 0 to 4. Only the kind of protection is read here; the key lists have neither a
    // reader nor a merge group, so CopyTo carries the type without any keys.
    return TakeEnum(p, j, "cryptoType", p.cryptoType, P::kCryptoType, 4);
}

int ReadRedirectMode(P &p, const MediaJson &j)
{
    return TakeAtMostOne(p, j, "redirectMode", p.redirectMode, P::kRedirectMode);
}

int ReadRecvMode(P &p, const MediaJson &j)
{
    return TakeAtMostOne(p, j, "recvMode", p.recvMode, P::kRecvMode);
}

int ReadDeviceName(P &p, const MediaJson &j)
{
    if (j.IsMember("deviceName")) {
        p.deviceName = j["deviceName"].AsString();
        p.Set(P::kDeviceName);
    }
    return 0;
}

// Only a multi-member channel (castType 1) with at least one member changes anything.
int ReadMultiMember(P &p, const MediaJson &j)
{
    // A castType other than 1, or a missing list, counts as success and leaves castType, members
    // and flag unchanged.
    if (!j.IsMember("castType") || j["castType"].AsInt() != 1 || !j.IsMember("multiMember")) {
        return 0;
    }
    const MediaJson &members = j["multiMember"];
    if (!members.IsArray() || members.Size() == 0) {
        return 0;
    }
    p.castType = 1;
    // The received list replaces the previous one; without the clear, a second text would append
    // its members to the old ones.
    p.multiMember.clear();
    for (int i = 0; i < members.Size(); ++i) {
        RtpMemberAddress member;
        ReadAddress(members[i]["remoteRtp"], member.remoteRtp);
        ReadAddress(members[i]["remoteRtcp"], member.remoteRtcp);
        // Moving hands the member's address strings over to the list instead of copying them;
        // member is not used again in this round.
        p.multiMember.push_back(std::move(member));
    }
    p.Set(P::kMultiMember);
    return 0;
}

int ReadAutoRemote(P &p, const MediaJson &j)
{
    TakeBool(p, j, "isAutoRemoteAddress", p.isAutoRemoteAddress, P::kAutoRemoteAddress);
    return 0;
}

int ReadRetransTime(P &p, const MediaJson &j)
{
    TakeUInt(p, j, "retransTime", p.retransTime, P::kRetransTime);
    return 0;
}

int ReadTmmbTime(P &p, const MediaJson &j)
{
    TakeUInt(p, j, "tmmbTime", p.tmmbTime, P::kTmmbTime);
    return 0;
}

int ReadNetAdapt(P &p, const MediaJson &j)
{
    TakeBool(p, j, "netAdaptCompatible", p.netAdaptCompatible, P::kNetAdaptCompatible);
    return 0;
}

using Reader = int (*)(P &, const MediaJson &);

// The readers in the order they run.
const Reader kReaders[] = {
    ReadUserContextId, ReadIKarstType,     ReadDirection,      ReadType,           ReadLineBandwidth,
    ReadSessionBandwidth, ReadChannelBandwidth, ReadPayload,   ReadDtmfPayload,    ReadSsrc,
    ReadJitter,        ReadSample,         ReadUdpPacketDelay, ReadExtendHeaderId, ReadArq,
    ReadNack,          ReadAntiLoss,       ReadVideoProtocol,  ReadTransportProtocol, ReadRemote,
    ReadLocal,         ReadMultiplex,      ReadSvcSsrc,        ReadKeepAlive,      ReadSnpSwitch,
    ReadSnpInterval,   ReadCryptoType,     ReadRedirectMode,   ReadRecvMode,       ReadDeviceName,
    ReadMultiMember,   ReadAutoRemote,     ReadRetransTime,    ReadTmmbTime,       ReadNetAdapt,
};
// Makes the build fail when a reader is added or dropped without a matching change of the count, a
// reminder to look at kGroups too.
static_assert(sizeof(kReaders) / sizeof(kReaders[0]) == 35, "one reader per key group");

// One flag group's copy from a set into a target.
using GroupCopy = void (*)(const P &from, P &to);

// Pairs a flag with the copy it stands for. CopyTo tests the bit in the source and raises it in
// the target, so copy has to cover each field that the readers store under that bit.
struct Group {
    int bit;
    GroupCopy copy;
};

void CopyKeepAlive(const P &f, P &t)
{
    t.keepAliveInterval = f.keepAliveInterval;
    t.keepAlivePt = f.keepAlivePt;
    t.keepAliveMultiplexingId = f.keepAliveMultiplexingId;
    t.keepAliveAddr = f.keepAliveAddr;
    t.keepAlivePort = f.keepAlivePort;
    // Logged from the target after the copy, so the line shows the values now in force for the
    // channel.
    MediaLogger::LogPrint(MediaLogger::INFO, "CopyKeepAlive", kUnit, __LINE__, "Copy keepAlive, pt:%u, multId:%u, interval:%u!",
                          t.keepAlivePt, t.keepAliveMultiplexingId, t.keepAliveInterval);
}

// The merge order: the readers' order, but for the type and direction groups. Flag 13 (no
// field) and flag 26 (the statistics, never overwritten by a merge) have no group.
const Group kGroups[] = {
    {P::kUserContextId, [](const P &f, P &t) { t.userContextId = f.userContextId; }},
    {P::kIKarstType, [](const P &f, P &t) { t.iKarstType = f.iKarstType; }},
    {P::kType, [](const P &f, P &t) { t.type = f.type; }},
    {P::kDirection, [](const P &f, P &t) { t.direction = f.direction; }},
    {P::kMaxLineBandwidth, [](const P &f, P &t) { t.maxLineBandwidth = f.maxLineBandwidth; }},
    {P::kMaxSessionBandwidth, [](const P &f, P &t) { t.maxSessionBandwidth = f.maxSessionBandwidth; }},
    {P::kMaxChannelBandwidth, [](const P &f, P &t) { t.maxChannelBandwidth = f.maxChannelBandwidth; }},
    {P::kPayload, [](const P &f, P &t) { t.payload = f.payload; }},
    {P::kDtmfPayload, [](const P &f, P &t) { t.DtmfPayload = f.DtmfPayload; }},
    {P::kSsrc,
     [](const P &f, P &t) {
         // The fixed mark has no flag of its own and travels with the SSRC, so a merge that brings
         // a new SSRC also replaces the mark.
         t.ssrc = f.ssrc;
         t.fixed = f.fixed;
     }},
    {P::kJitter, [](const P &f, P &t) { t.jitter = f.jitter; }},
    {P::kSample, [](const P &f, P &t) { t.sample = f.sample; }},
    {P::kUdpPacketDelay, [](const P &f, P &t) { t.udpPacketDelay = f.udpPacketDelay; }},
    {P::kExtendRtpHeaderId, [](const P &f, P &t) { t.extendRtpHeaderId = f.extendRtpHeaderId; }},
    {P::kArq, [](const P &f, P &t) { t.arq = f.arq; }},
    {P::kNack, [](const P &f, P &t) { t.nack = f.nack; }},
    {P::kAntiLossType, [](const P &f, P &t) { t.antiLossType = f.antiLossType; }},
    {P::kVideoProtocol, [](const P &f, P &t) { t.videoProtocol = f.videoProtocol; }},
    {P::kTransportProtocol, [](const P &f, P &t) { t.transportProtocol = f.transportProtocol; }},
    {P::kRemote,
     [](const P &f, P &t) {
         t.remoteRtp = f.remoteRtp;
         t.remoteRtcp = f.remoteRtcp;
     }},
    {P::kLocal,
     [](const P &f, P &t) {
         t.localRtp = f.localRtp;
         t.localRtcp = f.localRtcp;
         t.localPortMin = f.localPortMin;
         t.localPortMax = f.localPortMax;
     }},
    {P::kMultiplex,
     [](const P &f, P &t) {
         // All three values move as one group: a source that received just the length still
         // overwrites both ids in the target.
         t.multiplexLen = f.multiplexLen;
         t.rtpMultiplexId = f.rtpMultiplexId;
         t.rtcpMultiplexId = f.rtcpMultiplexId;
     }},
    {P::kSvcSsrc,
     [](const P &f, P &t) {
         t.svcMaxSsrc = f.svcMaxSsrc;
         t.svcMinSsrc = f.svcMinSsrc;
     }},
    {P::kKeepAlive, CopyKeepAlive},
    {P::kSnpSwitch, [](const P &f, P &t) { t.snpSwitch = f.snpSwitch; }},
    {P::kSnpInterval, [](const P &f, P &t) { t.snpInterval = f.snpInterval; }},
    {P::kCryptoType, [](const P &f, P &t) { t.cryptoType = f.cryptoType; }},
    {P::kRedirectMode, [](const P &f, P &t) { t.redirectMode = f.redirectMode; }},
    {P::kRecvMode, [](const P &f, P &t) { t.recvMode = f.recvMode; }},
    {P::kDeviceName, [](const P &f, P &t) { t.deviceName = f.deviceName; }},
    {P::kMultiMember,
     [](const P &f, P &t) {
         // castType and the member list must arrive together, because the reader stores them
         // together. Assigning the vector replaces the target's whole list and gives it a copy of
         // its own.
         t.castType = f.castType;
         t.multiMember = f.multiMember;
     }},
    {P::kAutoRemoteAddress, [](const P &f, P &t) { t.isAutoRemoteAddress = f.isAutoRemoteAddress; }},
    {P::kRetransTime, [](const P &f, P &t) { t.retransTime = f.retransTime; }},
    {P::kTmmbTime, [](const P &f, P &t) { t.tmmbTime = f.tmmbTime; }},
    {P::kNetAdaptCompatible, [](const P &f, P &t) { t.netAdaptCompatible = f.netAdaptCompatible; }},
};
static_assert(sizeof(kGroups) / sizeof(kGroups[0]) == 35, "every flag but 13 and 26 has a group");

} // namespace

RtpParametersImpl::~RtpParametersImpl()
{
    // A destructor's body runs before the members are destroyed, so the key lists are still alive
    // here; after this point their memory would be released with the contents in place.
    RtpWipeProtection(*this);
}

void RtpParametersImpl::CopyTo(Parameters &other) const
{
    // The pointer form of dynamic_cast gives null for parameters of another kind, and the merge
    // then does nothing and reports nothing. Copying a set onto itself is skipped as well.
    auto *target = dynamic_cast<RtpParametersImpl *>(&other);
    if (target == nullptr || target == this) {
        return;
    }
    // Only raised groups are copied. If the target has jitter 50 and the source received nothing
    // but a sample value, jitter stays 50 and sample is replaced.
    for (const Group &group : kGroups) {
        if (!IsSet(group.bit)) {
            continue;
        }
        // The first userContextId a channel receives stays.
        if (group.bit == kUserContextId && target->IsSet(kUserContextId)) {
            continue;
        }
        group.copy(*this, *target);
        // The raised flag lets the target serve as the source of a later merge, and for the user
        // context id it is what blocks the next overwrite.
        target->Set(group.bit);
    }
}

std::string RtpParametersImpl::ToString()
{
    // Since ToJson writes nothing without statistics, the text is then that of an untouched JSON
    // value; received parameters do not appear in it.
    MediaJson json;
    (void)ToJson(json);
    return json.ToStyledString();
}

int RtpParametersImpl::ToJson(MediaJson &out)
{
    // Missing statistics are a normal case and return 0, so the result does not tell a caller
    // whether anything was written.
    if (!IsSet(kRealTimeStatis)) {
        return 0;
    }
    // Bound by reference so that the eight figures below land in out itself and not in a temporary
    // copy.
    MediaJson &stats = out["realTimeStatis"];
    stats["bitRate"] = MediaJson(realTimeStatis.bitRate);
    stats["lostPer"] = MediaJson(realTimeStatis.lostPer);
    stats["lostPackets"] = MediaJson(realTimeStatis.lostPackets);
    stats["jitter"] = MediaJson(realTimeStatis.jitter);
    stats["delay"] = MediaJson(realTimeStatis.delay);
    stats["netLostPer"] = MediaJson(realTimeStatis.netLostPer);
    stats["totalPackets"] = MediaJson(realTimeStatis.totalPackets);
    stats["totalControlRecvPackets"] = MediaJson(realTimeStatis.totalControlRecvPackets);
    return 0;
}

int RtpParametersImpl::FromString(const std::string &text)
{
    MediaJson json;
    // Text that cannot be parsed fails before any field or flag is touched.
    if (GetJsonValue(text, json) != 0) {
        return -1;
    }
    // There is no rollback: with iKarstType 3 the second reader fails, userContextId is already
    // stored and flagged, and the remaining keys are not looked at. After -1 a caller holds a
    // partly filled set.
    for (Reader reader : kReaders) {
        if (reader(*this, json) != 0) {
            return -1;
        }
    }
    return 0;
}
