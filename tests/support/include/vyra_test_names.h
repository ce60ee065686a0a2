// A name written into a record's fixed field the way the bus and its peers read it back: cut to
// the field, always ended by its NUL, the rest zero.
#ifndef VYRA_TEST_NAMES_H
#define VYRA_TEST_NAMES_H

#include <cstddef>
#include <cstring>

namespace vyra {
namespace test {

template <size_t N>
void CopyName(char (&field)[N], const char *name)
{
    static_assert(N > 0, "a name field holds at least its NUL");
    const size_t n = strnlen(name, N - 1);
    std::memcpy(field, name, n);
    std::memset(field + n, 0, N - n);
}

}  // namespace test
}  // namespace vyra

#endif
