// What the GUI test programs share beyond one window: photographs for review, and running this
// test program again in a child process with a time zone and language of its own (whether log
// upload is offered depends on them).
#ifndef CORVALINK_GUI_TEST_SHOTS_H
#define CORVALINK_GUI_TEST_SHOTS_H

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <vector>

#include "vyra_test_qt.h"

namespace gui_test {

// Lets pending paints and layouts run.
inline void Settle() { vyra::test::QtWaitFor([] { return false; }, 150); }

// Saves a photograph of w as <dir>/<name>_<dpi>.png; the file must come out.
inline void Shoot(QWidget &w, const QString &dir, const QString &name, int dpi)
{
    Settle();
    QDir().mkpath(dir);
    const QString file = QStringLiteral("%1/%2_%3.png").arg(dir, name).arg(dpi);
    const QPixmap shot = w.grab();
    EXPECT_FALSE(shot.isNull()) << name.toStdString();
    EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();
}

// Saves a photograph of the part of the display that holds every given widget, as the display
// shows it (windows over windows), as <dir>/<name>_<dpi>.png; the file must come out.
inline void ShootArea(const std::vector<const QWidget *> &widgets, const QString &dir, const QString &name, int dpi)
{
    Settle();
    QRect area;
    for (const QWidget *w : widgets) {
        area |= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
    QScreen *screen = QGuiApplication::screenAt(area.center());
    ASSERT_NE(screen, nullptr) << name.toStdString();
    area &= screen->geometry();
    area.translate(-screen->geometry().topLeft());
    QDir().mkpath(dir);
    const QString file = QStringLiteral("%1/%2_%3.png").arg(dir, name).arg(dpi);
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    EXPECT_FALSE(shot.isNull()) << name.toStdString();
    EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();
}

// Runs the tests of filter in a child of this program with marker=value in its environment and
// the given zone and language; success when the child ended with 0 and passed exactly one test.
inline ::testing::AssertionResult RunInZone(const char *marker, const char *value, const char *tz,
                                            const char *language, const QString &filter, int timeoutMs = 180000)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(marker), QLatin1String(value));
    env.insert(QStringLiteral("TZ"), QLatin1String(tz));
    env.insert(QStringLiteral("LANGUAGE"), QLatin1String(language));
    env.insert(QStringLiteral("LANG"), QLatin1String(language) + QStringLiteral(".UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        return ::testing::AssertionFailure() << "child did not finish: " << child.readAll().toStdString();
    }
    const QByteArray out = child.readAll();
    if (child.exitCode() != 0 || !out.contains("[  PASSED  ] 1 test")) {
        return ::testing::AssertionFailure() << "child exit " << child.exitCode() << ": " << out.toStdString();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace gui_test

#endif
