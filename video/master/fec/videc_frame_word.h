// The frame word of the packets an FEC decoder rebuilds. Inside the video service bytes 8..11 of
// a packet carry its frame's sequence number in place of the SSRC (the receive path writes it
// there from the packet's header extension, the send path from the encoded frame), and no FEC
// scheme protects them: a rebuilt packet's header is copied from a check or from another packet
// of its group, which may belong to another frame. A decoder notes the word of every packet it
// receives by the packet's timestamp and gives a rebuilt packet the word of its frame.
#ifndef VIDEC_FRAME_WORD_H
#define VIDEC_FRAME_WORD_H

#include <cstdint>

namespace videc {

constexpr unsigned kFrameWords = 32;

// The words of the last frames (distinct timestamps) received; plain data, zeroed to start.
struct FrameWords {
    uint32_t audwTs[kFrameWords];
    uint8_t aucWord[kFrameWords][4];
    uint32_t udwCount;
    uint32_t udwNext;
};

void FrameWordsReset(FrameWords *w);
// Notes the word of a received packet (RTP header at `rtp`, `len` bytes).
void FrameWordsNote(FrameWords *w, const uint8_t *rtp, uint32_t len);
// Writes into a rebuilt packet, whose timestamp is already its own, the word of its frame: that
// of a received packet with the same timestamp; for a frame none of whose packets came, the word
// after that of the latest earlier frame received (frames are numbered one by one, in the 16 bits
// the receive path carries), unless the header already carries that earlier frame's word (then
// the word is a real SSRC, the same for every frame); nothing known: the packet is left as it is.
void FrameWordsRestore(const FrameWords *w, uint8_t *rtp, uint32_t len);

} // namespace videc

#endif
