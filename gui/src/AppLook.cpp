#include "AppLook.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFont>
#include <QTranslator>

namespace vyra::client {

namespace {

constexpr int kLanguageChinese = 1;

// The design's family is not on this system: every text takes one Latin family, and Chinese
// glyphs come from the CJK family, whichever widget draws them.
const char *const kDesignFamily = "Microsoft YaHei UI";
const char *const kLatinFamily = "DejaVu Sans";
const char *const kCjkFamily = "Noto Sans CJK SC";
// The main menu's entries name the product family, not on this system either.
const char *const kMenuFamily = "Tarvek Sans";

void UseOneFamily(QApplication &app)
{
    const QStringList families{QLatin1String(kLatinFamily), QLatin1String(kCjkFamily)};
    QFont::removeSubstitutions(QLatin1String(kDesignFamily));
    QFont::insertSubstitutions(QLatin1String(kDesignFamily), families);
    QFont::removeSubstitutions(QLatin1String(kMenuFamily));
    QFont::insertSubstitutions(QLatin1String(kMenuFamily), families);
    QFont::removeSubstitutions(QLatin1String(kLatinFamily));
    QFont::insertSubstitution(QLatin1String(kLatinFamily), QLatin1String(kCjkFamily));
    QFont font = app.font();
    font.setFamily(QLatin1String(kLatinFamily));
    app.setFont(font);
}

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

    UseOneFamily(app);
    QFile sheet(QStringLiteral(":/qss/Corvalink.qss"));
    if (!sheet.open(QIODevice::ReadOnly)) {
        qWarning() << "cannot read :/qss/Corvalink.qss";
        return false;
    }
    app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return true;
}

}  // namespace vyra::client
