// The stream table: 560 records for the life of the library, the type and direction names, the
// slot search of a new stream, record initialisation and the RTCP pairing rule.
#include <cstring>
#include <list>
#include <mutex>

#include "audio_swh.h"
#include "iae_stream_impl.h"

namespace {

// Indexed by direction, type and slot: 2 x 7 x 40 records. They are never allocated or freed one
// by one, so a record's address stays valid after its stream has closed and inUse tells whether it
// is live.
IAEStream g_streams[IAE_STREAM_DIRECT_NUM][IAE_STREAM_TYPE_NUM][IAE_STREAM_CHANNEL_NUM];

// Indexed directly by the type number, so the order must follow the type constants. The texts
// appear in log lines.
constexpr const char *kTypeNames[IAE_STREAM_TYPE_NUM] = {"raw", "rtp", "vad", "android", "rtcp", "submix",
                                                         "audroid_hdmi"};
constexpr const char *kDirectNames[IAE_STREAM_DIRECT_NUM] = {"rcv", "snd"};

const IAEStreamPeers kNoPeers = {};
// Never null: it starts at the empty table and IAEStreamSetPeers turns null back into that table.
// Readers therefore dereference it without a test and check only the single entries.
std::atomic<const IAEStreamPeers *> g_peers{&kNoPeers};

// The slots a type's streams are searched in: rtp and rtcp 1..39, vad 0..1, raw none.
bool SlotRange(uint32_t type, uint32_t *first, uint32_t *last)
{
    switch (type) {
        case IAE_STREAM_RTP:
        case IAE_STREAM_RTCP:
            *first = 1u;
            *last = IAE_STREAM_CHANNEL_NUM - 1u;
            return true;
        case IAE_STREAM_VAD:
            *first = 0u;
            *last = 1u;
            return true;
        // Android, submix and HDMI have no search range either, so IAEStreamCreate finds no slot
        // for them; their records are reached through IAEStreamRecord.
        default:
            return false;
    }
}

}  // namespace

// Never returns null, even for a number out of range, so the result can go straight into a log
// format, including the one that reports an invalid type.
const char *IAEStreamTypeName(uint32_t type)
{
    return type < IAE_STREAM_TYPE_NUM ? kTypeNames[type] : "Unknow";
}

const char *IAEStreamDirectName(uint32_t direct)
{
    return direct < IAE_STREAM_DIRECT_NUM ? kDirectNames[direct] : "Unknow";
}

// Takes direction before type, the reverse of IsIAEStreamInit and IAEStreamCreate. All are plain
// uint32_t, so the compiler does not catch a swap. Any index out of range gives null; a valid one
// gives the record whether or not it is in use.
IAEStream *IAEStreamRecord(uint32_t direct, uint32_t type, uint32_t channel)
{
    if (direct >= IAE_STREAM_DIRECT_NUM || type >= IAE_STREAM_TYPE_NUM || channel >= IAE_STREAM_CHANNEL_NUM) {
        return nullptr;
    }
    return &g_streams[direct][type][channel];
}

// Tells whether a pointer is the start of a table record by comparing addresses, without reading
// through it. Null and foreign pointers fall outside the range, and a pointer into the middle of a
// record leaves a remainder and is refused.
bool IAEIsStreamRecord(const void *p)
{
    const auto *first = reinterpret_cast<const uint8_t *>(&g_streams[0][0][0]);
    const auto *end = reinterpret_cast<const uint8_t *>(&g_streams[0][0][0] + sizeof(g_streams) / sizeof(IAEStream));
    const auto *q = static_cast<const uint8_t *>(p);
    return q >= first && q < end && (q - first) % sizeof(IAEStream) == 0;
}

extern "C" int IsIAEStreamInit(uint32_t type, uint32_t direct, uint32_t channel)
{
    const IAEStream *s = IAEStreamRecord(direct, type, channel);
    return s != nullptr && s->inUse.load(std::memory_order_acquire) != 0u ? 1 : 0;
}

// Finds the first free slot but does not claim it: only IAEStreamInit sets inUse, so a second
// create before that returns the same record. With rtp slots 1 and 2 in use the result is slot 3.
// Returns null when every slot in the range is taken.
IAEStream *IAEStreamCreate(uint32_t type, uint32_t direct)
{
    IAE_SLOGI("[%s]rtp stream, streamType %s, streamDirect: %s", __FUNCTION__, IAEStreamTypeName(type),
              IAEStreamDirectName(direct));
    uint32_t first = 0, last = 0;
    if (type >= IAE_STREAM_TYPE_NUM || direct >= IAE_STREAM_DIRECT_NUM) {
        IAE_SLOGE("rtp stream, invalid streamType:%u, direct:%u", type, direct);
        return nullptr;
    }
    if (SlotRange(type, &first, &last)) {
        for (uint32_t i = first; i <= last; ++i) {
            IAEStream *s = &g_streams[direct][type][i];
            const uint32_t inUse = s->inUse.load(std::memory_order_acquire);
            IAE_SLOGI("[%s]strem_inused_status,stream[type:%s direct:%s idx:%d]:%u", __FUNCTION__,
                      IAEStreamTypeName(type), IAEStreamDirectName(direct), static_cast<int>(i), inUse);
            if (inUse == 0u) {
                s->streamIndex = i;
                s->channel = i;
                IAE_SLOGI("get usable rtp stream %d", static_cast<int>(i));
                return s;
            }
        }
    }
    IAE_SLOGE("no usable rtp stream");
    return nullptr;
}

// Fills the record and opens it for readers and writers. A record already in use is only warned
// about and then initialised again, and a null attr keeps the attributes the record already had.
void IAEStreamInit(IAEStream *stream, const IAEStreamAttr *attr)
{
    if (stream->inUse.load(std::memory_order_acquire) != 0u) {
        IAE_SLOGW("[%s]IAEStreamInit stream is init before", __FUNCTION__);
    }
    if (attr == nullptr) {
        IAE_SLOGE("init stream attr data err");
    } else {
        memcpy(&stream->attr, attr, sizeof(IAEStreamAttr));
    }
    stream->dataLogLimit.period = IAE_STREAM_LOG_PERIOD;
    // closed is reset and the attributes are copied before inUse is set with release order. A
    // thread that sees inUse as 1 thus sees both; setting it earlier would expose a half-filled
    // record.
    stream->closed.store(0u, std::memory_order_release);
    stream->inUse.store(1u, std::memory_order_release);
    const uint32_t direct = stream->attr.direct;
    const uint32_t type = stream->attr.type;
    const uint32_t ret = AudSwhInitStreamStatus(direct, type, stream->streamIndex);
    // A failure of the switch is logged and not passed on: the function returns nothing and the
    // stream stays in use.
    if (ret != 0u) {
        IAE_SLOGE("init stream swh status faied, ret:0x%x, direct:%s:%d type %s:%d, channel: %d",
                  ret, IAEStreamDirectName(direct), static_cast<int>(direct),
                  IAEStreamTypeName(type), static_cast<int>(type), static_cast<int>(stream->streamIndex));
    }
}

// Finds the rtcp record that belongs to an rtp stream of the opposite direction with the same
// track. If the receiving rtp stream in slot 5 has track 7, asking for the sending side with track
// 7 gives sending rtcp slot 5. That record is not yet marked in use.
IAEStream *IAEGetRtcpStream(uint32_t direct, uint32_t track)
{
    if (direct >= IAE_STREAM_DIRECT_NUM) {
        IAE_SLOGE("invalid streamDirect: %d, track:0x%x", static_cast<int>(direct), track);
        return nullptr;
    }
    const uint32_t opposite = direct == IAE_STREAM_RCV ? IAE_STREAM_SND : IAE_STREAM_RCV;
    // Slots 1..38: the last rtp slot is never paired.
    for (uint32_t n = 1u; n < IAE_STREAM_CHANNEL_NUM - 1u; ++n) {
        const IAEStream &rtp = g_streams[opposite][IAE_STREAM_RTP][n];
        if (rtp.inUse.load(std::memory_order_acquire) != 0u && rtp.attr.track == track) {
            IAEStream *rtcp = &g_streams[direct][IAE_STREAM_RTCP][n];
            rtcp->streamIndex = n;
            // The slot number is shared by the pair, while the channel is taken from the rtp
            // record.
            rtcp->channel = rtp.channel;
            IAE_SLOGI("get rtcp stream %d", static_cast<int>(n));
            return rtcp;
        }
    }
    IAE_SLOGE("no match rtp stream for rtcp stream track[%d]", static_cast<int>(track));
    return nullptr;
}

// Stores the pointer and not a copy, so the caller's table has to outlive every stream call that
// may read it.
void IAEStreamSetPeers(const IAEStreamPeers *peers)
{
    g_peers.store(peers != nullptr ? peers : &kNoPeers, std::memory_order_release);
}

// The reference stays on one table even if another is published meanwhile, so a caller that holds
// it sees consistent entries throughout its call.
const IAEStreamPeers &IAEStreamGetPeers(void)
{
    return *g_peers.load(std::memory_order_acquire);
}

void IAEStreamEditPeers(void (*edit)(IAEStreamPeers *peers, void *ctx), void *ctx)
{
    // Tasks starting and ending at once each change their own entries: one edit at a time. A
    // table once published is never written again (a stream path may still be reading it), and
    // an edit that gives a table seen before publishes that one, so the kept tables stay few.
    static std::mutex mu;
    // A list keeps its elements in place as it grows, so addresses already published stay valid.
    // It is allocated and never destroyed, which keeps the tables readable during program exit as
    // well.
    static std::list<IAEStreamPeers> *kept = new std::list<IAEStreamPeers>();
    std::lock_guard<std::mutex> lock(mu);
    IAEStreamPeers next = *g_peers.load(std::memory_order_acquire);
    // The callback changes a private copy and runs with the mutex held, so it must not call
    // IAEStreamEditPeers itself: that would deadlock.
    edit(&next, ctx);
    for (const IAEStreamPeers &t : *kept) {
        // Setting an entry, clearing it and setting it again ends at a table equal to the first
        // one, which is published again instead of growing the list.
        if (std::memcmp(&t, &next, sizeof(next)) == 0) {
            g_peers.store(&t, std::memory_order_release);
            return;
        }
    }
    kept->push_back(next);
    g_peers.store(&kept->back(), std::memory_order_release);
}
