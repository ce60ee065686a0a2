// Desktop regions against a pixel bitmap, and desktop frames with the large-frame pool.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>
#include <vector>

#include "desktop_frame.h"
#include "desktop_region.h"
#include "vlink_test_support.h"

namespace {

// Checks two desktop-capture building blocks by comparing them with simpler models or with fixed
// tables. Region operations are replayed on a bitmap holding one byte per pixel, and after each
// random step the region's rows are checked for shape first and its rectangles for coverage
// second. Frame tests follow a process-wide memory counter and a four-node pool, so they measure
// the counter as a difference from its starting value and depend on frames being destroyed at the
// end of inner scopes. The remaining tests cover rectangle geometry, block ownership between
// threads, and the copying of pixels and frame information.
constexpr int kGrid = 64;
using Bitmap = std::vector<uint8_t>;

// Keeps the iterator's order, which the fixed cases rely on when they compare rectangles index by
// index.
std::vector<DesktopRect> Rects(const DesktopRegion &region)
{
    std::vector<DesktopRect> out;
    for (DesktopRegion::Iterator it(region); !it.IsAtEnd(); it.Advance()) {
        out.push_back(it.rect());
    }
    return out;
}

// Every stated invariant of the row map.
::testing::AssertionResult Invariants(const DesktopRegion &region)
{
    // Null for the first row, so the checks between neighbouring rows start with the second one.
    const DesktopRegion::Row *previous = nullptr;
    for (const auto &entry : region.rows()) {
        const DesktopRegion::Row &row = *entry.second;
        // The map key must repeat the row's bottom edge. A row has to be at least one pixel high.
        if (entry.first != row.bottom || row.top >= row.bottom) {
            return ::testing::AssertionFailure() << "row key or extent";
        }
        if (row.spans.empty()) {
            return ::testing::AssertionFailure() << "empty row";
        }
        for (size_t i = 0; i < row.spans.size(); ++i) {
            if (row.spans[i].left >= row.spans[i].right) {
                return ::testing::AssertionFailure() << "empty span";
            }
            // Touching counts as a failure too: spans 0-5 and 5-9 have to be stored as the single
            // span 0-9.
            if (i > 0 && row.spans[i - 1].right >= row.spans[i].left) {
                return ::testing::AssertionFailure() << "spans touch or overlap";
            }
        }
        if (previous != nullptr) {
            // Equal edges are allowed here, since bottom and top are half-open: a row 0-10 may be
            // followed by a row 10-20.
            if (previous->bottom > row.top) {
                return ::testing::AssertionFailure() << "rows overlap";
            }
            // Two rows that meet may only stay separate if their spans differ. With equal spans,
            // 0-10 and 10-20 must be one row 0-20.
            if (previous->bottom == row.top && previous->spans == row.spans) {
                return ::testing::AssertionFailure() << "adjacent rows not merged";
            }
        }
        previous = &row;
    }
    return ::testing::AssertionSuccess();
}

// Gives the rows as text for a failure message; one row from 0 to 10 with one span from 0 to 20
// reads " [0-10: 0,20]".
std::string Dump(const DesktopRegion &r)
{
    std::string s;
    for (const auto &e : r.rows()) {
        s += " [" + std::to_string(e.second->top) + "-" + std::to_string(e.second->bottom) + ":";
        for (const auto &sp : e.second->spans) {
            s += " " + std::to_string(sp.left) + "," + std::to_string(sp.right);
        }
        s += "]";
    }
    return s;
}

// The iterator's rectangles are disjoint and cover exactly the bitmap's pixels.
::testing::AssertionResult Covers(const DesktopRegion &region, const Bitmap &expected, int shift)
{
    Bitmap seen(expected.size(), 0);
    for (const DesktopRect &r : Rects(region)) {
        if (r.IsEmpty()) {
            return ::testing::AssertionFailure() << "empty rectangle";
        }
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                // With a shift of -64, region coordinates -64 to 127 map to bitmap coordinates 0
                // to 191.
                const int gx = x - shift;
                const int gy = y - shift;
                if (gx < 0 || gy < 0 || gx >= 3 * kGrid || gy >= 3 * kGrid) {
                    return ::testing::AssertionFailure() << "pixel outside the oracle";
                }
                // Rows are 192 bytes wide, so region pixel (0, 0) is at 64 * 192 + 64 = 12352.
                const size_t i = static_cast<size_t>(gy) * 3 * kGrid + gx;
                if (seen[i] != 0) {
                    return ::testing::AssertionFailure() << "pixel reported twice at " << x << "," << y;
                }
                seen[i] = 1;
            }
        }
    }
    // Comparing whole bitmaps catches both a pixel the region lacks and one it has too many.
    if (seen != expected) {
        return ::testing::AssertionFailure() << "pixel set differs";
    }
    return ::testing::AssertionSuccess();
}

TEST(DesktopRegion, RandomOperationsMatchABitmap)
{
    // The oracle spans three grids each way so that translations stay inside it; coordinates are
    // those of the region shifted by one grid.
    const int shift = -kGrid;
    // The fixed seed repeats the same sequence on each run, so the round and step in a failure
    // message can be reached again.
    std::mt19937 rng(20261219);
    auto coord = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Edges reach at most 64 + 20 = 84, well inside the bitmap's limit of 128. Width or height may
    // be 0, so empty rectangles are fed in as well.
    auto randomRect = [&]() {
        const int l = coord(0, kGrid);
        const int t = coord(0, kGrid);
        return DesktopRect(l, t, l + coord(0, 20), t + coord(0, 20));
    };
    // Writes without a bounds check, so callers must pass rectangles within -64 to 128. An empty
    // rectangle changes nothing.
    auto set = [&](Bitmap &b, const DesktopRect &r, bool value) {
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                b[static_cast<size_t>(y - shift) * 3 * kGrid + (x - shift)] = value ? 1 : 0;
            }
        }
    };
    auto bitmapOf = [&](const std::vector<DesktopRect> &rects) {
        Bitmap b(9 * kGrid * kGrid, 0);
        for (const DesktopRect &r : rects) {
            set(b, r, true);
        }
        return b;
    };
    for (int round = 0; round < 12; ++round) {
        DesktopRegion region;
        Bitmap bitmap(9 * kGrid * kGrid, 0);
        for (int step = 0; step < 200; ++step) {
            // Kept only so that a failure can show the rows as they were before the step.
            const DesktopRegion before = region;
            // Ten equally likely values weight the operations: five for adding, two each for
            // subtracting and intersecting, one for translating.
            const int op = coord(0, 9);
            if (op <= 4) {
                const DesktopRect r = randomRect();
                region.AddRect(r);
                set(bitmap, r, true);
            } else if (op <= 6) {
                DesktopRegion other;
                std::vector<DesktopRect> rects;
                for (int i = coord(1, 4); i > 0; --i) {
                    rects.push_back(randomRect());
                    other.AddRect(rects.back());
                }
                // The region loses the union in one call while the bitmap is cleared rectangle by
                // rectangle. Both orders give the same pixels, even where the rectangles overlap.
                region.Subtract(other);
                for (const DesktopRect &r : rects) {
                    set(bitmap, r, false);
                }
            } else if (op <= 8) {
                DesktopRegion other;
                std::vector<DesktopRect> rects;
                for (int i = coord(1, 4); i > 0; --i) {
                    rects.push_back(randomRect());
                    other.AddRect(rects.back());
                }
                // The bitmap needs the union as a mask first. Intersecting with the rectangles one
                // after another would keep only the pixels common to all of them.
                region.IntersectWith(other);
                const Bitmap mask = bitmapOf(rects);
                for (size_t i = 0; i < bitmap.size(); ++i) {
                    bitmap[i] = (bitmap[i] != 0 && mask[i] != 0) ? 1 : 0;
                }
            } else {
                // Out and back: the pixels stay, the rows are rebuilt twice.
                const int tx = coord(-8, 8);
                const int ty = coord(-8, 8);
                region.Translate(tx, ty);
                // The moved state is checked for shape only, because the bitmap is not moved
                // along; coverage is compared once the region is back.
                ASSERT_TRUE(Invariants(region));
                region.Translate(-tx, -ty);
            }
            ASSERT_TRUE(Invariants(region)) << "round " << round << " step " << step << " op " << op << Dump(before) << " ->" << Dump(region);
            ASSERT_TRUE(Covers(region, bitmap, shift)) << "round " << round << " step " << step;
        }
        // A copy made of the iterator's rectangles is the same region.
        DesktopRegion rebuilt;
        rebuilt.AddRegion(region);
        EXPECT_TRUE(rebuilt.Equals(region));
    }
}

// One table entry: rectangles to add, then to subtract, with the expected number of stored rows
// and the expected rectangles in iterator order. A row with two spans yields two rectangles, so
// the two counts can differ.
struct RegionCase {
    const char *name;
    std::vector<DesktopRect> add;
    std::vector<DesktopRect> subtract;
    size_t rows;
    std::vector<DesktopRect> rects;
};

TEST(DesktopRegion, FixedCases)
{
    // In the hole case, cutting 2-4 out of a 10 x 10 square splits it into rows 0-2, 2-4 and 4-10.
    // The middle row has spans 0-2 and 4-10, which makes three rows but four rectangles.
    const std::vector<RegionCase> cases = {
        {"side by side", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {}, 1, {{0, 0, 20, 10}}},
        {"one above the other", {{0, 0, 10, 10}, {0, 10, 10, 20}}, {}, 1, {{0, 0, 10, 20}}},
        {"overlapping", {{0, 0, 10, 10}, {5, 5, 15, 15}}, {}, 3, {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}},
        {"hole", {{0, 0, 10, 10}}, {{2, 2, 4, 4}}, 3, {{0, 0, 10, 2}, {0, 2, 2, 4}, {4, 2, 10, 4}, {0, 4, 10, 10}}},
        {"empty added and subtracted", {{0, 0, 10, 10}, {3, 3, 3, 9}}, {{5, 5, 5, 5}}, 1, {{0, 0, 10, 10}}},
    };
    for (const RegionCase &c : cases) {
        DesktopRegion r;
        r.AddRects(c.add.data(), static_cast<int>(c.add.size()));
        for (const DesktopRect &s : c.subtract) {
            r.Subtract(s);
        }
        EXPECT_EQ(r.rows().size(), c.rows) << c.name;
        const std::vector<DesktopRect> got = Rects(r);
        // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
        // counter.
        ASSERT_EQ(got.size(), c.rects.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(got[i].Equals(c.rects[i])) << c.name << " rect " << i;
        }
    }
    DesktopRegion a(DesktopRect(0, 0, 10, 10));
    DesktopRegion b(DesktopRect(20, 20, 30, 30));
    DesktopRegion both;
    both.Intersect(a, b);
    EXPECT_TRUE(both.IsEmpty());
    // A quarter turn makes the 100 x 200 area 200 x 100. The new left is 200 - 20 = 180, the new
    // right 200 - 0 = 200, and the old left and right become top and bottom.
    const DesktopRect turned = RotateRect(DesktopRect(0, 0, 10, 20), DesktopSize(100, 200), JBXV_ROTATION_90);
    EXPECT_TRUE(turned.Equals(DesktopRect(180, 0, 200, 10)));
}

TEST(DesktopGeometry, RectanglesAndTurns)
{
    DesktopRect r(0, 0, 10, 10);
    // Taking the larger left and smaller right would give an inverted rectangle from 20 to 10; a
    // disjoint pair must end as the default rectangle instead.
    r.IntersectWith(DesktopRect(20, 20, 30, 30));
    EXPECT_TRUE(r.Equals(DesktopRect()));
    DesktopRect s(2, 4, 12, 9);  // 10 x 5
    // Left and top stay put and the growth goes to the far edges: 12 + 3 = 15 and 9 + 3 = 12.
    s.Scale(1.25, 1.5);          // 2.5 -> 3, 2.5 -> 3: half away from zero
    EXPECT_TRUE(s.Equals(DesktopRect(2, 4, 15, 12)));
    EXPECT_TRUE(DesktopRect(0, 0, 10, 10).Contains(DesktopVector(9, 0)));
    // Right edges are exclusive, so x = 9 is the last column inside.
    EXPECT_FALSE(DesktopRect(0, 0, 10, 10).Contains(DesktopVector(10, 0)));
    const DesktopSize size(100, 200);
    const DesktopRect in(1, 2, 11, 22);
    for (JbxvRotationAngle a : {JBXV_ROTATION_0, JBXV_ROTATION_90, JBXV_ROTATION_180, JBXV_ROTATION_270}) {
        // Turning there and back gives the rectangle again.
        const DesktopRect there = RotateRect(in, size, a);
        // The turned rectangle lies in the turned area, so the way back needs the rotated size,
        // 200 x 100 for a quarter turn, and not the original one.
        const DesktopRect back = RotateRect(there, RotateSize(size, a), ReverseRotation(a));
        EXPECT_TRUE(back.Equals(in)) << a;
    }
    // An angle outside the four known values yields an empty size or rectangle rather than an
    // unrotated one.
    EXPECT_TRUE(RotateSize(size, static_cast<JbxvRotationAngle>(45)).IsEmpty());
    EXPECT_TRUE(RotateRect(in, size, static_cast<JbxvRotationAngle>(45)).Equals(DesktopRect()));
}

// The last field is how much the process-wide counter must rise while the frame exists, which is 0
// for a frame below 1 MiB even though it has memory.
struct FrameCase {
    int width;
    int height;
    bool data;
    int32_t allocSize;
    int32_t counted;
};

TEST(DesktopFrame, PoolAndBudgetTable)
{
    VlinkLogCapture log;
    // Other frames may already be counted, so the checks below use differences from this value.
    const int32_t base = BasicDesktopFrame::GetTotalMemCount();
    // The first two rows sit on either side of the limit: 512 * 511 * 4 = 1046528 is not counted,
    // while 512 * 512 * 4 = 1048576 is.
    const std::vector<FrameCase> cases = {
        {512, 511, true, 512 * 511 * 4, 0},
        {512, 512, true, 1048576, 1048576},
        {0, 10, false, 0, 0},
        {70000, 70000, false, 0, 0},  // the product does not fit 32 bits
    };
    for (const FrameCase &c : cases) {
        BasicDesktopFrame f(DesktopSize(c.width, c.height));
        EXPECT_EQ(f.data() != nullptr, c.data) << c.width << "x" << c.height;
        EXPECT_EQ(f.allocSize(), c.allocSize);
        // The stride follows from the width alone and is expected even when the frame got no
        // memory: 280000 for the width of 70000.
        EXPECT_EQ(f.stride(), c.width * 4);
        EXPECT_EQ(BasicDesktopFrame::GetTotalMemCount() - base, c.counted);
    }
    EXPECT_EQ(BasicDesktopFrame::GetTotalMemCount(), base);

    // Four large frames take the four nodes; the fifth gets nothing.
    {
        // Holds the frames alive together; each needs 1024 * 768 * 4 = 3145728 bytes and occupies
        // a node until the scope ends.
        std::vector<std::unique_ptr<BasicDesktopFrame>> large;
        for (int i = 0; i < 4; ++i) {
            large.push_back(std::make_unique<BasicDesktopFrame>(DesktopSize(1024, 768)));
            ASSERT_NE(large.back()->data(), nullptr);
            const uintptr_t p = reinterpret_cast<uintptr_t>(large.back()->data());
            EXPECT_EQ(p % 16, 0u);
            // The byte just before the pixels must hold a value from 1 to 16, so the pixels cannot
            // begin at the very start of their block.
            EXPECT_GE(large.back()->data()[-1], 1);
            EXPECT_LE(large.back()->data()[-1], 16);
        }
        BasicDesktopFrame fifth(DesktopSize(1024, 768));
        EXPECT_EQ(fifth.data(), nullptr);
        EXPECT_EQ(fifth.allocSize(), 0);
        EXPECT_TRUE(log.Has("data_ malloc failed!"));
        // The refused fifth frame must leave the counter alone: only four times 3145728, or
        // 12582912 bytes, are added.
        EXPECT_EQ(BasicDesktopFrame::GetTotalMemCount() - base, 4 * 1024 * 768 * 4);
    }
    // The last large frame gone, every block is freed.
    MemDataNodePool &pool = BasicDesktopFrame::Pool();
    for (int i = 0; i < pool.count; ++i) {
        EXPECT_EQ(pool.nodes[i].block, nullptr);
        EXPECT_FALSE(pool.nodes[i].inUse.load());
    }

    // Above the budget, a large frame is refused; exactly 1 MiB and smaller ones are not.
    BasicDesktopFrame::AddMemCount(BasicDesktopFrame::kMemBudget + 1 - base, true);
    {
        // 1024 * 257 * 4 = 1052672 bytes, just over 1 MiB, so the budget applies. The counter was
        // raised to one byte above it.
        BasicDesktopFrame refused(DesktopSize(1024, 257));
        EXPECT_EQ(refused.data(), nullptr);
        EXPECT_TRUE(log.Has("data_ malloc failed! GetMemCount:"));
        BasicDesktopFrame mib(DesktopSize(512, 512));
        EXPECT_NE(mib.data(), nullptr);
        BasicDesktopFrame small(DesktopSize(100, 100));
        EXPECT_NE(small.data(), nullptr);
    }
    // Takes back exactly what was added by hand. Without it, later large frames in this process
    // would be refused.
    BasicDesktopFrame::AddMemCount(BasicDesktopFrame::kMemBudget + 1 - base, false);
    EXPECT_EQ(BasicDesktopFrame::GetTotalMemCount(), base);
}

TEST(DesktopFrame, ThreadsNeverShareABlock)
{
    // Two threads take and give back large frames; no block is ever held by two frames.
    std::mutex mutex;
    std::set<uint8_t *> held;
    std::atomic<bool> shared{false};
    auto worker = [&] {
        for (int i = 0; i < 300; ++i) {
            // 1228800 bytes, large enough for the pool. Three workers hold one frame each at a
            // time, and a frame without memory is simply skipped.
            BasicDesktopFrame f(DesktopSize(512, 600));
            if (f.data() == nullptr) {
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                // The insertion fails if another live frame has already registered the same
                // address.
                if (!held.insert(f.data()).second) {
                    shared = true;
                }
            }
            f.data()[0] = static_cast<uint8_t>(i);
            // The address must leave the set before the frame gives its block back. The frame is
            // declared first and so destroyed last, after this lock; the other way round, a new
            // owner of the block could be reported as sharing it.
            std::lock_guard<std::mutex> lock(mutex);
            held.erase(f.data());
        }
    };
    std::thread a(worker);
    std::thread b(worker);
    std::thread c(worker);
    a.join();
    b.join();
    c.join();
    EXPECT_FALSE(shared.load());
}

TEST(DesktopFrame, CopiesAndFrameInformation)
{
    BasicDesktopFrame src(DesktopSize(8, 6));
    // The 192 bytes take the values 0 to 191 without wrapping, so each is distinct and a misplaced
    // copy shows up.
    for (int i = 0; i < 8 * 6 * 4; ++i) {
        src.data()[i] = static_cast<uint8_t>(i);
    }
    src.set_top_left(DesktopVector(100, 50));
    src.mutable_updated_region()->AddRect(DesktopRect(1, 1, 3, 3));
    src.setCaptureTime(77);
    src.setInfoText("x");
    // The returned frame belongs to the caller, hence the owning pointer.
    std::unique_ptr<BasicDesktopFrame> copy(BasicDesktopFrame::CopyOf(src));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(memcmp(copy->data(), src.data(), 8 * 6 * 4), 0);
    EXPECT_EQ(copy->captureTime(), 77);
    EXPECT_EQ(copy->top_left().x, 100);
    EXPECT_TRUE(copy->updated_region().Equals(src.updated_region()));

    BasicDesktopFrame moved(DesktopSize(8, 6));
    moved.MoveFrameInfoFrom(copy.get());
    // The region is moved, not copied: the giver is left with an empty one.
    EXPECT_TRUE(copy->updated_region().IsEmpty());
    EXPECT_FALSE(moved.updated_region().IsEmpty());

    // Overlap: the destination at (104, 52) sees the source's pixels from (4, 2) on.
    BasicDesktopFrame dst(DesktopSize(8, 6));
    // Zeroed first, so a match below can only come from the copied pixels.
    memset(dst.data(), 0, 8 * 6 * 4);
    dst.set_top_left(DesktopVector(104, 52));
    ASSERT_TRUE(dst.CopyIntersectingPixelsFrom(src, 1.0, 1.0));
    // The overlap is 8 - 4 = 4 pixels wide, which is the 16 bytes compared in its first row.
    EXPECT_EQ(memcmp(dst.GetFrameDataAtPos(DesktopVector(0, 0)), src.GetFrameDataAtPos(DesktopVector(4, 2)), 16), 0);
    dst.set_top_left(DesktopVector(300, 300));
    EXPECT_FALSE(dst.CopyIntersectingPixelsFrom(src, 1.0, 1.0));

    VlinkLogCapture log;
    // The rectangle ends at (10, 10), outside the 8 x 6 destination, and this must be reported in
    // the log.
    dst.CopyPixelsFrom(src.data(), src.stride(), DesktopRect(4, 4, 10, 10));
    EXPECT_TRUE(log.Has("dst Rect is smaller than src Rect"));
}

}  // namespace
