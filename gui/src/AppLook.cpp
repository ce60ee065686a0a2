#include "AppLook.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QTranslator>

namespace vyra::client {

namespace {

constexpr int kLanguageChinese = 1;

}  // namespace

bool InstallAppLook(QApplication &app, int language)
{
    // The translators live as long as the application reads them.
    static QTranslator program;
    static QTranslator component;
    QCoreApplication::removeTranslator(&program);
    QCoreApplication::removeTranslator(&component);
    if (language == kLanguageChinese) {
        if (!program.load(QStringLiteral(":/qm/Corvalink_zh_CN.qm"))) {
            qWarning() << "cannot load :/qm/Corvalink_zh_CN.qm";
        }
        if (!component.load(QStringLiteral(":/qm/CorvalinkComponent_zh_CN.qm"))) {
            qWarning() << "cannot load :/qm/CorvalinkComponent_zh_CN.qm";
        }
    } else {
        // An empty catalogue translates nothing.
        program.load(QString());
        component.load(QString());
    }
    QCoreApplication::installTranslator(&program);
    QCoreApplication::installTranslator(&component);

    QFile sheet(QStringLiteral(":/qss/Corvalink.qss"));
    if (!sheet.open(QIODevice::ReadOnly)) {
        qWarning() << "cannot read :/qss/Corvalink.qss";
        return false;
    }
    app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return true;
}

}  // namespace vyra::client
