// Stream intake, decoding and the life of a software decoder.
#include "sw_decoder.h"

#include <cstring>
#include <mutex>
#include <thread>

#include "codec_clock.h"
#include "sd_log.h"
#include "sw_codec_callbacks.h"
#include "vyra_os_file.h"
#include "vyra_video_adapt_common.h"

namespace {

// Guards both entry tables, their resolved flags and the seam handles. The tables are filled on
// first use rather than at start-up, so a process that never makes a decoder never asks for a
// library.
std::mutex g_entryMutex;
bool g_entriesResolved = false;
void *g_seamLibrary = nullptr;
H264DecEntries g_entries{};
bool g_h265Resolved = false;
void *g_h265SeamLibrary = nullptr;
H265DecEntries g_h265{};
// -1: the configured setting; 0 or 1: a benchmark's override.
std::atomic<int> g_useDelayOverride{-1};

// How long a unit stays queued for nothing: the stamp of a stream record (not read).
uint64_t SystemNowMs()
{
    return CodecClockGet().systemMs();
}

// Measures the gap between I-frame requests, where a difference of two readings counts;
// SystemNowMs only stamps records.
uint64_t MonotonicMs()
{
    return CodecClockGet().monotonicMs();
}

// Offset of the NAL header behind a three- or four-byte start code; 0 when there is none.
size_t NalHeaderOffset(const unsigned char *unit, unsigned length)
{
    // The length checks demand one byte beyond the start code, so callers can read the first
    // header byte at the returned offset. 00 00 00 01 67 gives 4, while a bare 00 00 00 01 gives
    // 0.
    if (length >= 5 && unit[0] == 0 && unit[1] == 0 && unit[2] == 0 && unit[3] == 1) {
        return 4;
    }
    if (length >= 4 && unit[0] == 0 && unit[1] == 0 && unit[2] == 1) {
        return 3;
    }
    return 0;
}

} // namespace

const H264DecEntries &SwDecH264Entries()
{
    std::lock_guard<std::mutex> lock(g_entryMutex);
    if (!g_entriesResolved) {
        // Set before the lookup, so an absent library is remembered too: the members stay null and
        // later calls return at once without searching again, until SwDecSeamSetLibrary clears the
        // flag.
        g_entriesResolved = true;
        void *lib = g_seamLibrary != nullptr ? g_seamLibrary : GetH264SwDecHandle();
        g_entries = H264DecEntries{};
        if (lib != nullptr) {
            g_entries.create = reinterpret_cast<decltype(g_entries.create)>(OsDLibrarySym(lib, "IQV264D_Create"));
            g_entries.decode = reinterpret_cast<decltype(g_entries.decode)>(OsDLibrarySym(lib, "IQV264D_Decode"));
            g_entries.del = reinterpret_cast<decltype(g_entries.del)>(OsDLibrarySym(lib, "IQV264D_Delete"));
        }
    }
    return g_entries;
}

// Works as SwDecH264Entries does, with its own flag and handle, so replacing one library leaves
// the other's table alone. Callers test the members for null before using them.
const H265DecEntries &SwDecH265Entries()
{
    std::lock_guard<std::mutex> lock(g_entryMutex);
    if (!g_h265Resolved) {
        g_h265Resolved = true;
        void *lib = g_h265SeamLibrary != nullptr ? g_h265SeamLibrary : GetH265SwDecHandle();
        g_h265 = H265DecEntries{};
        if (lib != nullptr) {
            g_h265.create = reinterpret_cast<decltype(g_h265.create)>(OsDLibrarySym(lib, "IQV265D_Create"));
            g_h265.decode = reinterpret_cast<decltype(g_h265.decode)>(OsDLibrarySym(lib, "IQV265D_DecodeAU"));
            g_h265.del = reinterpret_cast<decltype(g_h265.del)>(OsDLibrarySym(lib, "IQV265D_Delete"));
        }
    }
    return g_h265;
}

void SwDecSeamSetH265Library(void *handle)
{
    std::lock_guard<std::mutex> lock(g_entryMutex);
    g_h265SeamLibrary = handle;
    g_h265Resolved = false;
}

// Only marks the table stale; the next SwDecH264Entries call rewrites it in place. References
// handed out earlier point at that same table and so see the new entries as well.
void SwDecSeamSetLibrary(void *handle)
{
    std::lock_guard<std::mutex> lock(g_entryMutex);
    g_seamLibrary = handle;
    g_entriesResolved = false;
}

void SwDecSeamSetUseDelay(bool useDelay)
{
    g_useDelayOverride.store(useDelay ? 1 : 0);
}

// Shared by all decoders of the process: fetch_add hands each constructor the old value, so ids
// run 0, 1, 2 and differ even when a channel is closed and opened again.
std::atomic<uint32_t> SoftwareDecoder::m_presentGenId{0};

// Leaves the decoder frozen and without threads, library handle or slots; CodecInit supplies
// those. The hold setting is read here once, so a later SwDecSeamSetUseDelay does not change an
// existing decoder.
SoftwareDecoder::SoftwareDecoder(uint32_t channel, VyraVideoCodecTypes codecType)
    : BaseDecoder(channel), m_logChannel(channel), m_codecType(codecType), m_genId(m_presentGenId.fetch_add(1))
{
    SD_INFO_T("start create a decoder %u, codecType %u", channel, static_cast<unsigned>(codecType));
    m_freeze.store(1);
    m_running.store(0);
    const int forced = g_useDelayOverride.load();
    m_useDelay = forced >= 0 ? forced != 0 : XmlAdaptIsSwDecUseDelay();
}

int SoftwareDecoder::CodecInit(const std::unique_ptr<VyraVideoCodecDecParam> &param, void **outHandle)
{
    if (!param) {
        return -1;
    }
    // A private copy, because RequestIFrame reads the callback from it for as long as the decoder
    // lives, long after the caller's record may be gone.
    m_param.reset(new VyraVideoCodecDecParam(*param));
    m_freeze.store(0);
    m_switchFreeze.store(0);
    m_dropCount.store(0);
    m_maxWidth = m_param->maxWidth;
    m_maxHeight = m_param->maxHeight;
    // The parameter record of this engine carries no decoding mode: mode 0 (up to the configured
    // size, 100 ms hold when the hold is on).
    m_decMode = 0;
    if (m_useDelay) {
        if (m_decMode == 0) {
            m_delayMs = 100;
        } else if (m_decMode == 1) {
            m_delayMs = 250;
        }
    }
    if (CreateDecoder(outHandle) != 0) {
        SD_ERR_T("CreateDecoder failed");
        return -1;
    }
    AllocateBuffers();
    StartSoftwareDecode();
    StreamQiCreateParam qi{};
    qi.print = StreamQiPrint;
    qi.ownerId = m_channel;
    // Copies at most one byte less than the field holds; the record was zeroed, so the name stays
    // terminated.
    std::strncpy(qi.name, "Dec", sizeof(qi.name) - 1);
    qi.kind = 2;
    m_streamQi = StreamQiCreate(&qi);
    return 0;
}

int SoftwareDecoder::CreateDecoder(void **outHandle)
{
    CODEC_INFO("CreateDecoder in");
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    CODEC_INFO("CreateDecoder out");
    // Starts as a failure code, so a skipped create call ends in the same error branch as a create
    // call that fails.
    uint32_t rc = 0xFFFFFFFFu;
    void *handle = nullptr;
    if (IsH264()) {
        const H264DecEntries &lib = SwDecH264Entries();
        if (lib.create != nullptr && lib.decode != nullptr && lib.del != nullptr) {
            IQV264D_INIT_PARAM init{};
            // The channel number itself travels in the pointer-sized field; it is not an address
            // and must not be dereferenced.
            init.pUserData = reinterpret_cast<void *>(static_cast<uintptr_t>(m_channel));
            init.iRsolutionInterval = 30;
            init.ifFreeze = 0;
            init.mallocFxn = SoftwareGuardMalloc;
            init.freeFxn = SoftwareGuardFree;
            init.logFxn = SoftwareCodecLog;
            rc = lib.create(&handle, &init);
        }
    } else {
        const H265DecEntries &lib = SwDecH265Entries();
        if (lib.create != nullptr && lib.decode != nullptr && lib.del != nullptr) {
            if (m_decMode == 1) {
                m_maxWidth = 3840;
                m_maxHeight = 2160;
            }
            IQV265D_INIT_PARAM init{};
            init.uiChannelId = m_channel;
            // A limit of 0 means none was given, and each side falls back by itself: 0 x 720
            // becomes 1920 x 720. m_maxWidth and m_maxHeight keep their values.
            init.uiMaxWidth = m_maxWidth != 0 ? m_maxWidth : 1920u;
            init.uiMaxHeight = m_maxHeight != 0 ? m_maxHeight : 1080u;
            init.uiThreadCount = 1;
            init.uiOutputOnComplete = 1;
            init.uiChromaFormat = 1;
            init.uiStartCodeUnits = 1;
            init.uiBitDepth = 8;
            init.uiDisableDeblocking = 0;
            init.uiDisableSao = 0;
            init.uiCheckSeiHash = 1;
            init.uiReserved = 0;
            init.pfnMalloc = SoftwareGuardMalloc;
            init.pfnFree = SoftwareGuardFree;
            init.pfnLog = SoftwareH265CodecLog;
            rc = lib.create(&handle, &init);
        }
    }
    // A library that is not there, or lacks an entry point, fails the creation here.
    if (rc != 0 || handle == nullptr) {
        SD_ERR_T("IQV264D_Create failed! ChannelID[%u], Ret[%#x]", m_logChannel, rc);
        return -1;
    }
    m_decHandle = handle;
    if (outHandle != nullptr) {
        *outHandle = handle;
    }
    return 0;
}

void SoftwareDecoder::AllocateBuffers()
{
    ReturnBuffers();
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    // Slots start without memory; PushBuffer2Decoder allocates for each unit. The free queue holds
    // the indices 0 and 1, and an index is in that queue only while neither the intake nor the
    // decode thread is using the slot.
    m_slots.assign(kSwDecSlotCount, nullptr);
    for (uint32_t i = 0; i < kSwDecSlotCount; ++i) {
        m_freeSlots.Push(static_cast<int>(i));
    }
}

// Frees the unit copies under the state lock, then the idle pictures under the pool lock, never
// holding both at once. Pictures not in m_idle, such as those still with the engine, are left
// alone.
void SoftwareDecoder::ReturnBuffers()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        for (uint8_t *&slot : m_slots) {
            if (slot != nullptr) {
                (void)SoftwareFree(slot);
                slot = nullptr;
            }
        }
        m_slots.clear();
    }
    std::lock_guard<std::mutex> pool(m_poolLock);
    for (OsvGraphicBuffer *b : m_idle) {
        delete b;
    }
    m_idle.clear();
}

// Takes a free slot, lets CheckIfrm judge the unit, then copies and queues it for DecodeLoop. The
// caller keeps its memory and may reuse it on return. A 0 does not prove the unit was queued:
// units arriving after StopReceiveStream are dropped with 0 as well.
int SoftwareDecoder::ProcessBuffer(unsigned char *unit, unsigned length)
{
    if (unit == nullptr || length == 0) {
        SD_ERR_T("stream buffer is null!");
        return -1;
    }
    {
        // Held only for the flag and released before the slot wait below, which can last 100 ms;
        // otherwise StopReceiveStream would be blocked for that time.
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        if (m_stopping.load() != 0) {
            SD_WARN_T("decoder[%u]: can not send buffer to decoder when stoping!", m_logChannel);
            return 0;
        }
    }
    int slot = -1;
    // With two slots, a timeout means the decode thread has freed neither for 100 ms. The unit is
    // lost, so later units that refer to it are useless and the wait for parameter sets begins.
    if (!m_freeSlots.Pop(&slot, kSwDecSlotWaitMs)) {
        SD_ERR_T("decoder[%u] pop input buffer timeout!, size %u", m_logChannel,
                 static_cast<unsigned>(m_freeSlots.Size()));
        EnterIframeWait();
        return -1;
    }
    // On refusal CheckIfrm has already put the slot back; pushing it here too would put the same
    // index in the queue twice and let two units share one slot.
    if (CheckIfrm(slot, unit, length) != 0) {
        SD_ERR_T("decoder[%u] CheckIfrm ret -1, index[%d]", m_logChannel, slot);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    if (PushBuffer2Decoder(slot, unit, length) != 0) {
        SD_ERR_T("decoder[%u] PushBuffer2Decoder failed.", m_logChannel);
        return -1;
    }
    return 0;
}

// A lost unit leaves the decoder without its references until the next parameter sets: the
// sender is asked for them at once (an open-ended stream would otherwise stay frozen).
void SoftwareDecoder::EnterIframeWait()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    // Only the call that changes the flag from 0 to 1 sends a request. Further losses during the
    // same wait add none; RepeatIframeRequestWhileWaiting paces the repeats.
    if (m_isWaitIfr.exchange(1) == 0) {
        m_lastWaitRequestMs = MonotonicMs();
        (void)RequestIFrame();
    }
}

// Has no timer of its own: it runs when a unit is refused during the wait. With refusals at 0, 400
// and 1000 ms after the last request, only the third asks again.
void SoftwareDecoder::RepeatIframeRequestWhileWaiting()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    if (m_isWaitIfr.load() == 0) {
        return;
    }
    uint64_t now = MonotonicMs();
    if (now - m_lastWaitRequestMs >= static_cast<uint64_t>(kSwDecIframeRepeatMs)) {
        m_lastWaitRequestMs = now;
        (void)RequestIFrame();
    }
}

bool SoftwareDecoder::WaitingForIframe()
{
    return m_isWaitIfr.load() != 0;
}

// Decides whether a unit may go on to the decoder. On 0 the slot stays with the caller; on -1 it
// has gone back to the free queue. Outside a wait, any H.264 unit with a start code passes.
int SoftwareDecoder::CheckIfrm(int slot, const unsigned char *unit, unsigned length)
{
    size_t header = unit != nullptr ? NalHeaderOffset(unit, length) : 0;
    if (header == 0) {
        SD_ERR_T("CheckIfrm failed index[%d] no start code or header, length %u", slot, length);
        m_freeSlots.Push(slot);
        return -1;
    }
    if (!IsH264()) {
        return CheckH265(slot, unit + header, length - static_cast<unsigned>(header));
    }
    // The low five bits hold the H.264 unit type: 0x67 gives 7, a sequence parameter set, which
    // ends the wait. A 0x65 slice gives 5 and is still refused, since the decoder would lack its
    // parameter sets.
    uint32_t naluType = unit[header] & 0x1Fu;
    if (m_isWaitIfr.load() == 0 || naluType == 7u) {
        if (naluType == 7u) {
            SD_INFO_T("decoder[%u] recv Ifrm SPS", m_logChannel);
            m_isWaitIfr.store(0);
        }
        return 0;
    }
    SD_ERR_T("CheckIfrm failed index[%d] m_isWaitIfr[%u] naluType[%u] .", slot,
             static_cast<unsigned>(m_isWaitIfr.load()), naluType);
    RepeatIframeRequestWhileWaiting();
    m_freeSlots.Push(slot);
    return -1;
}

int SoftwareDecoder::CheckH265(int slot, const unsigned char *nal, unsigned length)
{
    // The H.265 type sits in bits 1 to 6 of the first header byte: 0x40 gives 32 (video parameter
    // set), 0x42 gives 33 (sequence parameter set). Only 32 ends a wait, because it comes first in
    // the group that the decoder needs.
    uint32_t naluType = (nal[0] >> 1) & 0x3Fu;
    if (m_isWaitIfr.load() == 0 || naluType == 32u) {
        if (naluType == 33u) {
            uint32_t w = 0, h = 0;
            if (!ParseH265SpsSize(nal, length, &w, &h)) {
                SD_ERR_T("ParseSpsWH failed");
                m_freeSlots.Push(slot);
                return -1;
            }
            // The H.265 library was created for a fixed largest size, so a bigger stream is
            // stopped before it reaches the decoder. Either side alone is enough: limits of 1920 x
            // 1080 refuse 1280 x 1088.
            if (m_maxWidth < w || m_maxHeight < h) {
                SD_ERR_T("265spsWH check failed. config w:[%u] h:[%u], real w:[%u] h:[%u]", m_maxWidth, m_maxHeight,
                         w, h);
                m_freeSlots.Push(slot);
                return -1;
            }
        } else if (naluType == 32u) {
            SD_INFO_T("decoder[%u] recv Ifrm VPS", m_logChannel);
            m_isWaitIfr.store(0);
        }
        return 0;
    }
    SD_ERR_T("CheckIfrm failed index[%d] m_isWaitIfr[%u] naluType[%u] .", slot,
             static_cast<unsigned>(m_isWaitIfr.load()), naluType);
    RepeatIframeRequestWhileWaiting();
    m_freeSlots.Push(slot);
    return -1;
}

namespace {

// Reads an RBSP bit by bit; bits past its end read as 0.
class RbspReader {
public:
    explicit RbspReader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    // Takes the highest bit of each byte first. The position moves on even past the end, so
    // callers need no length check: a cut-off set reads as zeros and the next Ue fails on its
    // prefix.
    uint32_t Bit()
    {
        size_t byte = m_pos / 8;
        uint32_t b = byte < m_bytes.size() ? (m_bytes[byte] >> (7 - m_pos % 8)) & 1u : 0u;
        ++m_pos;
        return b;
    }
    // Keeps the last 64 bits read. Longer runs, such as the 88 and 96 bit skips, are used only to
    // move the position.
    uint64_t Bits(int n)
    {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            v = (v << 1) | Bit();
        }
        return v;
    }
    // False for a prefix longer than 32 zero bits (33 counted).
    bool Ue(uint64_t *value)
    {
        // Counts the zeros before the first 1, then adds that many bits: 00101 has two zeros, so
        // (4 - 1) + 1 = 4. The cap of 32 keeps the shift within 64 bits and ends the loop when the
        // data has run out.
        int zeros = 0;
        while (Bit() == 0) {
            if (++zeros >= 33) {
                return false;
            }
        }
        *value = ((uint64_t{1} << zeros) - 1) + Bits(zeros);
        return true;
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

} // namespace

bool ParseH265SpsSize(const uint8_t *nal, size_t length, uint32_t *width, uint32_t *height)
{
    if (nal == nullptr || width == nullptr || height == nullptr) {
        return false;
    }
    std::vector<uint8_t> rbsp;
    rbsp.reserve(length);
    size_t zeros = 0;
    for (size_t i = 0; i < length; ++i) {
        // Drops the 3 that an encoder inserts after two zero bytes: 00 00 03 01 becomes 00 00 01.
        // The count restarts, so the next such byte is found only after two new zeros. Without
        // this step, every field behind it would be read at the wrong bit.
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        rbsp.push_back(nal[i]);
    }
    RbspReader r(std::move(rbsp));
    (void)r.Bits(16); // NAL header
    (void)r.Bits(4);  // sps_video_parameter_set_id
    uint32_t maxSubLayersMinus1 = static_cast<uint32_t>(r.Bits(3));
    // The standard allows 0 to 6 here; 7 marks a damaged or foreign unit.
    if (maxSubLayersMinus1 == 7) {
        return false;
    }
    (void)r.Bit();    // sps_temporal_id_nesting_flag
    (void)r.Bits(96); // general profile, tier, flags and level
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = r.Bit() != 0;
        levelPresent[i] = r.Bit() != 0;
    }
    if (maxSubLayersMinus1 > 0) {
        // When there are sub-layers, the flag pairs are padded to eight, 16 bits in all. For a
        // value of 2, two pairs were read above and six are skipped here. Sub-layer data follows
        // only after this padding.
        for (uint32_t i = maxSubLayersMinus1; i < 8; ++i) {
            (void)r.Bits(2);
        }
    }
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        if (profilePresent[i]) {
            (void)r.Bits(88);
        }
        if (levelPresent[i]) {
            (void)r.Bits(8);
        }
    }
    uint64_t spsId = 0, chroma = 0, picW = 0, picH = 0;
    if (!r.Ue(&spsId) || !r.Ue(&chroma)) {
        return false;
    }
    if (chroma == 3) {
        (void)r.Bit(); // separate_colour_plane_flag
    }
    if (!r.Ue(&picW) || !r.Ue(&picH)) {
        return false;
    }
    uint64_t w = picW, h = picH;
    if (r.Bit() != 0) {
        uint64_t left = 0, right = 0, top = 0, bottom = 0;
        if (!r.Ue(&left) || !r.Ue(&right) || !r.Ue(&top) || !r.Ue(&bottom)) {
            return false;
        }
        // The window is counted in chroma units of 4:2:0 whatever the stream's format.
        if (2 * (left + right) >= picW || 2 * (top + bottom) >= picH) {
            return false;
        }
        // For a coded 1920 x 1088 with a bottom offset of 4, the height is 1088 - 2 * 4 = 1080.
        // The test above has ruled out a zero or wrapped result.
        w = picW - 2 * (left + right);
        h = picH - 2 * (top + bottom);
    }
    // Ue can return values just above 32 bits, which the casts below would silently cut to a small
    // size that passes the limit check.
    if (w > UINT32_MAX || h > UINT32_MAX) {
        return false;
    }
    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
    return true;
}

// Runs under the state lock taken by ProcessBuffer. The slot's previous copy is freed here rather
// than after decoding; that is sound because the index came from the free queue, which the decode
// thread refills only once the library call has returned.
int SoftwareDecoder::PushBuffer2Decoder(int slot, const unsigned char *unit, unsigned length)
{
    if (slot < 0 || static_cast<size_t>(slot) >= m_slots.size()) {
        SD_ERR_T(" PushBuffer2Decoder failed index[%u], size[%d].", static_cast<unsigned>(slot),
                 static_cast<int>(m_slots.size()));
        return -1;
    }
    if (m_slots[slot] != nullptr) {
        (void)SoftwareFree(m_slots[slot]);
        m_slots[slot] = nullptr;
    }
    auto *copy = static_cast<uint8_t *>(SoftwareMalloc(static_cast<int>(length)));
    if (copy == nullptr) {
        SD_ERR_T("malloc buffer failed!");
        m_freeSlots.Push(slot);
        return -1;
    }
    std::memcpy(copy, unit, length);
    m_slots[slot] = copy;
    m_streams.Push(DecoderStreamInfo{slot, copy, length, SystemNowMs()});
    return 0;
}

void SoftwareDecoder::StartSoftwareDecode()
{
    CODEC_INFO("StartSoftwareDecode lock in");
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    CODEC_INFO("StartSoftwareDecode lock out");
    // Must precede the posts, since DecodeLoop tests the flag first and would end at once.
    m_running.store(1);
    m_decodeLooper.reset(new Handler("SwDecodeThreadHandler"));
    // Counted before the task is posted, so a loop that ends quickly cannot lower the count before
    // it was raised.
    AddHandleCnt();
    m_decodeLooper->Post([this] { DecodeLoop(); });
    m_outputLooper.reset(new Handler("SwDecodeOutputHandler"));
    AddHandleCnt();
    m_outputLooper->Post([this] { OutputLoop(); });
}

// Clears the flag, wakes both threads, then ends the handlers. It returns early when the flag is
// already 0, which makes the destructor's call harmless after StopThreads.
void SoftwareDecoder::StopSoftwareDecode()
{
    CODEC_INFO("StopSoftwareDecode lock in");
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        CODEC_INFO("StopSoftwareDecode lock out");
        if (m_running.load() == 0) {
            return;
        }
        m_running.store(0);
        // The decode thread may be asleep in a pop without a timeout, and this record wakes it. It
        // has to follow the cleared flag; otherwise the loop could consume it, still see itself
        // running and sleep again.
        m_streams.Push(DecoderStreamInfo{-1, nullptr, 0, 0});
    }
    {
        // Taken once, so the output thread is either before its wait (and sees the flag) or in
        // it (and gets the notice).
        std::lock_guard<std::mutex> send(m_sendLock);
    }
    m_sendReady.notify_all();
    CODEC_INFO("StopSafty in");
    if (m_outputLooper) {
        m_outputLooper->StopSafty(true);
    }
    CODEC_INFO("StopSafty step");
    if (m_decodeLooper) {
        m_decodeLooper->StopSafty(true);
    }
    CODEC_INFO("StopSafty out");
    m_outputLooper.reset();
    m_decodeLooper.reset();
}

void SoftwareDecoder::AddHandleCnt()
{
    std::lock_guard<std::mutex> lock(m_liveMutex);
    ++m_liveLoops;
}

// DecodeLoop calls this as its last act, after its final use of the library handle. The destructor
// relies on that when it deletes the handle once the count is 0.
void SoftwareDecoder::DecHandleCnt()
{
    {
        std::lock_guard<std::mutex> lock(m_liveMutex);
        --m_liveLoops;
    }
    m_liveCond.notify_all();
}

// The only place where units reach the library, one at a time in arrival order. A timeout of 0
// means waiting without limit; a record with null data carries no unit and just leads back to the
// flag test.
void SoftwareDecoder::DecodeLoop()
{
    while (m_running.load() != 0) {
        DecoderStreamInfo info{};
        if (!m_streams.Pop(&info, 0)) {
            continue;
        }
        if (info.data == nullptr) {
            continue;
        }
        (void)StreamQiIn(m_streamQi, 0, 0);
        if (IsH264()) {
            OnDecode264Buffer(info);
        } else {
            OnDecode265Buffer(info);
        }
    }
    DecHandleCnt();
}

void SoftwareDecoder::OnDecode264Buffer(DecoderStreamInfo &info)
{
    const H264DecEntries &lib = SwDecH264Entries();
    IQV264D_INARGS in{};
    in.pStream = info.data;
    in.iStreamSize = static_cast<int32_t>(info.length);
    in.iNalMode = 1;
    IQV264D_OUTARGS out{};
    uint32_t rc = lib.decode(m_decHandle, &in, &out);
    // Frame types 2 and 3 end a freeze, but only with a clean result. This must come before the
    // checks below, which may freeze again on the same call.
    if (rc == 0 && (out.eFrameType == 2 || out.eFrameType == 3)) {
        m_freeze.store(0);
        m_switchFreeze.store(0);
        m_dropCount.store(0);
        m_profile.store(static_cast<uint32_t>(out.iProfile));
    }
    if (rc == IQV264D_CONCEALED || rc == IQV264D_ERR_SYNTAX) {
        (void)RequestIFrame();
    }
    if (rc != 0) {
        m_freeze.store(1);
        // With limits of exactly 320 x 180, a larger picture such as 1280 x 720 means the
        // parameters lag behind the stream, so output is frozen again and a new I-frame requested.
        // Both sides must exceed the limits.
        SD_ERR_T("IQV264D_Decode failed %#x", rc);
    } else if (m_maxWidth == 320 && m_maxHeight == 180 && out.iWidth > 320 && out.iHeight > 180) {
        SD_INFO_T("wait for dec param update");
        (void)RequestIFrame();
        m_freeze.store(1);
    }
    // The library has finished reading the unit, so the slot can be refilled while the picture is
    // still being handed on. The picture is passed on even after an error, together with the
    // result code.
    m_freeSlots.Push(info.slot);
    if (out.iHasPicture != 0) {
        Push264BufferInOutputQueue(out, static_cast<int>(rc));
    }
}

void SoftwareDecoder::OnDecode265Buffer(DecoderStreamInfo &info)
{
    const H265DecEntries &lib = SwDecH265Entries();
    IH265DEC_INARGS in{};
    in.pStream = info.data;
    in.uiStreamLen = info.length;
    in.uiTimeStampLow = 0;
    in.uiTimeStampHigh = 0;
    in.uiNalMode = 1;
    in.uiEndOfStream = 0;
    IH265DEC_OUTARGS out{};
    uint32_t rc = lib.decode(m_decHandle, &in, &out);
    if (rc != 0) {
        // Compared as signed numbers: the limit 0xF0404001 is -264224767, so 0xF0404002 and small
        // positive codes request an I-frame, while 0xF0404000 does not. Every nonzero result
        // freezes, whether or not it asks.
        if (static_cast<int32_t>(rc) >= static_cast<int32_t>(kSwDecH265RequestFrom)) {
            (void)RequestIFrame();
        }
        m_freeze.store(1);
        SD_ERR_T("IQV265_Decode failed %#x", rc);
    } else if (out.eFrameType == IH265DEC_FRAME_I) {
        m_freeze.store(0);
        m_switchFreeze.store(0);
        m_dropCount.store(0);
    }
    m_freeSlots.Push(info.slot);
    // The library takes one NAL unit per call, so a call that completes no picture (parameter
    // sets, a slice of a picture still open) has nothing to report.
    if (out.uiHasPicture != 0) {
        Push265BufferInOutputQueue(out, static_cast<int>(rc));
    }
}

// Calls the engine's notice function directly on the calling thread, which may be the decode
// thread or the one feeding units; the latter holds the state lock when it comes from the I-frame
// wait. Without a callback it returns -1.
int SoftwareDecoder::RequestIFrame()
{
    if (m_param && m_param->decCallback.decNotify != nullptr) {
        SD_ERR_T("decoder[%u] RequestIFrame", m_logChannel);
        (void)m_param->decCallback.decNotify(m_channel, kSwDecIframeRequest);
        return 0;
    }
    SD_ERR_T("decoder[%u] decNotify is nullptr", m_logChannel);
    return -1;
}

// Only closes the intake. The threads keep running and units already queued are still decoded;
// StopSoftwareDecode ends them.
int SoftwareDecoder::StopReceiveStream()
{
    SD_INFO_T("decoder[%u]: StopReceiveStream", m_logChannel);
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    CODEC_INFO("StopReceiveStream out");
    m_stopping.store(1);
    return 0;
}

void SoftwareDecoder::UpdateDecFrameRate(unsigned fps)
{
    if (fps != m_frameRate) {
        // A rate of 0 stands for unknown and becomes 60, which also keeps the division valid. 30
        // gives 33333 microseconds and 60 gives 16666.
        m_frameRate = fps == 0 ? 60u : fps;
        m_frameIntervalUs.store(1000000u / m_frameRate);
    }
}

// Stops the threads, then waits up to two seconds for the loop count to reach 0 before releasing
// anything.
SoftwareDecoder::~SoftwareDecoder()
{
    StopSoftwareDecode();
    {
        std::unique_lock<std::mutex> lock(m_liveMutex);
        m_liveCond.wait_for(lock, std::chrono::seconds(2), [this] { return m_liveLoops <= 0; });
    }
    if (m_streamQi != 0 && StreamQiDelete(m_streamQi) == 0) {
        m_streamQi = 0;
    }
    ReturnBuffers();
    int live;
    {
        std::lock_guard<std::mutex> lock(m_liveMutex);
        live = m_liveLoops;
    }
    // The handle is deleted only when no loop is left. If one is still counted after the wait, it
    // may be inside the library, so the handle is kept rather than pulled away from it.
    if (live < 1) {
        if (m_decHandle != nullptr) {
            if (IsH264()) {
                const H264DecEntries &lib = SwDecH264Entries();
                if (lib.del != nullptr) {
                    (void)lib.del(m_decHandle);
                }
            } else {
                const H265DecEntries &lib = SwDecH265Entries();
                if (lib.del != nullptr) {
                    (void)lib.del(m_decHandle);
                }
            }
            m_decHandle = nullptr;
        }
        SD_INFO_T("delete decoder success, %u", m_logChannel);
    } else {
        CODEC_INFO("Destroy m_decHandle fail, m_channelID[%u]", m_logChannel);
    }
}
