#include "controller_env.h"

namespace sdktest {

RecordingHandler &Recorder()
{
    static RecordingHandler *handler = new RecordingHandler();
    return *handler;
}

namespace {
int g_createResult = -1;
}

ShareServiceController &Controller()
{
    static ShareServiceController *controller = [] {
        ShareServiceController *c = ShareServiceController::GetInstance();
        AppInfo app{"corvalink-test", "extra"};
        g_createResult = c->Create(app, &Recorder());
        Recorder().Take();
        return c;
    }();
    return *controller;
}

int CreateResult()
{
    Controller();
    return g_createResult;
}

}  // namespace sdktest
