/*
 * Routes log, system log and trace lines into one shared text log and puts the source-port keys in
 * a known state before each test.
 */
#include "port_env.h"

#include <gtest/gtest.h>

#include "media_logger.h"
#include "service_env.h"

namespace port_test {
namespace {
void Sink(MediaLogger::Level level, const char *function, const char *, int, const char *text)
{
    Log().Add((std::to_string(level) + "|" + function + "|" + text).c_str());
}
} // namespace

vyra::test::LineLog &Log()
{
    static vyra::test::LineLog *log = new vyra::test::LineLog(100000);
    return *log;
}

void Prepare()
{
    svc::Start("<cfg name=\"MEDIACTRL.VI.MAINSTREAMSRC\"><val>255</val></cfg>\n"
               "<cfg name=\"MEDIACTRL.VI.AUXSTREAMSRC\"><val>255</val></cfg>\n");
    // The service starts only once, so this restores 255 after a test that changed the keys.
    ConfigureSourcePorts(255, 255);
    MediaLogger::LogInit(Sink);
    MediaLogger::SysLogInit(Sink);
    MediaLogger::TraceInit(Sink);
    MediaLogger::TraceSwitch(true);
    // Comes last to drop lines logged during the set-up.
    Log().Clear();
}

void ConfigureSourcePorts(int main, int aux)
{
    // A failed ASSERT returns from this function only; the aux key stays unwritten and the caller
    // carries on.
    ASSERT_EQ(svc::Set("MEDIACTRL.VI.MAINSTREAMSRC", std::to_string(main)), 0u);
    ASSERT_EQ(svc::Set("MEDIACTRL.VI.AUXSTREAMSRC", std::to_string(aux)), 0u);
}

} // namespace port_test
