// Photographs the shared dialogs as the program shows them (its look installed) on the X server
// DISPLAY names: each dialog is shown, its window area is taken from the screen, and saved as
// PNG into the folder given. Run it on servers of 96 and 144 DPI (scale 1.0 and 1.5), with and
// without a compositing manager, to see the dialogs as users do.
//
//   corvalink_dialog_shots <folder> [language]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <functional>

#include "AppLook.h"
#include "ExitConffirmDialog.h"
#include "MatrixDialog.h"
#include "QHelpDialog.h"
#include "ReConfirmation.h"

namespace {

void Settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

bool Shoot(QWidget *w, const QString &file, bool wholeScreen = false)
{
    Settle(400);
    QScreen *screen = w->screen();
    const QRect r = wholeScreen ? screen->geometry() : w->frameGeometry();
    const QPixmap shot = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    const bool ok = shot.save(file, "PNG");
    std::printf("%s %dx%d %s\n", qPrintable(file), r.width(), r.height(), ok ? "saved" : "FAILED");
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvalink_dialog_shots <folder> [language]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const int language = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 2;
    QDir().mkpath(out);
    vyra::client::InstallAppLook(app, language);
    // A plain backdrop, so the dialogs' corners and shadows show against something.
    QWidget backdrop;
    backdrop.setStyleSheet(QStringLiteral("background-color: #5A6B7C;"));
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.show();
    Settle(200);

    int failed = 0;
    {
        ExitConffirmDialog d(nullptr);
        d.showDialog();
        failed += !Shoot(&d, out + QStringLiteral("/exit.png"));
        d.setMirrorExitlabelText(true);
        d.adjustSize();
        failed += !Shoot(&d, out + QStringLiteral("/exit_mirror_host.png"));
    }
    const struct {
        TIPSTYPE kind;
        const char *name;
    } kinds[] = {{TIPS_LEAVE_MEETING_CHAIRMAN, "confirm_leave_chairman"},
                 {TIPS_DISCONNECT, "confirm_disconnect"},
                 {TIPS_CERT_CHECK_FAILED, "confirm_cert_check_failed"},
                 {TIPS_MIRROR_DISCONNECTED, "confirm_mirror_disconnected"},
                 {TIPS_KEY_DRIVE_MISSING, "confirm_key_drive_missing"}};
    for (const auto &k : kinds) {
        ReConfirmation d(nullptr, k.kind);
        d.showDialog();
        failed += !Shoot(&d, out + QLatin1Char('/') + QLatin1String(k.name) + QStringLiteral(".png"));
    }
    {
        QHelpDialog tip(nullptr);
        tip.SetTipsID(HELP_TIP_OPEN_IN_BROWSER);
        tip.show();
        failed += !Shoot(&tip, out + QStringLiteral("/help_tip.png"));
    }
    {
        MatrixDialog frame(nullptr);
        frame.setDisplayScreen(QGuiApplication::primaryScreen());
        frame.show();
        failed += !Shoot(&frame, out + QStringLiteral("/screen_frame.png"), true);
    }
    return failed == 0 ? 0 : 1;
}
