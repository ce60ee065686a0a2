// The client program for the entry tests: the real start, run and end over a recording SDK
// controller and an in-process configuration service. How it answers its dialogs and when it
// leaves its loop come from its environment:
//   PROBE_INSTANCE, PROBE_GUARD  the per-user and the machine-wide names
//   PROBE_LANGUAGE               the language setting (default 2)
//   PROBE_CREATE                 the SDK creation's result (default 0)
//   PROBE_MODAL                  accept | reject | escape_then_return | close: the answer to a modal dialog
//   PROBE_EXIT                   the loop's result once the main window shows (first start only)
//   PROBE_MARKER                 a file that gets one line per start: the process id
//   PROBE_STOP                   a file whose appearance ends the loop with 0
// Everything it sees goes to the program's log with the prefix "probe ".
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMetaType>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <unistd.h>

#include <cstdio>

#include "ClientEntry.h"
#include "MainWindow.h"
#include "settings_test_util.h"
#include "vyra_test_qt.h"

VYRA_QT_LSAN_SUPPRESSIONS

namespace {

QByteArray Env(const char *name) { return qgetenv(name); }

// The type id of "uint32_t" as the application object is made (before the entry's own steps).
int g_uint32AtStart = -1;

class ProbeController : public settings_test::RecordingController {
public:
    using RecordingController::RecordingController;
    int Create(device::vyra::AppInfo &app, IEventHandler *) override
    {
        qInfo().noquote() << "probe create" << QString::fromStdString(app.appId);
        return Env("PROBE_CREATE").isEmpty() ? 0 : Env("PROBE_CREATE").toInt();
    }
    // Asked while the main window is being made.
    int SetTLS(device::vyra::ShareTlsInfo &) override
    {
        qInfo().noquote() << "probe uint32_t at start" << g_uint32AtStart << "at the window"
                          << QMetaType::type("uint32_t");
        qInfo().noquote() << "probe high-density pictures" << QCoreApplication::testAttribute(Qt::AA_UseHighDpiPixmaps)
                          << "window icon sizes" << QApplication::windowIcon().availableSizes().size();
        return 0;
    }
};

bool g_firstStart = true;

void Watch()
{
    g_uint32AtStart = QMetaType::type("uint32_t");
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    auto acted = std::make_shared<QSet<QWidget *>>();
    auto shown = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [acted, shown] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal != nullptr && !acted->contains(modal) && modal->isVisible()) {
            acted->insert(modal);
            qInfo().noquote() << "probe modal" << modal->metaObject()->className();
            const QByteArray answer = Env("PROBE_MODAL");
            QPointer<QDialog> dialog = qobject_cast<QDialog *>(modal);
            if (dialog != nullptr && answer == "accept") {
                dialog->accept();
            } else if (dialog != nullptr && answer == "reject") {
                dialog->reject();
            } else if (answer == "escape_then_return") {
                // The keys a user presses: Escape first, then Return.
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(modal, &esc);
                qInfo() << "probe modal after escape" << (modal->isVisible() ? "shown" : "gone");
                QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(modal, &ret);
            } else if (answer == "close") {
                modal->close();
            }
        }
        if (!*shown) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (qobject_cast<MainWindow *>(w) != nullptr && w->isVisible()) {
                    *shown = true;
                    qInfo() << "probe main window shown";
                    qInfo().noquote() << "probe translated"
                                      << QCoreApplication::translate("MainWindow", "     %1 digits/letters") << "|"
                                      << QCoreApplication::translate("ReConfirmation", "Disconnect?");
                    if (g_firstStart && !Env("PROBE_EXIT").isEmpty()) {
                        QCoreApplication::exit(Env("PROBE_EXIT").toInt());
                    }
                }
            }
        }
        // The stop file appeared, or the test's folder is gone (the test ended without it).
        const QString stop = QString::fromLocal8Bit(Env("PROBE_STOP"));
        if (!stop.isEmpty() && (QFile::exists(stop) || !QFileInfo(stop).dir().exists())) {
            QCoreApplication::exit(0);
        }
    });
    timer->start();
}

Q_COREAPP_STARTUP_FUNCTION(Watch)

} // namespace

int main(int argc, char *argv[])
{
    QFile marker(QString::fromLocal8Bit(Env("PROBE_MARKER")));
    if (!Env("PROBE_MARKER").isEmpty()) {
        g_firstStart = !marker.exists() || marker.size() == 0;
        if (marker.open(QIODevice::Append)) {
            marker.write(QByteArray::number(static_cast<qint64>(::getpid())) + '\n');
            marker.close();
        }
    }
    vyra::test::StartConfigService();
    settings_test::ShareValues values;
    const QByteArray language = Env("PROBE_LANGUAGE");
    values.v[0] = language.isEmpty() ? "2" : language.constData();
    for (int id = 0; id < 8; ++id) {
        (void)CorvalinkInnerController::GetInstance()->SetShareConfig(static_cast<ShareConfigId>(id), values.v[id]);
    }
    QStringList calls;
    ProbeController controller(&calls);
    vyra::client::ClientEntryParts parts;
    parts.controller = [&controller] {
        // What a library of the program prints: the entry decides where standard output goes.
        std::printf("probe controller made\n");
        std::fflush(stdout);
        return &controller;
    };
    const QByteArray instance = Env("PROBE_INSTANCE");
    const QByteArray guard = Env("PROBE_GUARD");
    parts.instanceName = instance.constData();
    parts.machineGuardName = guard.constData();
    const int rc = vyra::client::RunClient(argc, argv, parts);
    qInfo() << "probe end" << rc;
    // The configuration service's thread runs on: the process ends here, as the program does.
    std::fflush(nullptr);
    ::_exit(rc);
}
