// A ring of frame columns, each with a fixed number of packet slots of a fixed size and per-slot
// "missing" flags, on which the sliding-window codec works. Column k back is k frames older than
// the newest one (k = 0).
#ifndef SEC6_CIRCLE_BUFFER_H
#define SEC6_CIRCLE_BUFFER_H

#include <cstddef>
#include <cstdint>

namespace sec6 {

class TCircleVoidBuffer3D {
public:
    TCircleVoidBuffer3D();
    ~TCircleVoidBuffer3D();
    TCircleVoidBuffer3D(const TCircleVoidBuffer3D &) = delete;
    TCircleVoidBuffer3D &operator=(const TCircleVoidBuffer3D &) = delete;

    // Sizes the ring once. *err becomes 0xFFFFFFFF when a size is 0 or an allocation failed;
    // allocation is still attempted for a zero size.
    void init(uint32_t m, uint32_t n, uint32_t slotBytes, uint32_t *err);
    // Zeroes every slot, flag and counter and puts the head back at 0.
    void clear();
    // Makes the oldest column the new, zeroed newest one.
    void tickCol();

    uint32_t columns() const { return m_; }
    uint32_t rows() const { return n_; }
    uint32_t slotBytes() const { return slotBytes_; }
    uint32_t head() const { return head_; }
    const char *name() const { return name_; }

    // Index of the column k back; k < columns().
    // Asked for every slot a parity reads: a subtraction for k < columns(), not a division.
    uint32_t colIndex(uint32_t k) const
    {
        if (k < m_) {
            return head_ >= k ? head_ - k : head_ + m_ - k;
        }
        return m_ == 0 ? 0 : (head_ + 2 * m_ - k) % m_;
    }
    // Null when the slot does not exist (outside the sizes or not allocated).
    // These are asked for every row of every parity: defined here, inline.
    // A slot handed out by slot() may be written whole: the tick that reuses its column zeroes it
    // whole. readSlot() is for reading only; writeSlot() for a writer of its first `bytes` alone,
    // so that the tick zeroes only what was written (a short group leaves most rows untouched).
    uint8_t *slot(uint32_t k, uint32_t row) const { return writeSlot(k, row, slotBytes_); }
    const uint8_t *readSlot(uint32_t k, uint32_t row) const
    {
        if (slots_ == nullptr || k >= m_ || row >= n_) {
            return nullptr;
        }
        uint8_t **col = slots_[colIndex(k)];
        return col == nullptr ? nullptr : col[row];
    }
    uint8_t *writeSlot(uint32_t k, uint32_t row, uint32_t bytes) const
    {
        if (slots_ == nullptr || k >= m_ || row >= n_) {
            return nullptr;
        }
        const uint32_t c = colIndex(k);
        uint8_t **col = slots_[c];
        if (col == nullptr) {
            return nullptr;
        }
        if (written_ != nullptr) {
            uint32_t &w = written_[static_cast<size_t>(c) * n_ + row];
            const uint32_t b = bytes < slotBytes_ ? bytes : slotBytes_;
            w = b > w ? b : w;
        }
        return col[row];
    }
    // For a writer of exactly its first `bytes` bytes, who leaves the slot's other bytes zero:
    // what an earlier writer left past them (a longer block of a group whose column never
    // ticked) is zeroed here, so that no stale byte stays behind the new block.
    uint8_t *reuseSlot(uint32_t k, uint32_t row, uint32_t bytes);
    // The newest-first walks of a whole column: its slots and its missing flags (a byte a row),
    // null when the column does not exist.
    const uint8_t *const *columnSlots(uint32_t k) const
    {
        return slots_ == nullptr || k >= m_ ? nullptr : slots_[colIndex(k)];
    }
    const uint8_t *columnFlags(uint32_t k) const
    {
        return erased_ == nullptr || k >= m_ ? nullptr : erased_[colIndex(k)];
    }
    bool isMissing(uint32_t k, uint32_t row) const
    {
        if (erased_ == nullptr || k >= m_ || row >= n_) {
            return false;
        }
        const uint8_t *col = erased_[colIndex(k)];
        return col != nullptr && col[row] != 0;
    }
    void setMissing(uint32_t k, uint32_t row, bool missing);
    // The same for the rows [from, to) of column k (to is cut at rows()).
    void setMissingRows(uint32_t k, uint32_t from, uint32_t to, bool missing);
    int32_t &ersPerCol(uint32_t k) { return ersPerCol_[colIndex(k)]; }
    int32_t ersPerCol(uint32_t k) const { return ersPerCol_[colIndex(k)]; }
    uint32_t &parityPerCol(uint32_t k) { return parityPerCol_[colIndex(k)]; }
    uint32_t parityPerCol(uint32_t k) const { return parityPerCol_[colIndex(k)]; }
    // True once init has made every table and slot (noted by init: the codecs ask for every group).
    bool ready() const;

private:
    void release();
    bool allMade() const;
    // Makes every column's slots in a zeroed block (pool_), unless they are there; false when a
    // block could not be made.
    bool makeSlots();

    uint32_t m_;
    uint32_t n_;
    uint32_t slotBytes_;
    bool complete_ = false;
    uint32_t head_;
    uint8_t ***slots_;
    uint8_t **erased_;
    int32_t *ersPerCol_;
    uint32_t *parityPerCol_;
    // Per slot (column-major), how many of its first bytes may be non-zero.
    uint32_t *written_ = nullptr;
    // The slots of each column in one block: a ring of a decoder holds hundreds, which made and
    // freed one by one cost more than decoding a short group.
    uint8_t **pool_ = nullptr;
    char name_[16];
};

} // namespace sec6

#endif
