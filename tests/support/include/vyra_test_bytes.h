// Bytes appended to a packet or record a test builds.
#ifndef VYRA_TEST_BYTES_H
#define VYRA_TEST_BYTES_H

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace vyra {
namespace test {

// Grown first and then filled, not inserted into: g++ 12 at -O2 reads the range insert behind a
// sized vector as a copy past its end and warns on every such test helper.
template <typename T, typename Range>
void Append(std::vector<T> &to, const Range &from)
{
    const size_t at = to.size();
    to.resize(at + static_cast<size_t>(std::distance(std::begin(from), std::end(from))));
    std::copy(std::begin(from), std::end(from), to.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace test
}  // namespace vyra

#endif
