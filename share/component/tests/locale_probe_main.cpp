// Prints what the client works out from the user's time zone and languages, for the tests that
// run it under different environments.
#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include <cstdio>

#include "CommenMethod.h"
#include "Config.h"
#include "commen_method_internal.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    CommenMethod m;
    const bool offered = m.isSustainUploadingLogs();
    std::printf("offered=%d language=%d first=%s country=%d\n", offered ? 1 : 0, static_cast<int>(Config::getLanguage()),
                qPrintable(vyra::client::FirstUiLanguage()),
                static_cast<int>(QDateTime::currentDateTime().timeZone().country()));
    return 0;
}
