#include "circle_buffer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "sec6_common.h"
#include "video_master_internal.h"

namespace sec6 {

namespace {

// Buffers are made by several channels' tasks at once.
std::atomic<uint32_t> g_bufferSerial{0};

// Under the address checker each slot of a column's block is followed by a gap kept poisoned, so
// that a write or read past a slot's end is caught as it was when every slot was a block of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSlotGap = 32;
#else
constexpr size_t kSlotGap = 0;
#endif

// Each slot starts on 16 bytes, as a block of its own did (and on the checker's granule), and
// a slot of no bytes still has an address of its own.
size_t SlotStride(uint32_t slotBytes)
{
    const size_t bytes = slotBytes == 0 ? 1 : slotBytes;
    return (bytes + 15) / 16 * 16 + kSlotGap;
}

} // namespace

TCircleVoidBuffer3D::TCircleVoidBuffer3D()
    : m_(0), n_(0), slotBytes_(0), head_(0), slots_(nullptr), erased_(nullptr), ersPerCol_(nullptr),
      parityPerCol_(nullptr)
{
    std::snprintf(name_, sizeof(name_), "buf_%u", g_bufferSerial.fetch_add(1));
}

TCircleVoidBuffer3D::~TCircleVoidBuffer3D() { release(); }

void TCircleVoidBuffer3D::release()
{
    if (slots_ != nullptr) {
        for (uint32_t c = 0; c < m_; ++c) {
            delete[] slots_[c];
        }
        delete[] slots_;
    }
    if (pool_ != nullptr) {
        for (uint32_t c = 0; c < m_; ++c) {
            if (pool_[c] != nullptr) {
#if defined(__SANITIZE_ADDRESS__)
                ASAN_UNPOISON_MEMORY_REGION(pool_[c], static_cast<size_t>(n_ == 0 ? 1 : n_) * SlotStride(slotBytes_));
#endif
                std::free(pool_[c]);
            }
        }
        delete[] pool_;
    }
    pool_ = nullptr;
    if (erased_ != nullptr) {
        for (uint32_t c = 0; c < m_; ++c) {
            delete[] erased_[c];
        }
        delete[] erased_;
    }
    delete[] ersPerCol_;
    delete[] parityPerCol_;
    delete[] written_;
    written_ = nullptr;
    slots_ = nullptr;
    erased_ = nullptr;
    ersPerCol_ = nullptr;
    parityPerCol_ = nullptr;
    m_ = n_ = slotBytes_ = head_ = 0;
    complete_ = false;
}

void TCircleVoidBuffer3D::init(uint32_t m, uint32_t n, uint32_t slotBytes, uint32_t *err)
{
    uint32_t e = 0;
    if (m == 0 || n == 0 || slotBytes == 0) {
        e = 0xFFFFFFFFu;
    }
    // Sizes never change once set: a second init starts from nothing rather than leaking.
    release();
    m_ = m;
    n_ = n;
    slotBytes_ = slotBytes;
    head_ = 0;
    slots_ = new (std::nothrow) uint8_t **[m]();
    erased_ = new (std::nothrow) uint8_t *[m]();
    if (slots_ == nullptr || erased_ == nullptr) {
        if (err != nullptr) {
            *err = 0xFFFFFFFFu;
        }
        return;
    }
    ersPerCol_ = new (std::nothrow) int32_t[m]();
    parityPerCol_ = new (std::nothrow) uint32_t[m]();
    written_ = new (std::nothrow) uint32_t[static_cast<size_t>(m) * n]();
    if (ersPerCol_ == nullptr || parityPerCol_ == nullptr || written_ == nullptr) {
        e = 0xFFFFFFFFu;
    }
    for (uint32_t c = 0; c < m; ++c) {
        slots_[c] = new (std::nothrow) uint8_t *[n]();
        erased_[c] = Sec6NewZeroedBytes(n);
        if (slots_[c] == nullptr || erased_[c] == nullptr) {
            e = 0xFFFFFFFFu;
        }
    }
    if (!makeSlots()) {
        e = 0xFFFFFFFFu;
    }
    if (e != 0) {
        VM_LOG_ERR("malloc error, name[%s]", name_);
    }
    complete_ = allMade();
    if (err != nullptr) {
        *err = e;
    }
}

bool TCircleVoidBuffer3D::makeSlots()
{
    if (pool_ != nullptr) {
        return true;
    }
    const size_t stride = SlotStride(slotBytes_);
    // A block a column: small enough for the allocator's pools, which a block of the whole ring
    // (half a megabyte for a decoder) is not, and one made and freed per channel start then cost
    // the system's page faults.
    pool_ = new (std::nothrow) uint8_t *[m_ == 0 ? 1 : m_]();
    if (pool_ == nullptr) {
        return false;
    }
    bool made = true;
    for (uint32_t c = 0; c < m_; ++c) {
        pool_[c] = static_cast<uint8_t *>(std::calloc(n_ == 0 ? 1 : n_, stride));
        if (pool_[c] == nullptr) {
            made = false;
            continue;
        }
        if (slots_[c] == nullptr) {
            continue;
        }
        for (uint32_t r = 0; r < n_; ++r) {
            uint8_t *slot = pool_[c] + static_cast<size_t>(r) * stride;
            slots_[c][r] = slot;
#if defined(__SANITIZE_ADDRESS__)
            ASAN_POISON_MEMORY_REGION(slot + slotBytes_, stride - slotBytes_);
#endif
        }
    }
    return made;
}

bool TCircleVoidBuffer3D::ready() const { return complete_; }

bool TCircleVoidBuffer3D::allMade() const
{
    if (slots_ == nullptr || erased_ == nullptr || ersPerCol_ == nullptr || parityPerCol_ == nullptr ||
        written_ == nullptr || m_ == 0 || n_ == 0 || slotBytes_ == 0) {
        return false;
    }
    for (uint32_t c = 0; c < m_; ++c) {
        if (slots_[c] == nullptr || erased_[c] == nullptr) {
            return false;
        }
        for (uint32_t r = 0; r < n_; ++r) {
            if (slots_[c][r] == nullptr) {
                return false;
            }
        }
    }
    return true;
}

void TCircleVoidBuffer3D::clear()
{
    if (slots_ == nullptr || erased_ == nullptr) {
        return;
    }
    if (pool_ == nullptr) {
        VM_LOG_ERR("name[%s] buf, slots of m[%u] n[%u] missing", name_, m_, n_);
        (void)makeSlots();
    }
    for (uint32_t c = 0; c < m_; ++c) {
        if (slots_[c] == nullptr || erased_[c] == nullptr) {
            continue;
        }
        for (uint32_t r = 0; r < n_; ++r) {
            // As on a tick, only what was written can be non-zero: a decoder's reset clears its
            // rings whole, most of whose slots a short group never touched.
            uint32_t *written = written_ != nullptr ? &written_[static_cast<size_t>(c) * n_ + r] : nullptr;
            const uint32_t w = written != nullptr ? *written : slotBytes_;
            if (slots_[c][r] != nullptr && w != 0) {
                std::memset(slots_[c][r], 0, w);
            }
            if (written != nullptr) {
                *written = 0;
            }
            erased_[c][r] = 0;
        }
    }
    if (ersPerCol_ != nullptr && parityPerCol_ != nullptr) {
        std::memset(ersPerCol_, 0, sizeof(int32_t) * m_);
        std::memset(parityPerCol_, 0, sizeof(uint32_t) * m_);
    }
    head_ = 0;
}

void TCircleVoidBuffer3D::tickCol()
{
    if (m_ == 0 || slots_ == nullptr || erased_ == nullptr) {
        return;
    }
    head_ = (head_ + 1) % m_;
    if (slots_[head_] != nullptr) {
        uint32_t *written = written_ != nullptr ? written_ + static_cast<size_t>(head_) * n_ : nullptr;
        for (uint32_t r = 0; r < n_; ++r) {
            const uint32_t w = written != nullptr ? written[r] : slotBytes_;
            if (slots_[head_][r] != nullptr && w != 0) {
                std::memset(slots_[head_][r], 0, w);
            }
            if (written != nullptr) {
                written[r] = 0;
            }
        }
    }
    if (erased_[head_] != nullptr) {
        std::memset(erased_[head_], 0, n_);
    }
    if (ersPerCol_ != nullptr && parityPerCol_ != nullptr) {
        ersPerCol_[head_] = 0;
        parityPerCol_[head_] = 0;
    }
}

uint8_t *TCircleVoidBuffer3D::reuseSlot(uint32_t k, uint32_t row, uint32_t bytes)
{
    uint8_t *slot = writeSlot(k, row, 0);
    if (slot == nullptr) {
        return nullptr;
    }
    const uint32_t b = bytes < slotBytes_ ? bytes : slotBytes_;
    if (written_ == nullptr) {
        std::memset(slot + b, 0, slotBytes_ - b);
        return slot;
    }
    uint32_t &w = written_[static_cast<size_t>(colIndex(k)) * n_ + row];
    if (w > b) {
        std::memset(slot + b, 0, w - b);
    }
    w = b;
    return slot;
}

void TCircleVoidBuffer3D::setMissing(uint32_t k, uint32_t row, bool missing)
{
    if (erased_ == nullptr || k >= m_ || row >= n_) {
        return;
    }
    uint8_t *col = erased_[colIndex(k)];
    if (col != nullptr) {
        col[row] = missing ? 1 : 0;
    }
}

void TCircleVoidBuffer3D::setMissingRows(uint32_t k, uint32_t from, uint32_t to, bool missing)
{
    if (erased_ == nullptr || k >= m_) {
        return;
    }
    uint8_t *col = erased_[colIndex(k)];
    const uint32_t end = to < n_ ? to : n_;
    if (col != nullptr && from < end) {
        std::memset(col + from, missing ? 1 : 0, end - from);
    }
}

} // namespace sec6
