// The widget map lists what is on the screen: a window minimised leaves it with its buttons (the
// toolkit still calls it visible), and comes back when restored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

#include "WidgetMap.h"

namespace {

QString ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Handles events until the condition holds (the map is written after a pass of events).
bool PumpUntil(const std::function<bool()> &cond)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > 20000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

TEST(WidgetMap, MinimisedWindowLeavesTheMapAndComesBackRestored)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString map = dir.filePath(QStringLiteral("widgets.map"));
    qputenv("CORVALINK_WIDGET_MAP", QFile::encodeName(map));
    vyra::client::InstallWidgetMap(*qApp);

    QWidget window;
    window.setObjectName(QStringLiteral("MapWindow"));
    QPushButton stop(QStringLiteral("Stop"), &window);
    stop.setObjectName(QStringLiteral("pushButtonStop"));
    window.resize(200, 100);
    window.show();
    const auto listed = [&] { return ReadAll(map).contains(QStringLiteral("MapWindow\tpushButtonStop\t")); };
    ASSERT_TRUE(PumpUntil(listed)) << ReadAll(map).toStdString();

    window.showMinimized();
    ASSERT_TRUE(window.isVisible());  // what the toolkit says of a minimised window
    EXPECT_TRUE(PumpUntil([&] { return !ReadAll(map).contains(QStringLiteral("MapWindow\t")); }))
        << ReadAll(map).toStdString();

    window.showNormal();
    EXPECT_TRUE(PumpUntil(listed)) << ReadAll(map).toStdString();
}

}  // namespace
