// A set of desktop pixels kept as rows of spans: rows ordered by their bottom, never empty, never
// overlapping, two touching rows never with the same spans; spans in a row sorted, apart and
// never touching. Union, intersection, subtraction, translation, and iteration as rectangles as
// tall as possible.
#ifndef VLINK_DESKTOP_REGION_H
#define VLINK_DESKTOP_REGION_H

#include <map>
#include <memory>
#include <vector>

#include "desktop_geometry.h"

class DesktopRegion {
public:
    struct RowSpan {
        int32_t left;
        int32_t right;  // exclusive
        RowSpan(int32_t l, int32_t r) : left(l), right(r) {}
        bool operator==(const RowSpan &o) const { return left == o.left && right == o.right; }
    };
    using RowSpanSet = std::vector<RowSpan>;

    struct Row {
        int32_t top;
        int32_t bottom;
        RowSpanSet spans;
        Row(int32_t t, int32_t b) : top(t), bottom(b) {}
    };
    using Rows = std::map<int32_t, std::unique_ptr<Row>>;  // keyed by bottom

    class Iterator {
    public:
        explicit Iterator(const DesktopRegion &region);
        bool IsAtEnd() const;
        void Advance();
        const DesktopRect &rect() const { return rect_; }

    private:
        void UpdateCurrentRect();

        const DesktopRegion &region_;
        Rows::const_iterator row_;
        Rows::const_iterator previousRow_;
        RowSpanSet::const_iterator rowSpan_;
        DesktopRect rect_;
    };

    DesktopRegion() = default;
    explicit DesktopRegion(const DesktopRect &rect);
    DesktopRegion(const DesktopRect *rects, int count);
    DesktopRegion(const DesktopRegion &other);
    DesktopRegion &operator=(const DesktopRegion &other);
    ~DesktopRegion() = default;

    bool IsEmpty() const { return rows_.empty(); }
    bool Equals(const DesktopRegion &other) const;
    const Rows &rows() const { return rows_; }

    void Clear() { rows_.clear(); }
    void SetRect(const DesktopRect &rect);
    void AddRect(const DesktopRect &rect);
    void AddRects(const DesktopRect *rects, int count);
    void AddRegion(const DesktopRegion &region);
    // This becomes a ∩ b.
    void Intersect(const DesktopRegion &a, const DesktopRegion &b);
    void IntersectWith(const DesktopRegion &region);
    void IntersectWith(const DesktopRect &rect);
    void Subtract(const DesktopRegion &region);
    void Subtract(const DesktopRect &rect);
    void Translate(int32_t dx, int32_t dy);
    void Swap(DesktopRegion &other) { rows_.swap(other.rows_); }

    // The steps, reachable for the tests.
    static bool CompareSpanLeft(const RowSpan &span, int32_t x) { return span.left < x; }
    static bool CompareSpanRight(const RowSpan &span, int32_t x) { return span.right < x; }
    static void AddSpanToRow(Row *row, int32_t left, int32_t right);
    static bool IsSpanInRow(const Row &row, const RowSpan &span);
    static void IntersectRows(const RowSpanSet &set1, const RowSpanSet &set2, RowSpanSet *output);
    static void SubtractRows(const RowSpanSet &setA, const RowSpanSet &setB, RowSpanSet *output);

private:
    void MergeWithPrecedingRow(Rows::iterator row);
    Rows::iterator SplitRowAbove(Rows::iterator row, int32_t at);

    Rows rows_;
};

#endif
