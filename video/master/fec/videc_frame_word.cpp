#include "videc_frame_word.h"

#include <cstring>

namespace videc {
namespace {

constexpr uint32_t kHeadLen = 12;

uint32_t TsOf(const uint8_t *rtp)
{
    return (uint32_t{rtp[4]} << 24) | (uint32_t{rtp[5]} << 16) | (uint32_t{rtp[6]} << 8) | rtp[7];
}

} // namespace

void FrameWordsReset(FrameWords *w)
{
    if (w != nullptr) {
        std::memset(w, 0, sizeof *w);
    }
}

void FrameWordsNote(FrameWords *w, const uint8_t *rtp, uint32_t len)
{
    if (w == nullptr || rtp == nullptr || len < kHeadLen) {
        return;
    }
    const uint32_t ts = TsOf(rtp);
    const uint32_t n = w->udwCount < kFrameWords ? w->udwCount : kFrameWords;
    for (uint32_t i = 0; i < n; ++i) {
        if (w->audwTs[i] == ts) {
            std::memcpy(w->aucWord[i], rtp + 8, 4);
            return;
        }
    }
    const uint32_t at = w->udwNext % kFrameWords;
    w->audwTs[at] = ts;
    std::memcpy(w->aucWord[at], rtp + 8, 4);
    w->udwNext = (at + 1) % kFrameWords;
    if (w->udwCount < kFrameWords) {
        ++w->udwCount;
    }
}

void FrameWordsRestore(const FrameWords *w, uint8_t *rtp, uint32_t len)
{
    if (w == nullptr || rtp == nullptr || len < kHeadLen) {
        return;
    }
    const uint32_t ts = TsOf(rtp);
    const uint32_t n = w->udwCount < kFrameWords ? w->udwCount : kFrameWords;
    int32_t before = -1;
    uint32_t gap = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (w->audwTs[i] == ts) {
            std::memcpy(rtp + 8, w->aucWord[i], 4);
            return;
        }
        // An earlier frame: its timestamp behind this one's by less than half the clock's range.
        const uint32_t d = ts - w->audwTs[i];
        if (d < 0x80000000u && (before < 0 || d < gap)) {
            before = static_cast<int32_t>(i);
            gap = d;
        }
    }
    if (before < 0) {
        return;
    }
    // The header carrying the word of the frame before, and no frame seen with another word: the
    // word does not change from frame to frame (a real SSRC, as on a far end's stream), and it
    // stays. Where the words do change, the header's copy of an earlier frame's word is no proof:
    // a check packet's header is another data packet's.
    if (std::memcmp(rtp + 8, w->aucWord[before], 4) == 0) {
        bool changes = false;
        for (uint32_t i = 0; i < n && !changes; ++i) {
            changes = std::memcmp(w->aucWord[i], w->aucWord[before], 4) != 0;
        }
        if (!changes) {
            return;
        }
    }
    uint32_t word = 0;
    std::memcpy(&word, w->aucWord[before], 4);
    word = word <= 0xFFFFu ? (word + 1u) & 0xFFFFu : word + 1u;
    std::memcpy(rtp + 8, &word, 4);
}

} // namespace videc
