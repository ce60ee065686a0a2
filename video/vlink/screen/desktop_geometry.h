// Points, sizes and rectangles of the desktop (right and bottom exclusive), and the turns between
// a display's orientation and the captured picture.
#ifndef VLINK_DESKTOP_GEOMETRY_H
#define VLINK_DESKTOP_GEOMETRY_H

#include <algorithm>
#include <cmath>
#include <cstdint>

// A display's orientation in degrees.
enum JbxvRotationAngle : int32_t {
    JBXV_ROTATION_0 = 0,
    JBXV_ROTATION_90 = 90,
    JBXV_ROTATION_180 = 180,
    JBXV_ROTATION_270 = 270,
};

struct DesktopVector {
    int32_t x = 0;
    int32_t y = 0;
    DesktopVector() = default;
    DesktopVector(int32_t px, int32_t py) : x(px), y(py) {}
    bool Equals(const DesktopVector &o) const { return x == o.x && y == o.y; }
    DesktopVector Add(const DesktopVector &o) const { return {x + o.x, y + o.y}; }
    DesktopVector Subtract(const DesktopVector &o) const { return {x - o.x, y - o.y}; }
};

struct DesktopSize {
    int32_t width = 0;
    int32_t height = 0;
    DesktopSize() = default;
    DesktopSize(int32_t w, int32_t h) : width(w), height(h) {}
    // Negative sizes count as empty too.
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool Equals(const DesktopSize &o) const { return width == o.width && height == o.height; }
};

struct DesktopRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    DesktopRect() = default;
    DesktopRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    static DesktopRect MakeXYWH(int32_t x, int32_t y, int32_t w, int32_t h) { return {x, y, x + w, y + h}; }
    static DesktopRect MakeSize(const DesktopSize &s) { return {0, 0, s.width, s.height}; }

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    DesktopVector top_left() const { return {left, top}; }
    DesktopSize size() const { return {width(), height()}; }
    // An inverted rectangle, left beyond right or top beyond bottom, is empty as well, so a failed
    // intersection needs no test of its own.
    bool IsEmpty() const { return left >= right || top >= bottom; }
    bool Equals(const DesktopRect &o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }

    bool Contains(const DesktopVector &p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    // Compares edges alone: an empty rectangle counts as contained when its edges lie within this
    // one.
    bool ContainsRect(const DesktopRect &r) const
    {
        return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
    }
    // Without an overlap the result is 0, 0, 0, 0 and not an inverted rectangle, so the former
    // position is lost and every empty result compares equal.
    void IntersectWith(const DesktopRect &r)
    {
        left = std::max(left, r.left);
        top = std::max(top, r.top);
        right = std::min(right, r.right);
        bottom = std::min(bottom, r.bottom);
        if (IsEmpty()) {
            *this = DesktopRect();
        }
    }
    // Gives the bounding box, not the exact union: {0, 0, 10, 10} with {20, 20, 30, 30} becomes
    // {0, 0, 30, 30}, which also covers pixels in neither.
    void UnionWith(const DesktopRect &r)
    {
        // An empty rectangle still has coordinates; taken into the minimum and maximum below, they
        // would stretch the box to a place that holds no pixels.
        if (r.IsEmpty()) {
            return;
        }
        if (IsEmpty()) {
            *this = r;
            return;
        }
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
    }
    void Translate(int32_t dx, int32_t dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void Translate(const DesktopVector &d) { Translate(d.x, d.y); }
    // Positive amounts push each edge outwards, negative ones pull it in; nothing stops the edges
    // from crossing.
    void Extend(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    // Grows the right and bottom edges by the factors; left and top stay.
    void Scale(double xFactor, double yFactor)
    {
        // The growth is rounded, halves away from zero: a width of 101 scaled by 1.5 grows by
        // 50.5, rounded to 51, and becomes 152.
        right += static_cast<int32_t>(std::round(width() * (xFactor - 1)));
        bottom += static_cast<int32_t>(std::round(height() * (yFactor - 1)));
    }
};

// 90 and 270 exchange width and height; any other angle than 0, 90, 180, 270 gives 0 x 0.
DesktopSize RotateSize(const DesktopSize &size, JbxvRotationAngle angle);
// r inside a picture of size s, turned by angle.
DesktopRect RotateRect(const DesktopRect &r, const DesktopSize &s, JbxvRotationAngle angle);
// The turn that undoes angle: RotateRect with it and the turned size brings a rectangle back to
// where it was. An angle other than the four gives JBXV_ROTATION_0.
JbxvRotationAngle ReverseRotation(JbxvRotationAngle angle);

#endif
