// What depends on the user's environment, each case in a process of its own: the log-upload
// offer and the language by time zone and UI language, and the scale factor on a real display.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include "vyra_test_x11.h"
#include "vyra_test_paths.h"

namespace {

QString RunProbe(const char *program, const QStringList &args, const QStringList &env)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "TZ"}) {
        e.remove(name);
    }
    for (const QString &kv : env) {
        e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    }
    p.setProcessEnvironment(e);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        return "failed: " + QString::fromLocal8Bit(p.readAllStandardError());
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

TEST(UserEnvironment, UploadOfferAndLanguageByTimeZoneAndUiLanguage)
{
    const struct {
        const char *tz;
        const char *lang;
        const char *expected;
    } cases[] = {
        {"Asia/Shanghai", "zh_CN.UTF-8", "offered=1 language=1 first=zh-CN"},
        {"Asia/Shanghai", "zh_TW.UTF-8", "offered=1 language=2 first=zh-TW"},
        {"Asia/Shanghai", "en_US.UTF-8", "offered=0 language=2 first=en-US"},
        {"Europe/Berlin", "zh_CN.UTF-8", "offered=0 language=1 first=zh-CN"},
        {"America/New_York", "en_US.UTF-8", "offered=0 language=2 first=en-US"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + c.lang);
        const QString out = RunProbe(SHARE_COMPONENT_LOCALE_PROBE, {},
                                {QString("TZ=") + c.tz, QString("LANG=") + c.lang, QString("LC_ALL=") + c.lang});
        EXPECT_TRUE(out.startsWith(c.expected)) << out.toStdString();
    }
}

TEST(RealDisplay, FactorFollowsTheDpiAndTheProbeStaysAtOrAbove720)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    // One server for every case: each probe is a process of its own and changes nothing on it.
    vyra::test::X11Server xvfb;
    ASSERT_TRUE(xvfb.Start({"Xvfb", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, ""));
    const QString display = QString("DISPLAY=") + QString::fromStdString(xvfb.Display());
    const struct {
        const char *dpi;
        const char *x;
        const char *y;
        const char *expected;
    } cases[] = {{"144", "10", "10", "rate=1.50"},
                 {"96", "10", "10", "rate=1.00"},
                 {"192", "10", "700", "rate=2.00"},
                 // Below the screen's bottom edge, but probed at y = 720, which lies on it.
                 {"144", "10", "900", "rate=1.50"},
                 // Off every screen: the last applied factor (none yet).
                 {"144", "5000", "10", "rate=0.00"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.dpi) + " " + c.y);
        const QString out = RunProbe(SHARE_COMPONENT_SCREEN_PROBE, {c.x, c.y},
                                {QString("QT_FONT_DPI=") + c.dpi, "QT_QPA_PLATFORM=xcb", display});
        EXPECT_EQ(out, c.expected);
    }
}

} // namespace
