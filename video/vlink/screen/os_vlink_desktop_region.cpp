#include "desktop_region.h"

#include <algorithm>

#include "vlink_log.h"

namespace {

std::unique_ptr<DesktopRegion::Row> CopyRow(const DesktopRegion::Row &row, int32_t top, int32_t bottom)
{
    auto copy = std::make_unique<DesktopRegion::Row>(top, bottom);
    copy->spans = row.spans;
    return copy;
}

}  // namespace

DesktopRegion::DesktopRegion(const DesktopRect &rect)
{
    AddRect(rect);
}

DesktopRegion::DesktopRegion(const DesktopRect *rects, int count)
{
    AddRects(rects, count);
}

DesktopRegion::DesktopRegion(const DesktopRegion &other)
{
    *this = other;
}

DesktopRegion &DesktopRegion::operator=(const DesktopRegion &other)
{
    if (this != &other) {
        rows_.clear();
        for (const auto &entry : other.rows_) {
            rows_.emplace_hint(rows_.end(), entry.first, CopyRow(*entry.second, entry.second->top, entry.second->bottom));
        }
    }
    return *this;
}

bool DesktopRegion::Equals(const DesktopRegion &other) const
{
    if (rows_.size() != other.rows_.size()) {
        return false;
    }
    for (auto a = rows_.begin(), b = other.rows_.begin(); a != rows_.end(); ++a, ++b) {
        if (a->first != b->first || a->second->top != b->second->top || a->second->spans != b->second->spans) {
            return false;
        }
    }
    return true;
}

void DesktopRegion::SetRect(const DesktopRect &rect)
{
    Clear();
    AddRect(rect);
}

// A new row from the row's top down to `at`, with a copy of its spans, placed before it; the row
// keeps the part below. Returns the new row.
DesktopRegion::Rows::iterator DesktopRegion::SplitRowAbove(Rows::iterator row, int32_t at)
{
    auto upper = rows_.emplace_hint(row, at, CopyRow(*row->second, row->second->top, at));
    row->second->top = at;
    return upper;
}

void DesktopRegion::AddRect(const DesktopRect &rect)
{
    if (rect.IsEmpty()) {
        return;
    }
    int32_t top = rect.top;
    auto row = rows_.upper_bound(top);
    while (top < rect.bottom) {
        if (row == rows_.end() || top < row->second->top) {
            int32_t bottom = rect.bottom;
            if (row != rows_.end() && row->second->top < bottom) {
                bottom = row->second->top;
            }
            row = rows_.emplace_hint(row, bottom, std::make_unique<Row>(top, bottom));
        } else if (top > row->second->top) {
            if (top > row->second->bottom) {
                VLINK_ERR("top more than row->second->bottom");
                return;
            }
            SplitRowAbove(row, top);
        }
        if (rect.bottom < row->second->bottom) {
            row = SplitRowAbove(row, rect.bottom);
        }
        AddSpanToRow(row->second.get(), rect.left, rect.right);
        top = row->second->bottom;
        MergeWithPrecedingRow(row);
        ++row;
    }
    if (row != rows_.end()) {
        MergeWithPrecedingRow(row);
    }
}

void DesktopRegion::AddRects(const DesktopRect *rects, int count)
{
    for (int i = 0; rects != nullptr && i < count; ++i) {
        AddRect(rects[i]);
    }
}

void DesktopRegion::AddRegion(const DesktopRegion &region)
{
    for (Iterator it(region); !it.IsAtEnd(); it.Advance()) {
        AddRect(it.rect());
    }
}

void DesktopRegion::MergeWithPrecedingRow(Rows::iterator row)
{
    if (row == rows_.end()) {
        VLINK_ERR("row is end");
        return;
    }
    if (row == rows_.begin()) {
        return;
    }
    auto previous = std::prev(row);
    if (previous->second->bottom == row->second->top && previous->second->spans == row->second->spans) {
        row->second->top = previous->second->top;
        rows_.erase(previous);
    }
}

void DesktopRegion::AddSpanToRow(Row *row, int32_t left, int32_t right)
{
    RowSpanSet &spans = row->spans;
    if (spans.empty() || left > spans.back().right) {
        spans.emplace_back(left, right);
        return;
    }
    auto start = std::lower_bound(spans.begin(), spans.end(), left, CompareSpanRight);
    if (start == spans.end()) {
        VLINK_ERR("start greater or equal to row->spans.end()");
        return;
    }
    // The first span that starts right of the new one.
    auto end = std::upper_bound(spans.begin(), spans.end(), right,
                                [](int32_t x, const RowSpan &span) { return x < span.left; });
    if (end == start) {
        spans.emplace(start, left, right);
        return;
    }
    start->left = std::min(start->left, left);
    start->right = std::max(std::prev(end)->right, right);
    spans.erase(std::next(start), end);
}

bool DesktopRegion::IsSpanInRow(const Row &row, const RowSpan &span)
{
    auto it = std::lower_bound(row.spans.begin(), row.spans.end(), span.left, CompareSpanLeft);
    return it != row.spans.end() && it->left == span.left && it->right == span.right;
}

void DesktopRegion::Intersect(const DesktopRegion &a, const DesktopRegion &b)
{
    Clear();
    if (a.IsEmpty() || b.IsEmpty()) {
        return;
    }
    auto it1 = a.rows_.begin();
    auto end1 = a.rows_.end();
    auto it2 = b.rows_.begin();
    auto end2 = b.rows_.end();
    while (it1 != end1 && it2 != end2) {
        if (it2->second->top < it1->second->top) {
            std::swap(it1, it2);
            std::swap(end1, end2);
        }
        if (it1->second->bottom <= it2->second->top) {
            ++it1;
            continue;
        }
        const int32_t top = it2->second->top;
        const int32_t bottom = std::min(it1->second->bottom, it2->second->bottom);
        auto row = rows_.emplace_hint(rows_.end(), bottom, std::make_unique<Row>(top, bottom));
        IntersectRows(it1->second->spans, it2->second->spans, &row->second->spans);
        if (row->second->spans.empty()) {
            rows_.erase(row);
        } else {
            MergeWithPrecedingRow(row);
        }
        if (it1->second->bottom == bottom) {
            ++it1;
        }
        if (it2->second->bottom == bottom) {
            ++it2;
        }
    }
}

void DesktopRegion::IntersectRows(const RowSpanSet &set1, const RowSpanSet &set2, RowSpanSet *output)
{
    auto it1 = set1.begin();
    auto end1 = set1.end();
    auto it2 = set2.begin();
    auto end2 = set2.end();
    if (it1 == end1) {
        VLINK_ERR("it1 equal end1");
        return;
    }
    if (it2 == end2) {
        VLINK_ERR("it2 equal end2");
        return;
    }
    do {
        if (it2->left < it1->left) {
            std::swap(it1, it2);
            std::swap(end1, end2);
        }
        if (it2->left < it1->right) {
            const int32_t left = it2->left;
            const int32_t right = std::min(it1->right, it2->right);
            if (left >= right) {
                VLINK_ERR("left greater or equal to right");
                return;
            }
            output->emplace_back(left, right);
            if (it1->right == right) {
                ++it1;
            }
            if (it2->right == right) {
                ++it2;
            }
        } else {
            ++it1;
        }
    } while (it1 != end1 && it2 != end2);
}

void DesktopRegion::IntersectWith(const DesktopRegion &region)
{
    DesktopRegion old;
    Swap(old);
    Intersect(old, region);
}

void DesktopRegion::IntersectWith(const DesktopRect &rect)
{
    DesktopRegion region;
    region.AddRect(rect);
    IntersectWith(region);
}

void DesktopRegion::Subtract(const DesktopRegion &region)
{
    if (region.IsEmpty()) {
        return;
    }
    auto rowB = region.rows_.begin();
    int32_t top = rowB->second->top;
    auto rowA = rows_.upper_bound(top);
    while (rowA != rows_.end() && rowB != region.rows_.end()) {
        if (rowA->second->bottom <= top) {
            MergeWithPrecedingRow(rowA);
            ++rowA;
            continue;
        }
        if (top > rowA->second->top) {
            // The part above keeps its spans, which may equal the row above it (the remnant of
            // an earlier split): merged here, or the region would keep two equal touching rows.
            MergeWithPrecedingRow(SplitRowAbove(rowA, top));
        } else if (top < rowA->second->top) {
            top = rowA->second->top;
            if (top >= rowB->second->bottom) {
                ++rowB;
                if (rowB != region.rows_.end()) {
                    top = rowB->second->top;
                }
                continue;
            }
        }
        if (rowB->second->bottom < rowA->second->bottom) {
            rowA = SplitRowAbove(rowA, rowB->second->bottom);
        }
        RowSpanSet left;
        SubtractRows(rowA->second->spans, rowB->second->spans, &left);
        rowA->second->spans.swap(left);
        top = rowA->second->bottom;
        if (top >= rowB->second->bottom) {
            ++rowB;
            if (rowB != region.rows_.end()) {
                top = rowB->second->top;
            }
        }
        if (rowA->second->spans.empty()) {
            rowA = rows_.erase(rowA);
        } else {
            MergeWithPrecedingRow(rowA);
            ++rowA;
        }
    }
    if (rowA != rows_.end()) {
        MergeWithPrecedingRow(rowA);
    }
}

void DesktopRegion::Subtract(const DesktopRect &rect)
{
    DesktopRegion region;
    region.AddRect(rect);
    Subtract(region);
}

void DesktopRegion::SubtractRows(const RowSpanSet &setA, const RowSpanSet &setB, RowSpanSet *output)
{
    if (setA.empty()) {
        VLINK_ERR("set_a is empty");
        return;
    }
    auto itB = setB.begin();
    for (const RowSpan &span : setA) {
        // Spans of b that end before this one starts are behind us for good.
        itB = std::lower_bound(itB, setB.end(), span.left, CompareSpanRight);
        if (itB == setB.end() || span.right < itB->left) {
            output->push_back(span);
            continue;
        }
        int32_t pos = span.left;
        while (itB != setB.end() && itB->left < span.right) {
            if (itB->left > pos) {
                output->emplace_back(pos, itB->left);
            }
            if (itB->right > pos) {
                pos = itB->right;
                if (pos >= span.right) {
                    break;
                }
            }
            ++itB;
        }
        if (pos < span.right) {
            output->emplace_back(pos, span.right);
        }
    }
}

void DesktopRegion::Translate(int32_t dx, int32_t dy)
{
    Rows moved;
    for (auto &entry : rows_) {
        Row &row = *entry.second;
        row.top += dy;
        row.bottom += dy;
        for (RowSpan &span : row.spans) {
            span.left += dx;
            span.right += dx;
        }
        if (dy != 0) {
            moved.emplace_hint(moved.end(), row.bottom, std::move(entry.second));
        }
    }
    if (dy != 0) {
        rows_.swap(moved);
    }
}

DesktopRegion::Iterator::Iterator(const DesktopRegion &region)
    : region_(region), row_(region.rows_.begin()), previousRow_(region.rows_.end())
{
    if (!IsAtEnd()) {
        if (row_->second->spans.empty()) {
            VLINK_ERR("row_->second->spans.size Less than or equal to zero");
            row_ = region.rows_.end();
            return;
        }
        rowSpan_ = row_->second->spans.begin();
        UpdateCurrentRect();
    }
}

bool DesktopRegion::Iterator::IsAtEnd() const
{
    return row_ == region_.rows_.end();
}

void DesktopRegion::Iterator::Advance()
{
    if (IsAtEnd()) {
        VLINK_ERR("IsAtEnd");
        return;
    }
    for (;;) {
        ++rowSpan_;
        if (rowSpan_ == row_->second->spans.end()) {
            previousRow_ = row_;
            ++row_;
            if (row_ != region_.rows_.end()) {
                if (row_->second->spans.empty()) {
                    VLINK_ERR("row_->second->spans.size Less than or equal to zero");
                    row_ = region_.rows_.end();
                    return;
                }
                rowSpan_ = row_->second->spans.begin();
            }
        }
        if (IsAtEnd()) {
            return;
        }
        // A span the row above also has was reported as part of a taller rectangle.
        if (previousRow_ != region_.rows_.end() && previousRow_->second->bottom == row_->second->top &&
            IsSpanInRow(*previousRow_->second, *rowSpan_)) {
            continue;
        }
        break;
    }
    UpdateCurrentRect();
}

void DesktopRegion::Iterator::UpdateCurrentRect()
{
    int32_t bottom = 0;
    auto lower = row_;
    do {
        bottom = lower->second->bottom;
        ++lower;
    } while (lower != region_.rows_.end() && lower->second->top == bottom && IsSpanInRow(*lower->second, *rowSpan_));
    rect_ = DesktopRect(rowSpan_->left, row_->second->top, rowSpan_->right, bottom);
}
