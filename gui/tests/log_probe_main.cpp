// Logs one line through the client's log handler and ends: the tests of the log file at start
// run it with a log folder of their own.
#include <QtGlobal>

#include "LogHandler.h"

int main()
{
    qInstallMessageHandler(outputMessage);
    qInfo("probe line");
    return 0;
}
