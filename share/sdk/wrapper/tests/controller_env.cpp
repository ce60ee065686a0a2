#include "controller_env.h"

namespace sdktest {

RecordingHandler &Recorder()
{
    static RecordingHandler *handler = new RecordingHandler();
    return *handler;
}

namespace {
int g_createResult = -1;

// The base controller's own behaviour: the instance the SDK creates is the desktop one, whose
// folders next to the program would boot the whole service platform in Create.
class BaseController : public ShareServiceController {
};
}  // namespace

ShareServiceController &Controller()
{
    static ShareServiceController *controller = [] {
        ShareServiceController::mControllerInstance = new BaseController();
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
