// A record stream's backlog: the fragments the loop thread took from the server, in order, in
// one ring of bytes and one ring of fragment lengths, both sized when the stream starts, so
// taking and reading a fragment allocates nothing. When either ring is full the oldest fragments
// go first, as the server drops the oldest of a backlog nobody reads, and what went is counted for
// the reader to tell. Not locked: its owner holds the lock that guards it.
#ifndef AUDIODEV_RECORD_RING_H
#define AUDIODEV_RECORD_RING_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace audiodev {

class RecordRing {
public:
    // Room for `bytes` bytes in at most `fragments` fragments; what was held is dropped.
    void Reset(size_t bytes, size_t fragments)
    {
        bytes_.assign(bytes, 0);
        lengths_.assign(fragments, 0);
        head_ = used_ = lengthHead_ = count_ = 0;
        dropped_ = 0;
    }

    bool Empty() const { return count_ == 0; }
    size_t Bytes() const { return used_; }
    size_t Fragments() const { return count_; }
    // Bytes dropped since the reset because the ring was full (a reader that fell behind).
    uint64_t Dropped() const { return dropped_; }

    // Adds a fragment of n bytes, or of n bytes of silence when data is null. A fragment larger
    // than the whole ring keeps its last bytes.
    void Push(const void *data, size_t n)
    {
        if (bytes_.empty() || lengths_.empty() || n == 0) {
            return;
        }
        const auto *p = static_cast<const uint8_t *>(data);
        if (n > bytes_.size()) {
            dropped_ += n - bytes_.size();
            p = (p != nullptr) ? p + (n - bytes_.size()) : nullptr;
            n = bytes_.size();
        }
        while (count_ > 0 && (used_ + n > bytes_.size() || count_ == lengths_.size())) {
            dropped_ += lengths_[lengthHead_];
            Drop();
        }
        size_t at = (head_ + used_) % bytes_.size();
        size_t left = n;
        while (left > 0) {
            const size_t run = (left < bytes_.size() - at) ? left : bytes_.size() - at;
            if (p != nullptr) {
                memcpy(&bytes_[at], p, run);
                p += run;
            } else {
                memset(&bytes_[at], 0, run);
            }
            left -= run;
            at = (at + run) % bytes_.size();
        }
        used_ += n;
        lengths_[(lengthHead_ + count_) % lengths_.size()] = static_cast<uint32_t>(n);
        ++count_;
    }

    // Takes the oldest fragment: copies at most capacity of its bytes into out (when not null)
    // and gives its whole length; 0 when none is held.
    size_t Pop(void *out, size_t capacity)
    {
        if (count_ == 0) {
            return 0;
        }
        const size_t n = lengths_[lengthHead_];
        auto *q = static_cast<uint8_t *>(out);
        size_t want = (q != nullptr) ? (n < capacity ? n : capacity) : 0;
        size_t at = head_;
        while (want > 0) {
            const size_t run = (want < bytes_.size() - at) ? want : bytes_.size() - at;
            memcpy(q, &bytes_[at], run);
            q += run;
            want -= run;
            at = (at + run) % bytes_.size();
        }
        Drop();
        return n;
    }

private:
    void Drop()
    {
        const size_t n = lengths_[lengthHead_];
        head_ = (head_ + n) % bytes_.size();
        used_ -= n;
        lengthHead_ = (lengthHead_ + 1) % lengths_.size();
        --count_;
    }

    std::vector<uint8_t> bytes_;
    std::vector<uint32_t> lengths_;
    size_t head_ = 0;        // first byte of the oldest fragment
    size_t used_ = 0;
    size_t lengthHead_ = 0;  // length of the oldest fragment
    size_t count_ = 0;
    uint64_t dropped_ = 0;
};

}  // namespace audiodev

#endif
