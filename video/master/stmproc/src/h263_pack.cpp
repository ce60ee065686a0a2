// The RFC 2190 packer: the analyser gives the GOB starts of a picture; as many whole GOBs as fit
// the maximum payload go into one mode A payload, and a GOB too large for one payload goes as
// mode B payloads cut between its macroblocks. A boundary inside a byte makes that byte the last
// of one payload (EBIT: the bits that follow) and the first of the next (SBIT).
#include "h263_pack.h"

#include <cstring>
#include <new>

#include "jbxv_stmproc_internal.h"
#include "vyra_video_enc_frame.h"
#include "vyra_video_stmproc.h"

uint32_t g_JbxvStmH263TermType = 0u;

bool h263DivideByMb(uint32_t limit, uint32_t length, uint32_t *mbIndex, uint32_t gob, const uint16_t *mbCounts,
                    const uint32_t *mbOffsets, uint32_t baseByte, uint32_t *byteCount, uint32_t *bit)
{
    if (mbIndex == nullptr || mbCounts == nullptr || mbOffsets == nullptr || byteCount == nullptr ||
        bit == nullptr) {
        return false;
    }
    uint32_t first = 0u;
    for (uint32_t i = 0u; i < gob; ++i) {
        first += mbCounts[i];
    }
    const uint32_t n = mbCounts[gob];
    const uint64_t lengthBits = static_cast<uint64_t>(length) * 8u;
    uint32_t j = *mbIndex;
    uint32_t end = 0u;
    // A macroblock counts only when it ends inside the picture and after the payload's start: an
    // end bit from a walk that slipped never widens a payload past the data.
    while (j < n) {
        const uint32_t e = mbOffsets[first + j];
        const uint32_t endByte = (e + 7u) / 8u;
        if (e > lengthBits || endByte <= baseByte || endByte - baseByte > limit) {
            break;
        }
        end = e;
        ++j;
    }
    if (j == *mbIndex) {
        return false;
    }
    *mbIndex = j;
    *byteCount = (end + 7u) / 8u - baseByte;
    *bit = end % 8u;
    return true;
}

namespace {

constexpr uint32_t kCiscoTermType = 1u;

// Writes the mode A header and the payload (the carried byte first when the previous payload
// ended inside a byte) and hands it to the send function.
int32_t SendModeA(H263PackHandle *h, const uint8_t *data, uint32_t length, uint8_t ebit, bool last)
{
    const H263StreamProcessor &a = *h->analyser;
    const uint8_t sbit = static_cast<uint8_t>((8u - h->lastEbit) % 8u);
    const uint32_t carried = sbit != 0u ? 1u : 0u;
    if (kH263ModeAHeader + carried + length > kH263MaxPayload) {
        VM_LOG_ERR("memcpy_sp failed.");
        return -1;
    }
    uint8_t buf[kH263MaxPayload];
    buf[0] = static_cast<uint8_t>((sbit << 3) | ebit);
    buf[1] = static_cast<uint8_t>((a.SourceFormat() << 5) | (a.PictureFlags() << 1));
    buf[2] = 0u;
    buf[3] = 0u;
    if (carried != 0u) {
        buf[kH263ModeAHeader] = h->lastByte;
    }
    std::memcpy(buf + kH263ModeAHeader + carried, data, length);
    const uint32_t total = kH263ModeAHeader + carried + length;
    h->lastEbit = ebit;
    h->lastByte = buf[total - 1u];
    h->marker = last ? 1u : 0u;
    h->send(h->user, buf, total, h->marker);
    return 0;
}

// The picture bytes from `p` to the start of GOB `g` (its start byte counted in when the GOB
// begins inside it), with the carried byte.
uint32_t SpanTo(const H263StreamProcessor &a, uint32_t p, uint32_t g, bool carried)
{
    const uint32_t end = a.GobByte(g) + (a.GobStartBit(g) != 0u ? 1u : 0u);
    return end - p + (carried ? 1u : 0u);
}

// One mode A payload of the whole GOBs from `g` on that fit: false when not even GOB `g` fits.
bool SendWholeGobs(H263PackHandle *h, const uint8_t *data, uint32_t *p, uint32_t *g, int32_t *rc)
{
    const H263StreamProcessor &a = *h->analyser;
    const bool carried = h->lastEbit != 0u;
    uint32_t end = *g;
    for (uint32_t n = *g + 1u; n < a.GobCount(); ++n) {
        if (SpanTo(a, *p, n, carried) > h->maxPayload) {
            break;
        }
        end = n;
    }
    if (end == *g) {
        return false;
    }
    // The payload ends where GOB `end` begins; a start inside a byte leaves that byte's high bits
    // to this payload and its low bits (the EBIT) to the next one.
    const uint8_t bit = a.GobStartBit(end);
    const uint32_t stop = a.GobByte(end) + (bit != 0u ? 1u : 0u);
    *rc = SendModeA(h, data + *p, stop - *p, static_cast<uint8_t>((8u - bit) % 8u), false);
    if (*rc != 0) {
        SP_TRACE(JBXV_TRACE_WARN, "%s is Invalid![0x%x][0x%x]", "h263PackSendPayload", *p, stop);
    }
    *p = stop;
    *g = end;
    return true;
}

constexpr uint32_t kH263ModeBHeader = 8u;
constexpr uint32_t kMinLimit = 10u;

// The bits [startBit, endBit) of the picture as one payload behind `header`: SBIT and EBIT tell
// the bits of the first and last bytes apart (those bytes are shared with the neighbouring
// payloads). The last byte is carried for a following mode A payload.
int32_t SendSpan(H263PackHandle *h, const uint8_t *data, uint32_t startBit, uint32_t endBit, uint8_t *header,
                 uint32_t headerLen, bool last)
{
    const uint32_t first = startBit / 8u;
    const uint32_t endByte = (endBit + 7u) / 8u;
    const uint32_t n = endByte - first;
    if (endBit <= startBit || headerLen + n > kH263MaxPayload) {
        VM_LOG_ERR("memcpy_sp failed.");
        return -1;
    }
    uint8_t buf[kH263MaxPayload];
    const uint8_t sbit = static_cast<uint8_t>(startBit % 8u);
    const uint8_t ebit = static_cast<uint8_t>((8u - endBit % 8u) % 8u);
    header[0] = static_cast<uint8_t>(header[0] | (sbit << 3) | ebit);
    std::memcpy(buf, header, headerLen);
    std::memcpy(buf + headerLen, data + first, n);
    h->lastEbit = ebit;
    h->lastByte = data[endByte - 1u];
    h->marker = last ? 1u : 0u;
    h->send(h->user, buf, headerLen + n, h->marker);
    return 0;
}

// Where GOB `g` starts, in bits (its start code, or the picture start for GOB 0).
uint32_t GobStartBits(const H263StreamProcessor &a, uint32_t g)
{
    return a.GobByte(g) * 8u + a.GobStartBit(g);
}

// Mode B payloads for GOB `g` from its macroblock `k` (the first one not sent yet) to its end:
// runs of macroblocks cut at their boundaries, each header naming its first macroblock.
int32_t h263PackSendMBs(H263PackHandle *h, const uint8_t *data, uint32_t length, uint32_t g, uint32_t k,
                        uint32_t limit)
{
    const H263StreamProcessor &a = *h->analyser;
    const auto base = static_cast<uint32_t>(a.GetMbOffset(g));
    const uint32_t n = a.MbsInGob(g);
    const uint32_t room = limit < kH263MaxPayload - kH263ModeBHeader ? limit : kH263MaxPayload - kH263ModeBHeader;
    if (limit < kMinLimit) {
        VM_LOG_ERR("h263_pack: Error.");
        return -1;
    }
    while (k < n) {
        const uint32_t s = k == 0u ? GobStartBits(a, g) : a.MbEndBit(base + k - 1u);
        uint32_t j = k;
        uint32_t bytes = 0u;
        uint32_t bit = 0u;
        if (!h263DivideByMb(room, length, &j, g, a.MbCounts(), a.MbEndBits(), s / 8u, &bytes, &bit)) {
            VM_LOG_ERR("h263_pack: Error.");
            return -1;
        }
        static_cast<void>(bytes);
        static_cast<void>(bit);
        const uint32_t e = a.MbEndBit(base + j - 1u);
        // GOB 0 carries the picture quantiser; a run inside another GOB its GOB quantiser (a run
        // from the GOB's start has the GOB header itself).
        const uint32_t quant = g == 0u ? a.PQuant() : (k != 0u ? a.GobQuant(g) : 0u);
        const auto hmv = static_cast<uint8_t>(a.MbMvdX(base + k)) & 0x7Fu;
        const auto vmv = static_cast<uint8_t>(a.MbMvdY(base + k)) & 0x7Fu;
        uint8_t header[kH263ModeBHeader] = {
            0x80u,
            static_cast<uint8_t>((a.SourceFormat() << 5) | (quant & 0x1Fu)),
            static_cast<uint8_t>(((g & 0x1Fu) << 3) | ((k >> 6) & 7u)),
            static_cast<uint8_t>((k & 0x3Fu) << 2),
            static_cast<uint8_t>((a.PictureFlags() << 4) | (hmv >> 3)),
            static_cast<uint8_t>(((hmv & 7u) << 5) | (vmv >> 2)),
            static_cast<uint8_t>((vmv & 3u) << 6),
            0u};
        if (SendSpan(h, data, s, e, header, kH263ModeBHeader, e >= length * 8u) != 0) {
            return -1;
        }
        k = j;
    }
    return 0;
}

// A GOB larger than a payload: its macroblocks found, then mode B payloads from macroblock `k`;
// the position moves to the byte after the GOB's end (the byte shared with the next GOB is
// carried).
int32_t SendOversizeGob(H263PackHandle *h, const uint8_t *data, uint32_t length, uint32_t *p, uint32_t *g,
                        uint32_t k)
{
    if (h->analyser->CheckMB(data, length, *g) != 0u) {
        SP_TRACE(JBXV_TRACE_WARN, "%s is Invalid!", "ret");
        VM_LOG_ERR("h263_pack: CheckMB failed.");
        return -1;
    }
    if (h263PackSendMBs(h, data, length, *g, k, h->maxPayload) != 0) {
        VM_LOG_ERR("h263_pack: SendH263MBs failed.");
        return -1;
    }
    const H263StreamProcessor &a = *h->analyser;
    const uint32_t end = a.MbEndBit(static_cast<uint32_t>(a.GetMbOffset(*g)) + a.MbsInGob(*g) - 1u);
    *p = (end + 7u) / 8u;
    ++*g;
    return 0;
}

bool RestFits(const H263PackHandle *h, uint32_t p, uint32_t length)
{
    return length - p + (h->lastEbit != 0u ? 1u : 0u) <= h->maxPayload;
}

int32_t Analyse(H263PackHandle *h, const uint8_t *data, uint32_t length)
{
    if (h->analyser == nullptr) {
        SP_TRACE(JBXV_TRACE_WARN, "%s is NULL!", "h263processor");
        return -1;
    }
    h->analyser->ClearParams();
    if (h->analyser->CheckEncInfo(data, length) != 0u) {
        SP_TRACE(JBXV_TRACE_WARN, "%s is Invalid!", "ret");
        return -1;
    }
    h->lastEbit = 0u;
    h->lastByte = 0u;
    return 0;
}

void ChannelSend(void *user, const uint8_t *payload, uint32_t length, uint32_t marker)
{
    JBXVStmH263PackSend(static_cast<StmProcSendChn *>(user), payload, length, marker);
}

void *CreateForChannel(StmProcSendChn *sendChn, uint32_t index, uint32_t maxPayload)
{
    const H263PackCreateParam p{index, maxPayload, sendChn, ChannelSend};
    return H263PACK_Create(&p);
}

void DestroyForChannel(void *handle)
{
    H263PACK_Delete(static_cast<H263PackHandle *>(handle));
}

const StmProcH263PackFns kChannelFns = {CreateForChannel, DestroyForChannel};

// An H.263 frame record of the send task: the picture behind its 57384-byte header.
uint32_t PackRecord(StmProcSendChn *sendChn, uint8_t *record, int32_t totalLen)
{
    if (record == nullptr || totalLen < static_cast<int32_t>(VYRA_VIDEO_H263_HEAD_LEN)) {
        VM_LOG_ERR("enc stm buf is NULL! \n");
        return 1u;
    }
    const auto *head = reinterpret_cast<const VyraVideoH263FrameHead *>(record);
    const uint32_t room = static_cast<uint32_t>(totalLen) - VYRA_VIDEO_H263_HEAD_LEN;
    const uint32_t len = head->dataLen < room ? head->dataLen : room;
    auto *h = static_cast<H263PackHandle *>(sendChn->pH263PackHandle);
    return H263PACK_Pack(h, record + VYRA_VIDEO_H263_HEAD_LEN, len) == 0 ? 0u : 1u;
}

}  // namespace

H263PackHandle *H263PACK_Create(const H263PackCreateParam *param)
{
    if (param == nullptr || param->send == nullptr) {
        return nullptr;
    }
    auto *h = new (std::nothrow) H263PackHandle{};
    if (h == nullptr) {
        return nullptr;
    }
    h->chnNo = param->chnNo;
    h->maxPayload = param->maxPayload & 0xFFFFu;
    h->user = param->user;
    h->send = param->send;
    h->analyser = new (std::nothrow) H263StreamProcessor();
    if (h->analyser == nullptr || h->analyser->InitH263Params() != 0u) {
        delete h->analyser;
        delete h;
        return nullptr;
    }
    return h;
}

void H263PACK_Delete(H263PackHandle *h)
{
    if (h == nullptr) {
        return;
    }
    delete h->analyser;
    *h = H263PackHandle{};
    delete h;
}

int32_t H263PACK_Pack(H263PackHandle *h, const uint8_t *data, uint32_t length)
{
    if (h == nullptr) {
        return 0;
    }
    return h263PackRun(h, data, length);
}

int32_t h263PackRun(H263PackHandle *h, const uint8_t *data, uint32_t length)
{
    return __atomic_load_n(&g_JbxvStmH263TermType, __ATOMIC_RELAXED) == kCiscoTermType
               ? h263PackRunWithCisco(h, data, length)
               : h263PackRunDefault(h, data, length);
}

int32_t h263PackRunDefault(H263PackHandle *h, const uint8_t *data, uint32_t length)
{
    if (Analyse(h, data, length) != 0) {
        return -1;
    }
    const H263StreamProcessor &a = *h->analyser;
    uint32_t p = 0u;
    uint32_t g = 0u;
    while (g < a.GobCount()) {
        if (RestFits(h, p, length)) {
            return SendModeA(h, data + p, length - p, 0u, true);
        }
        int32_t rc = 0;
        if (SendWholeGobs(h, data, &p, &g, &rc)) {
            if (rc != 0) {
                return rc;
            }
            continue;
        }
        if (SendOversizeGob(h, data, length, &p, &g, 0u) != 0) {
            return -1;
        }
    }
    return 0;
}

int32_t h263PackRunWithCisco(H263PackHandle *h, const uint8_t *data, uint32_t length)
{
    if (Analyse(h, data, length) != 0) {
        VM_LOG_ERR("h263_pack: CheckEncInfo failed.");
        return -1;
    }
    const H263StreamProcessor &a = *h->analyser;
    uint32_t p = 0u;
    uint32_t g = 0u;
    if (RestFits(h, p, length)) {
        return SendModeA(h, data, length, 0u, true);
    }
    int32_t rc = 0;
    uint32_t firstMb = 0u;
    if (!SendWholeGobs(h, data, &p, &g, &rc)) {
        // The first GOB alone is too large: its beginning up to the last macroblock boundary
        // that fits goes as the mode A payload.
        if (h->analyser->CheckMB(data, length, g) != 0u) {
            VM_LOG_ERR("h263_pack: CheckMB failed.");
            return -1;
        }
        const uint32_t room = h->maxPayload < kH263MaxPayload - kH263ModeAHeader ? h->maxPayload
                                                                                 : kH263MaxPayload - kH263ModeAHeader;
        uint32_t bytes = 0u;
        uint32_t bit = 0u;
        if (!h263DivideByMb(room, length, &firstMb, 0u, a.MbCounts(), a.MbEndBits(), 0u, &bytes, &bit)) {
            VM_LOG_ERR("h263_pack: Error.");
            return -1;
        }
        uint8_t header[kH263ModeAHeader] = {0u, static_cast<uint8_t>((a.SourceFormat() << 5) | (a.PictureFlags() << 1)),
                                            0u, 0u};
        if (SendSpan(h, data, 0u, a.MbEndBit(firstMb - 1u), header, kH263ModeAHeader, false) != 0) {
            VM_LOG_ERR("h263_pack: h263PackModeA failed. gobCnt:%d", 0);
            return -1;
        }
    } else if (rc != 0) {
        VM_LOG_ERR("h263_pack: h263PackModeA failed. gobCnt:%d", static_cast<int>(g));
        return rc;
    }
    // The GOB at which the first payload stopped goes as mode B payloads, from its first
    // macroblock not sent yet.
    if (g < a.GobCount() && SendOversizeGob(h, data, length, &p, &g, firstMb) != 0) {
        return -1;
    }
    while (g < a.GobCount()) {
        if (RestFits(h, p, length)) {
            return SendModeA(h, data + p, length - p, 0u, true);
        }
        // GOBs that fit go as mode A payloads of their own bytes; a GOB too large for one as
        // mode B payloads.
        if (SendWholeGobs(h, data, &p, &g, &rc)) {
            if (rc != 0) {
                VM_LOG_ERR("h263_pack: h263PackModeA failed. gobCnt:%d", static_cast<int>(g));
                return rc;
            }
            continue;
        }
        if (SendOversizeGob(h, data, length, &p, &g, 0u) != 0) {
            return -1;
        }
    }
    return 0;
}

void JbxvStmProcRegisterH263Packer()
{
    JbxvStmProcSetH263PackFns(&kChannelFns);
    JbxvStmProcSetOtherPacker(StmProcOtherPack::kH263, PackRecord);
}
