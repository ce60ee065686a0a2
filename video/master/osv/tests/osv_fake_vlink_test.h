// The OS video layer's tests on the stand-in graph library: a fixture with a fresh layer and the
// node of a port.
#ifndef OSV_FAKE_VLINK_TEST_H
#define OSV_FAKE_VLINK_TEST_H

#include <gtest/gtest.h>

#include "master_test_support.h"
#include "osv_fake_vlink_access.h"
#include "osv_frame_callbacks.h"
#include "osv_node_table.h"
#include "osv_port_cfg_internal.h"
#include "osv_port_config.h"
#include "osv_util.h"
#include "vyra_video_os_config.h"

namespace osv_test {

// A test of the layer on the stand-in library: records kept, the node table and the store fresh,
// the callback block empty, the layer initialised, the lines captured.
class FakeVlinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(FakeVlink::Handle(), nullptr);
        FakeVlink::Reset();
        FakeVlink::KeepParams();
        OSV_InitialLogRecord();
        OsvInitNodeTable();
        PortConfig::Instance().Reset();
        OsvClearFrameCallbacks();
        OsvSetInitStatus(true);
        video_master_test::CaptureLines();
    }
    void TearDown() override
    {
        FakeVlink::Reset();
        OsvSetInitStatus(false);
        OsvClearFrameCallbacks();
        PortConfig::Instance().Reset();
        video_master_test::StopCapture();
    }
};

// The layer node of a port; 967 (and a test failure) when the port has none.
inline unsigned ViNode(unsigned port)
{
    unsigned node = OSV_NODE_NUM;
    EXPECT_EQ(OsvGetNodeIdxByVi(port, &node), 0) << port;
    return node;
}
inline unsigned VoNode(unsigned port)
{
    unsigned node = OSV_NODE_NUM;
    EXPECT_EQ(OsvGetNodeIdxByVo(port, &node), 0) << port;
    return node;
}

} // namespace osv_test

#endif
