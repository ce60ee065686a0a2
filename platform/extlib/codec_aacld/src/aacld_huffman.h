// AAC's Huffman codebooks as the encoder needs them: a spectral book's tuple size, whether its
// values carry their sign in the code word, its largest absolute value (16 in book 11 is the
// escape), and its code words; the scale-factor book by difference.
#ifndef AACLD_HUFFMAN_H
#define AACLD_HUFFMAN_H

#include <cstdint>

namespace aacld {

constexpr int kBookCount = 12;
constexpr int kEscBook = 11;
constexpr int kSfDiffZero = 60;
constexpr int kSfMaxDiff = 60;

struct Codebook {
    int number;       // 0: not carried
    int dimension;    // values per code word: 4 or 2
    bool isSigned;    // values -lav..lav coded whole; otherwise 0..lav with sign bits after
    int lav;          // the largest absolute value
    const uint16_t *codes;
    const uint8_t *bits;
};

const Codebook &Book(int index);

// The code word of a scale-factor difference, -60..60, and its length.
uint32_t SfCode(int diff);
int SfBits(int diff);

// The index of a tuple in its book.
inline int TupleIndex(const Codebook &b, const int *v)
{
    if (b.dimension == 4) {
        const int off = b.isSigned ? 1 : 0;
        return 27 * (v[0] + off) + 9 * (v[1] + off) + 3 * (v[2] + off) + (v[3] + off);
    }
    if (b.isSigned) {
        return 9 * (v[0] + 4) + (v[1] + 4);
    }
    const int mod = b.lav + 1;
    return mod * v[0] + v[1];
}

}  // namespace aacld

#endif  // AACLD_HUFFMAN_H
