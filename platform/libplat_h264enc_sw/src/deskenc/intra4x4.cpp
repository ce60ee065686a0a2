/*
 * Builds the 4x4 intra predictions of a luma block from the samples above it and to its left. Both
 * entry points gather those neighbours into one 13-entry array that runs up the left column,
 * through the corner and along the top, and the mode formulas then work on that array alone.
 * Nothing is kept between calls. The neighbours come out of the reconstruction itself, so the
 * blocks marked available must already be reconstructed when a call is made.
 */
#include "intra4x4.h"

namespace deskenc {

// Missing top-right samples rule out no mode, since ReadEdges4 fills them in. The default case is
// the three modes whose direction crosses the corner, so they need left, top and corner together.
bool Luma4ModeUsable(int mode, const Neighbours4 &n)
{
    switch (mode) {
    case kLuma4V:
    case kLuma4DiagDownLeft:
    case kLuma4VerticalLeft:
        return n.top;
    case kLuma4H:
    case kLuma4HorizontalUp:
        return n.left;
    case kLuma4Dc:
        return true;
    default:
        return n.top && n.left && n.topLeft;
    }
}

namespace {

// e[0..3] = left column bottom to top, e[4] = top-left, e[5..12] = top row and top-right.
struct Edges4 {
    // Entries of absent neighbours stay zero. The DC case sums both sides before it knows which
    // exist, so they must hold defined values.
    int e[13] = {};
};

Edges4 ReadEdges4(const uint8_t *rec, int stride, const Neighbours4 &n)
{
    Edges4 edges;
    int *e = edges.e;
    if (n.left) {
        for (int y = 0; y < 4; ++y) {
            e[3 - y] = rec[y * stride - 1];
        }
    }
    if (n.topLeft) {
        e[4] = rec[-stride - 1];
    }
    if (n.top) {
        const uint8_t *t = rec - stride;
        for (int x = 0; x < 4; ++x) {
            e[5 + x] = t[x];
        }
        // The memory at t[4..7] is read only when topRight says those samples may be used;
        // otherwise t[3] is repeated.
        for (int x = 4; x < 8; ++x) {
            e[5 + x] = n.topRight ? t[x] : t[3];
        }
    }
    return edges;
}

// The mode must be usable with n: apart from DC, no case checks availability, and absent samples
// would be predicted from as zeros.
void FromEdges(int mode, const Edges4 &edges, const Neighbours4 &n, uint8_t pred[16])
{
    const int *e = edges.e;
    const int *top = e + 5;  // top[-1] is the corner
    // left(-1) is the corner, as top[-1] is, so the formulas below can run across it from either
    // side.
    auto left = [&](int y) { return y < 0 ? e[4] : e[3 - y]; };
    auto at = [&](int x, int y) -> uint8_t & { return pred[y * 4 + x]; };
    switch (mode) {
    case kLuma4V:
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                at(x, y) = static_cast<uint8_t>(top[x]);
            }
        }
        break;
    case kLuma4H:
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                at(x, y) = static_cast<uint8_t>(left(y));
            }
        }
        break;
    case kLuma4Dc: {
        // Stays 128, mid-grey, when neither side is available.
        int v = 128;
        const int st = top[0] + top[1] + top[2] + top[3];
        const int sl = left(0) + left(1) + left(2) + left(3);
        if (n.top && n.left) {
            v = (st + sl + 4) >> 3;
        } else if (n.left) {
            v = (sl + 2) >> 2;
        } else if (n.top) {
            v = (st + 2) >> 2;
        }
        for (int i = 0; i < 16; ++i) {
            pred[i] = static_cast<uint8_t>(v);
        }
        break;
    }
    case kLuma4DiagDownLeft:
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                // The last sample would need top[8], past the end of the array, so top[7] counts
                // three times.
                const int v = (x == 3 && y == 3) ? (top[6] + 3 * top[7] + 2) >> 2
                                                 : (top[x + y] + 2 * top[x + y + 1] + top[x + y + 2] + 2) >> 2;
                at(x, y) = static_cast<uint8_t>(v);
            }
        }
        break;
    case kLuma4DiagDownRight:
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                // d stays within 1..7, so e[d - 1] and e[d + 1] stay within the left, corner and
                // top entries.
                const int d = 4 + x - y;
                at(x, y) = static_cast<uint8_t>((e[d - 1] + 2 * e[d] + e[d + 1] + 2) >> 2);
            }
        }
        break;
    case kLuma4VerticalRight:
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                // z is even on rows that average two samples and odd on those that filter three;
                // below -1 the direction has left the top row and reads the left column. For x =
                // 1, y = 2, z = 0 and i = 0 give the mean of corner and top[0], the same value as
                // at (0, 0) two rows up.
                const int z = 2 * x - y;
                const int i = x - (y >> 1);
                int v;
                if (z >= 0 && (z & 1) == 0) {
                    v = (top[i - 1] + top[i] + 1) >> 1;
                } else if (z > 0) {
                    v = (top[i - 2] + 2 * top[i - 1] + top[i] + 2) >> 2;
                } else if (z == -1) {
                    v = (left(0) + 2 * e[4] + top[0] + 2) >> 2;
                } else {
                    v = (left(y - 1) + 2 * left(y - 2) + left(y - 3) + 2) >> 2;
                }
                at(x, y) = static_cast<uint8_t>(v);
            }
        }
        break;
    case kLuma4HorizontalDown:
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Vertical-right with x and y, and left and top, exchanged.
                const int z = 2 * y - x;
                const int i = y - (x >> 1);
                int v;
                if (z >= 0 && (z & 1) == 0) {
                    v = (left(i - 1) + left(i) + 1) >> 1;
                } else if (z > 0) {
                    v = (left(i - 2) + 2 * left(i - 1) + left(i) + 2) >> 2;
                } else if (z == -1) {
                    v = (left(0) + 2 * e[4] + top[0] + 2) >> 2;
                } else {
                    v = (top[x - 1] + 2 * top[x - 2] + top[x - 3] + 2) >> 2;
                }
                at(x, y) = static_cast<uint8_t>(v);
            }
        }
        break;
    case kLuma4VerticalLeft:
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                // i is at most 4, so the furthest sample read is top[6].
                const int i = x + (y >> 1);
                const int v = (y & 1) == 0 ? (top[i] + top[i + 1] + 1) >> 1 : (top[i] + 2 * top[i + 1] + top[i + 2] + 2) >> 2;
                at(x, y) = static_cast<uint8_t>(v);
            }
        }
        break;
    default: // kLuma4HorizontalUp
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                // The left column ends at left(3): at z = 5 it stands in for the missing left(4),
                // and beyond that it fills the rest of the block.
                const int z = x + 2 * y;
                const int i = y + (x >> 1);
                int v;
                if (z > 5) {
                    v = left(3);
                } else if (z == 5) {
                    v = (left(2) + 3 * left(3) + 2) >> 2;
                } else if ((z & 1) == 0) {
                    v = (left(i) + left(i + 1) + 1) >> 1;
                } else {
                    v = (left(i) + 2 * left(i + 1) + left(i + 2) + 2) >> 2;
                }
                at(x, y) = static_cast<uint8_t>(v);
            }
        }
        break;
    }
}

} // namespace

void PredictLuma4(int mode, const uint8_t *rec, int stride, const Neighbours4 &n, uint8_t pred[16])
{
    FromEdges(mode, ReadEdges4(rec, stride, n), n, pred);
}

// Entries of preds for unusable modes are left unwritten, so the returned bits must be consulted
// first. With only the left neighbour, modes 1, 2 and 8 give 2 + 4 + 256 = 262; DC's bit is set
// whatever the neighbours.
unsigned PredictLuma4Modes(const uint8_t *rec, int stride, const Neighbours4 &n, uint8_t preds[9][16])
{
    const Edges4 edges = ReadEdges4(rec, stride, n);
    unsigned usable = 0;
    for (int mode = 0; mode < 9; ++mode) {
        if (Luma4ModeUsable(mode, n)) {
            usable |= 1u << mode;
            FromEdges(mode, edges, n, preds[mode]);
        }
    }
    return usable;
}

} // namespace deskenc
