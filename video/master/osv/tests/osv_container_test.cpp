// Typed container values: the setter's insert, replace and refuse rules, and one writer beside
// one reader on the container's lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "jbxv_data_container.h"

// A second stored type for the test, with a tag of its own.
template <>
struct JbxvAnyTypeId<double> {
    static constexpr uint32_t value = 0x7E57D0B1u;
};

namespace {

TEST(OsvContainer, UnsignedTypeIdIsShared)
{
    EXPECT_EQ(JbxvAny(3u).Is<uint32_t>(), true);
    EXPECT_EQ(JbxvAnyTypeId<unsigned>::value, 0x2203E8EBu);
}

TEST(OsvContainer, SetDataByStringRows)
{
    enum class Held { Absent, Unsigned, Other, Empty };
    struct Row {
        Held held;
        int result;
        bool holdsNew;
    };
    const Row rows[] = {
        {Held::Absent, 0, true},
        {Held::Unsigned, 0, true},
        {Held::Other, 1, false},
        {Held::Empty, 1, false},
    };
    for (const Row &row : rows) {
        DataContainer c;
        switch (row.held) {
        case Held::Absent:
            break;
        case Held::Unsigned:
            ASSERT_EQ(c.SetDataByString("imgNo", 3u), 0);
            break;
        case Held::Other:
            c.m_data.emplace("imgNo", JbxvAny(2.5));
            break;
        case Held::Empty:
            c.m_data.emplace("imgNo", JbxvAny());
            break;
        }
        EXPECT_EQ(c.SetDataByString("imgNo", 4u), row.result) << static_cast<int>(row.held);
        unsigned value = 0;
        EXPECT_EQ(c.GetDataByString("imgNo", value), row.holdsNew ? 0 : 1);
        if (row.holdsNew) {
            EXPECT_EQ(value, 4u);
        }
        if (row.held == Held::Other) {
            double other = 0;
            EXPECT_EQ(c.GetDataByString("imgNo", other), 0);
            EXPECT_EQ(other, 2.5);
        }
        EXPECT_EQ(c.m_data.size(), 1u);
    }
}

// The configuration path writes while a graph thread reads: run under the thread sanitizer this
// shows the container's lock.
TEST(OsvContainer, WriterAndReaderAtOnce)
{
    DataContainer c;
    ASSERT_EQ(c.SetDataByString("portId", 0u), 0);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        unsigned last = 0;
        while (!done.load()) {
            unsigned v = 0;
            ASSERT_EQ(c.GetDataByString("portId", v), 0);
            ASSERT_GE(v, last);
            last = v;
        }
    });
    for (unsigned i = 1; i <= 20000; ++i) {
        ASSERT_EQ(c.SetDataByString("portId", i), 0);
        ASSERT_EQ(c.SetDataByString("k" + std::to_string(i % 50), i), 0);
    }
    done.store(true);
    reader.join();
    unsigned v = 0;
    EXPECT_EQ(c.GetDataByString("portId", v), 0);
    EXPECT_EQ(v, 20000u);
}

} // namespace
