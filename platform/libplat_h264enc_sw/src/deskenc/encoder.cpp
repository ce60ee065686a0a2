// The desktop encoder's pictures: buffers, slices on their threads, parameter sets, the rate
// control's QP and what the next picture learns from this one.
#include "encoder.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sys/mman.h>

#include "encoder_internal.h"

namespace deskenc {

namespace {

constexpr int kMaxThreads = 8;
constexpr uint8_t kNotCoded = 0xFF;

} // namespace

// Threads that code the slices after the first while the caller codes the first.
class Workers {
public:
    explicit Workers(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back([this, i] { Run(i); });
        }
    }
    ~Workers()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_start.notify_all();
        for (auto &t : m_threads) {
            t.join();
        }
    }
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;

    // Runs job(1) .. job(count) on the threads and job(0) on the caller; returns when all ended.
    template <typename F>
    void RunAll(F &&job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = [&job](int i) { job(i + 1); };
            m_pending = static_cast<int>(m_threads.size());
            ++m_generation;
        }
        m_start.notify_all();
        job(0);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_pending == 0; });
        m_job = nullptr;
    }

private:
    void Run(int index)
    {
        (void)pthread_setname_np(pthread_self(), "H264E_SLICE"); // as a thread listing shows it
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_start.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop) {
                return;
            }
            seen = m_generation;
            auto job = m_job;
            lock.unlock();
            job(index);
            lock.lock();
            if (--m_pending == 0) {
                m_done.notify_one();
            }
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_start, m_done;
    std::function<void(int)> m_job;
    int m_pending = 0;
    uint64_t m_generation = 0;
    bool m_stop = false;
};

PageBlock::~PageBlock()
{
    Release();
}

PageBlock::PageBlock(PageBlock &&other) noexcept : m_data(other.m_data), m_size(other.m_size)
{
    other.m_data = nullptr;
    other.m_size = 0;
}

PageBlock &PageBlock::operator=(PageBlock &&other) noexcept
{
    if (this != &other) {
        Release();
        m_data = other.m_data;
        m_size = other.m_size;
        other.m_data = nullptr;
        other.m_size = 0;
    }
    return *this;
}

void PageBlock::Release()
{
    if (m_data != nullptr) {
        (void)munmap(m_data, m_size);
    }
    m_data = nullptr;
    m_size = 0;
}

bool PageBlock::Allocate(size_t size)
{
    if (m_data != nullptr && m_size == size) {
        return true;
    }
    Release();
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return false;
    }
    m_data = static_cast<uint8_t *>(p);
    m_size = size;
    return true;
}

bool Plane::Allocate(int w, int h, int padding)
{
    width = w;
    height = h;
    pad = padding;
    stride = (w + 2 * padding + 31) & ~31;
    if (!memory.Allocate(static_cast<size_t>(stride) * (h + 2 * padding))) {
        origin = nullptr;
        return false;
    }
    origin = memory.data() + static_cast<size_t>(padding) * stride + padding;
    return true;
}

void Plane::Extend()
{
    if (pad == 0) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        uint8_t *row = origin + static_cast<ptrdiff_t>(y) * stride;
        std::memset(row - pad, row[0], static_cast<size_t>(pad));
        std::memset(row + width, row[width - 1], static_cast<size_t>(pad));
    }
    const size_t rowBytes = static_cast<size_t>(width + 2 * pad);
    uint8_t *first = origin - pad;
    uint8_t *last = origin + static_cast<ptrdiff_t>(height - 1) * stride - pad;
    for (int y = 1; y <= pad; ++y) {
        std::memcpy(first - static_cast<ptrdiff_t>(y) * stride, first, rowBytes);
        std::memcpy(last + static_cast<ptrdiff_t>(y) * stride, last, rowBytes);
    }
}

bool Frame::Allocate(int codedWidth, int codedHeight)
{
    return plane[0].Allocate(codedWidth, codedHeight, kLumaPad) &&
           plane[1].Allocate(codedWidth / 2, codedHeight / 2, kLumaPad / 2) &&
           plane[2].Allocate(codedWidth / 2, codedHeight / 2, kLumaPad / 2);
}

bool Supports(const Config &c)
{
    return c.width >= 16 && c.height >= 16 && c.width <= 4096 && c.height <= 4096 && c.width % 2 == 0 &&
           c.height % 2 == 0 && c.frameRate > 0.0 && c.bitRate > 0 && c.threads >= 1 && c.threads <= kMaxThreads &&
           c.minQp >= 0 && c.maxQp <= 51 && c.minQp <= c.maxQp;
}

Encoder::Encoder() : m_state(new State()) {}

Encoder::~Encoder()
{
    delete m_state->workers;
}

bool Encoder::IsOpen() const
{
    return m_state->open;
}

bool Encoder::Open(const Config &config)
{
    if (!Supports(config)) {
        return false;
    }
    State &s = *m_state;
    const int mbWidth = (config.width + 15) / 16, mbHeight = (config.height + 15) / 16;
    const int threads = std::min(config.threads, mbHeight);
    if (s.workers == nullptr || static_cast<int>(s.slices.size()) != threads) {
        delete s.workers;
        s.workers = threads > 1 ? new Workers(threads - 1) : nullptr;
    }
    s.config = config;
    s.config.threads = threads;
    if (s.mbWidth != mbWidth || s.mbHeight != mbHeight || !s.open) {
        const bool allocated = s.ref.Allocate(mbWidth * 16, mbHeight * 16) && s.cur.Allocate(mbWidth * 16, mbHeight * 16) &&
                               s.lastSrc.plane[0].Allocate(mbWidth * 16, mbHeight * 16, 0) &&
                               s.lastSrc.plane[1].Allocate(mbWidth * 8, mbHeight * 8, 0) &&
                               s.lastSrc.plane[2].Allocate(mbWidth * 8, mbHeight * 8, 0);
        if (!allocated) {
            s.open = false;
            s.mbWidth = s.mbHeight = 0;
            return false;
        }
    }
    s.mbWidth = mbWidth;
    s.mbHeight = mbHeight;
    const size_t count = static_cast<size_t>(mbWidth) * mbHeight;
    s.mbs.assign(count, MbInfo());
    s.lastMv.assign(2 * count, 0);
    s.codedQp.assign(count, kNotCoded);
    s.sameInBoth.assign(count, 0);
    s.pendingQp.assign(count, kNoChange);
    s.changed.assign(count, 1);
    s.commonMvCount = 0;
    s.lastCameraLike = false;
    s.haveLast = false;
    s.slices.assign(static_cast<size_t>(threads), SliceJob());
    for (int i = 0; i < threads; ++i) {
        s.slices[static_cast<size_t>(i)].firstRow = mbHeight * i / threads;
        s.slices[static_cast<size_t>(i)].endRow = mbHeight * (i + 1) / threads;
    }
    s.rate.Open(config.bitRate, config.frameRate, config.width * config.height, config.minQp, config.maxQp);
    s.forceIdr = true;
    s.frameNum = 0;
    s.pocLsb = 0;
    s.open = true;
    return true;
}

void Encoder::SetRates(uint32_t bitRate, uint32_t maxBitRate, double frameRate)
{
    State &s = *m_state;
    s.config.bitRate = bitRate;
    s.config.maxBitRate = maxBitRate;
    if (frameRate > 0.0) {
        s.config.frameRate = frameRate;
    }
    s.rate.SetRates(bitRate, frameRate);
}

namespace {

// Codes s.picture at s.qp into out: parameter sets ahead of an IDR picture, then the slices. The
// first try of a picture finds what changed since the last one; a try again reuses that.
void CodePicture(Encoder::State &s, Output &out, bool findChanges)
{
    out.bytes.clear();
    out.units.clear();
    out.idr = s.idr;
    out.qp = s.qp;
    auto unit = [&](uint32_t refIdc, uint32_t type, BitWriter &bw) {
        const size_t at = out.bytes.size();
        AppendNal(out.bytes, refIdc, type, bw.Data(), bw.ByteCount());
        out.units.push_back({at, out.bytes.size() - at, type});
    };
    if (s.idr) {
        BitWriter &bw = s.slices[0].bits;
        WriteSps(s.config, s.mbWidth, s.mbHeight, bw);
        unit(3, 7, bw);
        WritePps(bw);
        unit(3, 8, bw);
    }
    std::fill(s.pendingQp.begin(), s.pendingQp.end(), kNoChange);
    auto code = [&s, findChanges](int i) {
        SliceJob &job = s.slices[static_cast<size_t>(i)];
        job.bits.Reset();
        job.skipped = job.inter = job.intra = job.stillSkipped = 0;
        job.changed = job.found = 0;
        if (findChanges) {
            FindChanges(s, job);
        }
        WriteSliceHeader(s, job.firstRow * s.mbWidth, job.bits);
        EncodeSliceData(s, job);
    };
    if (s.workers != nullptr) {
        s.workers->RunAll(code);
    } else {
        code(0);
    }
    for (SliceJob &job : s.slices) {
        unit(s.idr ? 3 : 2, s.idr ? 5 : 1, job.bits);
    }
}

// What the next picture starts from: this picture's vectors and the ones it used most, and
// whether it looked like a camera's (`everywhere`: it changed so).
void Remember(Encoder::State &s, bool everywhere)
{
    const size_t count = s.mbs.size();
    struct Tally {
        int16_t x, y;
        int n;
    };
    Tally top[8] = {};
    int tallies = 0;
    size_t moved = 0;
    for (size_t i = 0; i < count; ++i) {
        const MbInfo &m = s.mbs[i];
        const int16_t x = m.intra != 0 ? 0 : m.mvx, y = m.intra != 0 ? 0 : m.mvy;
        s.lastMv[2 * i] = x;
        s.lastMv[2 * i + 1] = y;
        if (x == 0 && y == 0) {
            continue;
        }
        ++moved;
        int k = 0;
        while (k < tallies && (top[k].x != x || top[k].y != y)) {
            ++k;
        }
        if (k < tallies) {
            ++top[k].n;
        } else if (tallies < 8) {
            top[tallies++] = {x, y, 1};
        } else {
            // A full tally forgets its rarest vector for a new one.
            int rarest = 0;
            for (int j = 1; j < 8; ++j) {
                rarest = top[j].n < top[rarest].n ? j : rarest;
            }
            top[rarest] = {x, y, 1};
        }
    }
    s.lastCameraLike = everywhere && 16 * moved >= count;
    s.commonMvCount = std::min(tallies, 3);
    for (int k = 0; k < s.commonMvCount; ++k) {
        int most = k;
        for (int j = k + 1; j < tallies; ++j) {
            most = top[j].n > top[most].n ? j : most;
        }
        std::swap(top[k], top[most]);
        s.commonMv[k][0] = top[k].x;
        s.commonMv[k][1] = top[k].y;
    }
    s.haveLast = true;
}

// The step at which a P picture coded again at `qp` or finer codes something the first try did
// not, or 0 for none: `qp` itself where a macroblock changed, else the step that refines the
// coarsest still macroblock (a still screen after a fade gains nothing at a step that keeps it).
int RefiningQp(const Encoder::State &s, int qp)
{
    for (const SliceJob &job : s.slices) {
        if (job.changed != 0) {
            return qp;
        }
    }
    int coarsest = -1;
    for (const uint8_t coded : s.codedQp) {
        if (coded != kNotCoded) {
            coarsest = std::max<int>(coarsest, coded);
        }
    }
    const int refining = std::min(qp, coarsest - kRefineSlack - 1);
    return refining >= std::max(s.config.minQp, kMinCodedQp) ? refining : 0;
}

uint64_t Bits(const Output &out)
{
    return static_cast<uint64_t>(out.bytes.size()) * 8u;
}

} // namespace

bool Encoder::Encode(const Picture &picture, bool idr, int fixedQp, uint64_t maxFixedBits, Output &out)
{
    State &s = *m_state;
    if (!s.open || picture.plane[0] == nullptr || picture.plane[1] == nullptr || picture.plane[2] == nullptr ||
        picture.stride[0] < s.config.width || picture.stride[1] < s.config.width / 2 ||
        picture.stride[2] < s.config.width / 2) {
        return false;
    }
    s.picture = &picture;
    s.idr = idr || s.forceIdr;
    if (s.idr) {
        s.frameNum = 0;
        s.pocLsb = 0;
    }
    bool fixed = s.idr && fixedQp >= 1 && fixedQp <= 51;
    s.qp = fixed ? std::max(fixedQp, kMinCodedQp) : s.rate.NextQp(s.idr);
    CodePicture(s, out, true);
    if (fixed && maxFixedBits != 0 && Bits(out) > maxFixedBits) {
        // Too dear at the fixed step: the same picture again at the step its size says fits the
        // budget (bits fall by about half for every 6 steps), once more if that still does not.
        // Nothing of a try has left, and a try changes nothing the picture is coded from.
        for (int attempt = 0; attempt < 2 && Bits(out) > maxFixedBits && s.qp < s.config.maxQp; ++attempt) {
            const double ratio = static_cast<double>(Bits(out)) / static_cast<double>(maxFixedBits);
            const int step = static_cast<int>(std::ceil(6.0 * std::log2(ratio)));
            s.qp = std::min(s.config.maxQp, s.qp + std::max(step, 1));
            CodePicture(s, out, false);
        }
    }
    if (!fixed) {
        // A picture far dearer than the rate control expected (the first picture of a share, a
        // new window over the whole screen) is coded again at the step its size calls for, so
        // that it does not hold the link for a second.
        const int coarser = s.rate.RecodeQp(s.idr, s.qp, Bits(out));
        if (coarser > s.qp) {
            s.qp = coarser;
            CodePicture(s, out, false);
        } else if (int finer = s.rate.FinerQp(s.idr, s.qp, Bits(out)); finer != 0 && finer < s.qp &&
                                                                        (s.idr || (finer = RefiningQp(s, finer)) != 0)) {
            // A first picture far cheaper than its share (a plain page, a slide) starts finer
            // rather than being refined over the next pictures; a P picture that would leave the
            // link idle is coded again where that refines something.
            s.qp = finer;
            CodePicture(s, out, false);
        }
    }
    out.macroblocks = static_cast<uint32_t>(s.mbs.size());
    out.changed = out.found = 0;
    // Each slice keeps its own rows, on its own thread (the new source of a changed picture is
    // most of a picture to copy).
    auto keep = [&s](int i) { KeepPicture(s, s.slices[static_cast<size_t>(i)]); };
    if (s.workers != nullptr) {
        s.workers->RunAll(keep);
    } else {
        keep(0);
    }
    for (const SliceJob &job : s.slices) {
        out.changed += job.changed;
        out.found += job.found;
    }
    // The shares of changed and found macroblocks the library's choice of encoder takes for a camera's.
    const bool everywhere = !s.idr && 10 * out.changed >= 6 * out.macroblocks && 2 * out.found < out.changed;
    s.rate.Coded(s.idr, s.qp, Bits(out), everywhere);
    Remember(s, everywhere);
    std::swap(s.ref, s.cur);
    for (Plane &p : s.ref.plane) {
        p.Extend();
    }
    if (s.idr) {
        ++s.idrPicId;
        s.idrPicId &= 0xFFFF;
    }
    s.forceIdr = false;
    s.frameNum = (s.frameNum + 1) & 0xFFFF;
    s.pocLsb = (s.pocLsb + 2) & 0xFFFF;
    s.picture = nullptr;
    return true;
}

const uint8_t *Encoder::ReconstructedPlane(int plane, int *stride) const
{
    const State &s = *m_state;
    if (!s.open || plane < 0 || plane > 2) {
        return nullptr;
    }
    if (stride != nullptr) {
        *stride = s.ref.plane[plane].stride;
    }
    return s.ref.plane[plane].origin;
}

} // namespace deskenc
