// The compositor answer on a private X display: no owner of the compositing-manager selection,
// an owner, and no display at all.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "vyra_dwmapi.h"
#include "vyra_test_x11.h"

namespace {

class CompositionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Start({"Xvfb", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"}, ""));
        setenv("DISPLAY", server_.Display().c_str(), 1);
    }

    vyra::test::X11Server server_;
};

// Takes the selection the way a compositing manager does, for as long as the object lives.
class FakeCompositor {
public:
    FakeCompositor()
    {
        int screenNo = 0;
        conn_ = xcb_connect(nullptr, &screenNo);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        window_ = xcb_generate_id(conn_);
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string name = "_NET_WM_CM_S" + std::to_string(screenNo);
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, name.size(), name.c_str()), nullptr);
        xcb_set_selection_owner(conn_, window_, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); // round trip
    }
    ~FakeCompositor() { xcb_disconnect(conn_); }

private:
    xcb_connection_t *conn_;
    xcb_window_t window_;
};

TEST_F(CompositionTest, AnswersWhetherTheSelectionHasAnOwner)
{
    int enabled = -5;
    ASSERT_EQ(0, DwmIsCompositionEnabled(&enabled));
    EXPECT_EQ(0, enabled);
    {
        FakeCompositor compositor;
        ASSERT_EQ(0, DwmIsCompositionEnabled(&enabled));
        EXPECT_EQ(1, enabled);
    }
    // The owner left with its connection.
    ASSERT_EQ(0, DwmIsCompositionEnabled(&enabled));
    EXPECT_EQ(0, enabled);
}

TEST_F(CompositionTest, FailsWithoutDisplayOrResultPlace)
{
    EXPECT_EQ(-1, DwmIsCompositionEnabled(nullptr));
    setenv("DISPLAY", ":65000", 1);
    int enabled = 7;
    EXPECT_EQ(-1, DwmIsCompositionEnabled(&enabled));
    EXPECT_EQ(7, enabled);
}

}  // namespace
