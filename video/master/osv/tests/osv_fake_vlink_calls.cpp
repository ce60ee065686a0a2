#include "osv_fake_vlink_calls.h"

#include <gtest/gtest.h>

#include "osv_fake_vlink_test.h"

namespace osv_test {

namespace {
// The fixture's steps, reached from outside a test of its own.
struct Steps : FakeVlinkTest {
    void TestBody() override {}
    void Up() { SetUp(); }
    void Down() { TearDown(); }
};
} // namespace

void FakeLayerUp()
{
    // Up and Down run on separate temporaries; that works because the fixture has no members of
    // its own to carry over.
    Steps().Up();
}

void FakeLayerDown()
{
    Steps().Down();
}

std::string FakeCallOrder()
{
    return FakeVlink::CallOrder();
}

void FakeReset()
{
    FakeVlink::Reset();
}

uint64_t FakeArg(const char *name, unsigned idx)
{
    return FakeVlink::Arg(name, idx);
}

void FakeScript(const char *name, int result)
{
    FakeVlink::Script(name, result);
}

void FakeSetCropRect(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, int32_t mode)
{
    FakeVlink::SetCropRect(tagVyraVideoRect{left, top, right, bottom, mode});
}

} // namespace osv_test
