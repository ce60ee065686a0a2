// Output-channel and output nodes: the output-channel record (a picture shown in a window, made of
// up to forty sub-pictures), its creation and update, and the output picture description kept in
// the node's property record.
#include <cstring>

#include "osv_log.h"
#include "osv_node_table.h"
#include "osv_port_config.h"
#include "osv_run_ctrl.h"
#include "osv_vo_node.h"
#include "vyra_video_os_callbacks.h"
#include "vyra_video_os_config.h"

namespace {

// The output-channel record is 617 words without pointers.
constexpr size_t kWordStatus = 0;
// The kWord constants are word indexes into the record, which Put turns into byte offsets by
// multiplying by four. Words 2 and 4 have no constant and keep the zero of the cleared component
// block.
constexpr size_t kWordPort = 1;
constexpr size_t kWordNotMode9 = 3;
constexpr size_t kWordDepth = 5;
constexpr size_t kWordTail4324 = 6;
constexpr size_t kWordGamut = 7;
constexpr size_t kWordRange = 8;
constexpr size_t kWordFormat = 9;
constexpr size_t kWordPixel = 10;
// Forty entries of 15 words start at word 14 and end with word 613, so the count that follows sits
// at 14 + 40 * 15 = 614. A different entry size or sub-picture limit would shift the three words
// behind the entries.
constexpr size_t kWordEntries = 14;
constexpr size_t kEntryWords = 15;
constexpr size_t kWordCount = 614;
constexpr size_t kWordCreatePort = 615;
constexpr size_t kWordTail4320 = 616;
// These two are byte offsets into the port's parameter record, read through TailWord, unlike the
// word indexes above.
constexpr size_t kTail4320 = 4320u;
constexpr size_t kTail4324 = 4324u;
constexpr uint32_t kModeNoWindow = 9u;
constexpr uint32_t kOutputNodeKind = 17u;
// Put takes its index on trust, so this check ties the indexes to the real size: the highest one,
// 616, is the last of 617 words.
static_assert(sizeof(tagVyraVideoVoChnParam) == 617u * 4u, "617 words");

// Reads through memcpy, so the offset needs no alignment and no typed pointer is formed into the
// record. The offset must leave four bytes inside tagOS_S_VO_PARAM.
uint32_t TailWord(const tagOS_S_VO_PARAM &vo, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, reinterpret_cast<const uint8_t *>(&vo) + offset, sizeof value);
    return value;
}

void Put(tagVyraVideoVoChnParam &rec, size_t word, uint32_t value)
{
    std::memcpy(rec.bytes + word * 4u, &value, sizeof value);
}

// The four bytes the library unpacks in this order: the byte at 84, bGpu, bMemc, the byte at 69.
uint32_t PackedBytes(const tagOS_S_SUB_IMG &sub)
{
    // Copying the array keeps the bytes in this memory order on little-endian and big-endian
    // machines alike, which shifting them into a word would not. RecordPicture stores the same
    // four values in the same order.
    const uint8_t bytes[4] = {sub.ucReserved84, sub.bGpu, sub.bMemc, sub.aucReserved69[0]};
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Fills entry k, whose words start at 14 + k * 15, so entry 2 starts at word 44. Word 9 is not
// written, and words 4 and 10 are written for an update only; otherwise they keep the zero of the
// cleared block.
void PutEntry(tagVyraVideoVoChnParam &rec, unsigned k, const tagOS_S_SUB_IMG &sub, bool update)
{
    const size_t base = kWordEntries + k * kEntryWords;
    Put(rec, base + 0, sub.ulViPort);
    Put(rec, base + 1, sub.ulSrcImg);
    Put(rec, base + 2, sub.bFreeze);
    Put(rec, base + 3, PackedBytes(sub));
    if (update) {
        Put(rec, base + 4, sub.isSmallPortraitLetterBoxing);
    }
    Put(rec, base + 5, static_cast<uint32_t>(sub.stDstRect.lLeft));
    Put(rec, base + 6, static_cast<uint32_t>(sub.stDstRect.lTop));
    Put(rec, base + 7, static_cast<uint32_t>(sub.stDstRect.lRight));
    Put(rec, base + 8, static_cast<uint32_t>(sub.stDstRect.lBottom));
    if (update) {
        Put(rec, base + 10, sub.bNeedUpdate);
    }
    Put(rec, base + 11, sub.enProcessType);
    Put(rec, base + 12, sub.surfaceId);
    Put(rec, base + 13, sub.ulOldViPort);
    Put(rec, base + 14, sub.ulOldSrcImg);
}

// The picture description words of the record, with the colour defaults of an output channel.
void DealFilBVMInfo(tagVyraVideoVoChnParam &rec, const tagOS_S_VO_PARAM &vo)
{
    Put(rec, kWordStatus, vo.enStatus);
    Put(rec, kWordNotMode9, vo.enMode != kModeNoWindow ? 1u : 0u);
    // Unsupported colour values are logged and replaced, so they do not fail the node. Depth
    // accepts 2 and 3 and falls back to 2, gamut accepts 0 to 2 and falls back to 1, range accepts
    // 0 and 1 and falls back to 0. A port asking for 5, 3 and 2 is therefore sent as 2, 1 and 0.
    uint32_t depth = vo.enColorDepth;
    if (depth != 2u && depth != 3u) {
        OSV_TRACE(OSV_TRACE_ERROR, "not support enColorDepth[%d]!", static_cast<int>(depth));
        depth = 2u;
    }
    uint32_t gamut = vo.enColorGamut;
    if (gamut >= 3u) {
        OSV_TRACE(OSV_TRACE_ERROR, "not support enColorGamut[%d]!", static_cast<int>(gamut));
        gamut = 1u;
    }
    uint32_t range = vo.enDynamicRange;
    if (range >= 2u) {
        OSV_TRACE(OSV_TRACE_ERROR, "not support enDynamicRange[%d]!", static_cast<int>(range));
        range = 0u;
    }
    Put(rec, kWordDepth, depth);
    Put(rec, kWordGamut, gamut);
    Put(rec, kWordRange, range);
    Put(rec, kWordPixel + 0, vo.enPixel);
    Put(rec, kWordPixel + 1, vo.ulFrameRate);
    Put(rec, kWordPixel + 2, vo.ulWidth);
    Put(rec, kWordPixel + 3, vo.ulHeight);
}

// Stores the accepted picture in the current and the previous block alike, so a later comparison
// of the two starts from equal values. Source, rectangle and freeze flag come from sub-picture 0
// even when the window shows several. The four packed bytes go to the previous block only.
void RecordPicture(OsvNodeProp &prop, const tagOS_S_VO_PARAM &vo, unsigned voPort, uint32_t format)
{
    const tagOS_S_SUB_IMG &first = vo.astSubImg[0];
    for (OsvNodePortProp *block : {&prop.stCurProp, &prop.stPrevProp}) {
        block->enPixel = vo.enPixel;
        block->ulWidth = vo.ulWidth;
        block->ulHeight = vo.ulHeight;
        block->ulFrameRate = vo.ulFrameRate;
        block->ulSrcImg = first.ulSrcImg;
        block->ulViPort = first.ulViPort;
        block->ulVoPort = voPort;
        block->lLayer = vo.lLayer;
        block->ulSubLayer = first.ulLayer;
        block->aulDstRect[0] = static_cast<uint32_t>(first.stDstRect.lLeft);
        block->aulDstRect[1] = static_cast<uint32_t>(first.stDstRect.lTop);
        block->aulDstRect[2] = static_cast<uint32_t>(first.stDstRect.lRight);
        block->aulDstRect[3] = static_cast<uint32_t>(first.stDstRect.lBottom);
        block->ulFormat = format;
        block->bFreeze = first.bFreeze;
        block->aulZero[0] = 0u;
        block->aulZero[1] = 0u;
    }
    prop.stPrevProp.aulSubBytes[0] = first.ucReserved84;
    prop.stPrevProp.aulSubBytes[1] = first.bGpu;
    prop.stPrevProp.aulSubBytes[2] = first.bMemc;
    prop.stPrevProp.aulSubBytes[3] = first.aucReserved69[0];
}

// Shared body of creation and update. The property record, the table row and the port's parameters
// are looked up before the graph library is called, so a missing one returns 1 with the node and
// its recorded picture unchanged.
int BuildAndApply(unsigned node, const uint32_t *attr, bool update)
{
    if (attr == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "voChnNodeAttr null.");
        return 1;
    }
    const unsigned voPort = attr[0];
    OsvNodeProp *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp! voNode = %d.", static_cast<int>(node));
        return 1;
    }
    const uint32_t *voTab = OsGetVoTableByPort(voPort);
    if (voTab == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null voTab! voPort[%d].", static_cast<int>(voPort));
        return 1;
    }
    const tagOS_S_VO_PARAM *vo = PortConfig::Instance().GetVoNewParamByPort(voPort);
    if (vo == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetVoNewParamByPort failed! voPort = %d.", static_cast<int>(voPort));
        return 1;
    }
    tagVyraVideoComponentParam param;
    // PutEntry and Put leave some words out, so the block has to be cleared first or stack
    // contents would reach the library.
    std::memset(static_cast<void *>(&param), 0, sizeof param);
    tagVyraVideoVoChnParam &rec = param.voChn;
    unsigned copied = 0;
    // The array holds OS_MAX_SUB_IMG_NUM pictures while ulSubPicNum comes from the configuration,
    // so both bounds are needed.
    for (unsigned k = 0; k < vo->ulSubPicNum && k < OS_MAX_SUB_IMG_NUM; ++k) {
        const tagOS_S_SUB_IMG &sub = vo->astSubImg[k];
        PutEntry(rec, k, sub, update);
        ++copied;
        if (!update) {
            OSV_TRACE(OSV_TRACE_INFO,
                      "viPort[%u] srcImg[%u] rectL[%d] rectT[%d] rectR[%d] rectB[%d] gpu[%d] memc[%d]procesType[%d] "
                      "winHandle[%#llx]",
                      sub.ulViPort, sub.ulSrcImg, sub.stDstRect.lLeft, sub.stDstRect.lTop, sub.stDstRect.lRight,
                      sub.stDstRect.lBottom, sub.bGpu, sub.bMemc, static_cast<int>(sub.enProcessType),
                      static_cast<unsigned long long>(sub.surfaceId));
            OSV_DebugLog("CopyVoParam", __LINE__,
                         "viPort[%u] srcImg[%u] rectL[%d] rectT[%d] rectR[%d] rectB[%d] gpu[%d] memc[%d]procesType[%d] "
                         "winHandle[%#llx]",
                         sub.ulViPort, sub.ulSrcImg, sub.stDstRect.lLeft, sub.stDstRect.lTop, sub.stDstRect.lRight,
                         sub.stDstRect.lBottom, sub.bGpu, sub.bMemc, static_cast<int>(sub.enProcessType),
                         static_cast<unsigned long long>(sub.surfaceId));
        }
    }
    // The count is that of the entries really filled: with ulSubPicNum at 45 and a limit of 40 the
    // record says 40.
    Put(rec, kWordCount, copied);
    // Word 615 names the port at creation and is zero in an update; word 1 holds the port in both
    // cases.
    Put(rec, kWordCreatePort, update ? 0u : voPort);
    Put(rec, kWordTail4320, TailWord(*vo, kTail4320));
    Put(rec, kWordFormat, voTab[3]);
    Put(rec, kWordPort, voPort);
    DealFilBVMInfo(rec, *vo);
    Put(rec, kWordTail4324, TailWord(*vo, kTail4324));
    int ret = update ? VlinkUpdateNode(node, &param) : VlinkCreateNode(node, &param);
    if (ret != 0) {
        if (update) {
            OSV_TRACE(OSV_TRACE_ERROR, "CreateNode voNode[%d] fail", static_cast<int>(node));
        } else {
            OSV_TRACE(OSV_TRACE_ERROR, "CreateNode voNode[%d] fail!", static_cast<int>(node));
        }
        return ret;
    }
    // Reached only when the library returned 0, so a refused picture does not replace the recorded
    // one.
    RecordPicture(*prop, *vo, voPort, voTab[3]);
    return 0;
}

// The output node's record: the first sub-picture's source, the output's picture and the
// engine's local output and image-header functions (native pointers after the seven words).
struct OsvOutputNodeRecord {
    // The field order is the layout handed over by memcpy. With 64-bit pointers the seven words
    // take 28 bytes and four bytes of padding follow, which puts localOutput at offset 32.
    uint32_t aulWord[7];
    OsEncProcessBufferFunc localOutput;
    OsImageHeaderMallocFunc headerMalloc;
    OsImageHeaderFreeFunc headerFree;
};
static_assert(sizeof(OsvOutputNodeRecord) <= sizeof(tagVyraVideoComponentParam), "fits the component block");

} // namespace

int VyraVideoCreateVoChnNode(unsigned node, const uint32_t *attr)
{
    return BuildAndApply(node, attr, false);
}

int VyraVideoUpdateVoChnNode(unsigned node, const uint32_t *attr)
{
    return BuildAndApply(node, attr, true);
}

int VyraVideoCreateOutputNode(unsigned node)
{
    unsigned voPort = 0;
    if (OsvGetVoByNodeIdx(node, &voPort) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetVoByNodeIdx failed! voNode = %d.", static_cast<int>(node));
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "voNode = %d, voPort = %d.", static_cast<int>(node), static_cast<int>(voPort));
    const tagOS_S_VO_PARAM *vo = PortConfig::Instance().GetVoNewParamByPort(voPort);
    if (vo == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "nullptr voNewParam!");
        return 1;
    }
    // The row's contents are not used here; a port without a row is refused before the record is
    // built.
    if (OsGetVoTableByPort(voPort) == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "nullptr voTab! voPort[%d].", static_cast<int>(voPort));
        return 1;
    }
    OsvOutputNodeRecord rec{};
    rec.aulWord[0] = vo->astSubImg[0].ulViPort;
    rec.aulWord[1] = vo->astSubImg[0].ulSrcImg;
    rec.aulWord[2] = vo->ulImgNo;
    rec.aulWord[3] = vo->ulWidth;
    rec.aulWord[4] = vo->ulHeight;
    rec.aulWord[5] = vo->ulFrameRate;
    rec.aulWord[6] = kOutputNodeKind;
    // The record holds copies of the function pointers as they are at creation.
    rec.localOutput = OsGetLocalOutputProcessBuffer();
    rec.headerMalloc = OsGetImageHeaderMalloc();
    rec.headerFree = OsGetImageHeaderFree();
    OSV_TRACE(OSV_TRACE_INFO, "voNode[%d], W[%d], H[%d], F[%d]. srcViPort[%d], srcViImg[%d], dstVoImg[%d]",
              static_cast<int>(node), static_cast<int>(vo->ulWidth), static_cast<int>(vo->ulHeight),
              static_cast<int>(vo->ulFrameRate), static_cast<int>(rec.aulWord[0]), static_cast<int>(rec.aulWord[1]),
              static_cast<int>(vo->ulImgNo));
    tagVyraVideoComponentParam param;
    std::memset(static_cast<void *>(&param), 0, sizeof param);
    // The record is smaller than or as large as the component block, and whatever lies behind it
    // stays zero.
    std::memcpy(static_cast<void *>(&param), &rec, sizeof rec);
    int ret = VlinkCreateNode(node, &param);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "CreateNode is Failed voNode [%d].", static_cast<int>(node));
    }
    return ret;
}
