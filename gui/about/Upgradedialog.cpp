/*
 * Sets up the prompt's picture and texts and answers its three buttons. Each slot hides the
 * window, and the OK slot alone first hands an address to openUrlAdapter.
 */
#include "Upgradedialog.h"

#include <QDebug>
#include <QPixmap>
#include <QUrl>

#include "Config.h"

Upgradedialog::Upgradedialog(QWidget *parent) : QVDialog(parent)
{
    setupUi(this);
    initWindows(widgetWindow, gridLayoutMain);
    // The picture is stretched to the label's size, whatever its own.
    labelUpdateLogo->setScaledContents(true);
    labelUpdateLogo->setPixmap(QPixmap(QStringLiteral(":/image/images/100.png")));
    pushButtonCancel->setText(tr("Cancel"));
    labelUpdateLogoTips->setText(tr("A new version is detected. Download now?"));
    saveChildrenInfo();
}

Upgradedialog::~Upgradedialog() = default;

void Upgradedialog::on_pushButtonCancel_clicked()
{
    qInfo() << "on_pushButtonCancel_clicked : hide ExitConffirmDialog";
    hide();
}

void Upgradedialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked : hide ExitConffirmDialog";
    hide();
}

void Upgradedialog::on_pushButtonOK_clicked()
{
    const int language = Config::getInstance()->getConfigData().language;
    qInfo() << "on_pushButtonOK_clicked : hide ExitConffirmDialog";
    // Every language other than Chinese, an unknown one included, takes upgradeUrlEn. The
    // configuration is read at the press, so a changed address or language counts at once.
    const EuaData eua = Config::getInstance()->getEuaData();
    // The adapter opens only http and https addresses; others are logged and refused.
    openUrlAdapter(QUrl(language == CORVALINK_LANGUAGE_CHINESE ? eua.upgradeUrl : eua.upgradeUrlEn, QUrl::TolerantMode));
    hide();
}
