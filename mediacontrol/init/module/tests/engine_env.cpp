/*
 * Gives the engine tests one shared log and a video client that is started once per process.
 * Logger lines pass through Sink into two stores, the text log and a list of function names with
 * thread ids, which lets a test check both what was logged and where it ran. Reset empties both
 * stores and the scripted answers, so it has to run before AnswerVideoInit or a test's own script.
 */
#include "engine_env.h"

#include <gtest/gtest.h>

#include <mutex>

#include "media_logger.h"
#include "scripted_vctl.h"
#include "service_env.h"
#include "vyra_video_interface.h"

namespace engine_test {
namespace {
std::string Cfg(const std::string &key, const std::string &value)
{
    return "<cfg name=\"" + key + "\"><val>" + value + "</val></cfg>\n";
}

struct Threads {
    std::mutex lock;
    std::vector<std::pair<std::string, std::thread::id>> lines;
};
Threads &T()
{
    // Never deleted, so a thread that still logs while the process exits finds the lock and list
    // alive.
    static Threads *t = new Threads;
    return *t;
}

void Sink(MediaLogger::Level level, const char *function, const char *file, int, const char *text)
{
    {
        std::lock_guard<std::mutex> guard(T().lock);
        // Caps the list at the same figure that Log() is constructed with.
        if (T().lines.size() < 100000u) {
            T().lines.emplace_back(function, std::this_thread::get_id());
        }
    }
    Log().Add((std::to_string(level) + "|" + function + "|" + file + "|" + text).c_str());
}
} // namespace

void StartServices()
{
    const std::string ports = Cfg("MEDIACTRL.VISOURCESTATE", "1") + Cfg("MEDIACTRL.VO.UILOCATION", "1") +
                              Cfg("MEDIACTRL.VI.VIPORT.ENABLE.3", "0") + Cfg("MEDIACTRL.VI.VIPORT.ENABLE.4", "0") +
                              Cfg("MEDIACTRL.VI.VIPORT.ENABLE.5", "1") + Cfg("MEDIACTRL.VI.VIPORT.ENABLE.10", "1") +
                              Cfg("MEDIACTRL.VI.VIPORT.ENABLE.11", "1") + Cfg("MEDIACTRL.VI.VIPORT.ENABLE.12", "1") +
                              Cfg("MEDIACTRL.VI.VIPORT.ENABLE.20", "1") + Cfg("MEDIACTRL.VI.VIPORT.ENABLE.7", "1") +
                              Cfg("MEDIACTRL.VO.VOPORT.ENABLE.7", "0") + Cfg("MEDIACTRL.VO.VOPORT.ENABLE.1", "0") +
                              Cfg("MEDIACTRL.VO.VOPORT.ENABLE.2", "0");
    svc::Start(ports);
}

vyra::test::LineLog &Log()
{
    static vyra::test::LineLog *log = new vyra::test::LineLog(100000);
    return *log;
}

std::vector<std::pair<std::string, std::thread::id>> LogThreads()
{
    std::lock_guard<std::mutex> guard(T().lock);
    return T().lines;
}

void Reset()
{
    MediaLogger::LogInit(Sink);
    Log().Clear();
    {
        std::lock_guard<std::mutex> guard(T().lock);
        T().lines.clear();
    }
    vctl_test::Vctl::Reset();
    // The static's initialiser runs on the first Reset only. Success is scripted before
    // VyraVideoInit asks for it, and the second Vctl::Reset drops that answer and the recorded
    // request, so a test counts its own requests from zero.
    static const bool started = [] {
        vctl_test::Vctl::Answer(VYRA_VIDEO_MSG_INIT, vctl_test::Reply(VYRA_VIDEO_MSG_INIT, 0));
        EXPECT_EQ(VyraVideoInit(), 0);
        vctl_test::Vctl::Reset();
        return true;
    }();
    (void)started;
}

void AnswerVideoInit()
{
    vctl_test::Vctl::Answer(VYRA_VIDEO_MSG_INIT, vctl_test::Reply(VYRA_VIDEO_MSG_INIT, 0));
    vctl_test::Vctl::Answer(VYRA_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT,
                            vctl_test::Reply(VYRA_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT, 0));
}

} // namespace engine_test
