// The virtual-table slot that a member pointer to a virtual operation names: the Itanium ABI
// stores 1 + the slot's byte offset in the pointer's first word.
#ifndef SDK_VTABLE_SLOT_H
#define SDK_VTABLE_SLOT_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace vyra::test {

template <typename M>
size_t SlotOf(M member)
{
    static_assert(sizeof(member) == 2 * sizeof(ptrdiff_t), "member pointer layout");
    ptrdiff_t raw[2];
    memcpy(raw, &member, sizeof(raw));
    EXPECT_EQ(raw[0] & 1, 1) << "not a virtual member";
    return static_cast<size_t>(raw[0] - 1) / sizeof(void *);
}

}  // namespace vyra::test

#endif  // SDK_VTABLE_SLOT_H
