#include "engine_env.h"

#include <gtest/gtest.h>

#include "media_logger.h"
#include "scripted_vctl.h"
#include "vyra_video_interface.h"

namespace engine_test {
namespace {
void Sink(MediaLogger::Level level, const char *function, const char *file, int, const char *text)
{
    Log().Add((std::to_string(level) + "|" + function + "|" + file + "|" + text).c_str());
}
} // namespace

vyra::test::LineLog &Log()
{
    static vyra::test::LineLog *log = new vyra::test::LineLog(100000);
    return *log;
}

void Reset()
{
    MediaLogger::LogInit(Sink);
    Log().Clear();
    vctl_test::Vctl::Reset();
    static const bool started = [] {
        vctl_test::Vctl::Answer(VYRA_VIDEO_MSG_INIT, vctl_test::Reply(VYRA_VIDEO_MSG_INIT, 0));
        EXPECT_EQ(VyraVideoInit(), 0);
        vctl_test::Vctl::Reset();
        return true;
    }();
    (void)started;
}

} // namespace engine_test
