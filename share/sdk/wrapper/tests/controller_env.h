// The controller of the test program, created once with a recording handler; the projection
// library behind it is the real one, loaded as an application loads it.
#ifndef SDK_CONTROLLER_ENV_H
#define SDK_CONTROLLER_ENV_H

#include "recording_handler.h"

namespace sdktest {

// The recording handler outlives every thread of the process (the library's notification
// thread may call it until exit), so it is never destroyed.
RecordingHandler &Recorder();
// The controller with Recorder() stored as its handler; the result of its Create.
ShareServiceController &Controller();
int CreateResult();

}  // namespace sdktest

#endif  // SDK_CONTROLLER_ENV_H
