/*
 * Fills the window's labels and carries out its buttons. initVersionInfo turns one flag into the
 * caption of the main button and the visibility of the new-version label, and
 * on_pushButtonOK_clicked later reads that caption back to decide whether to open the download
 * page. The link slots share one path: viewer() supplies the single privacyStatementdialog, the
 * slot picks the document in it, and showViewer() places it over this window and shows it. Exit
 * and the main button hide the window and leave it alive, so it can be filled and shown again.
 */
#include "AboutDialog.h"

#include <QDate>
#include <QDebug>
#include <QUrl>

#include <new>

#include "Config.h"
#include "ContentFit.h"
#include "privacyStatementdialog.h"

namespace {

// Fixed here, not read from the configuration; about_test.cpp compares the whole label, so both
// change together.
const char kClientVersion[] = "V7.06.1.83";

// A rectangle's centre as the window placement computes it: 64-bit sums, truncated.
QPoint Centre(const QRect &r)
{
    // QRect::right() is left + width - 1: a rectangle 420 wide at 0 ends at 419 and has its centre
    // at 209. The sum is 64-bit, so two large coordinates cannot overflow before the halving.
    const qint64 x = (static_cast<qint64>(r.left()) + r.right()) / 2;
    const qint64 y = (static_cast<qint64>(r.top()) + r.bottom()) / 2;
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}

} // namespace

AboutDialog::AboutDialog(QWidget *parent) : QVDialog(parent), privacyDialog(nullptr)
{
    // setupUi comes first, as it makes the widgets used below. It also connects the
    // on_<object>_clicked slots by name, so renaming a slot or its button breaks the link without
    // a compile error.
    setupUi(this);
    initWindows(widgetWindow, gridLayoutMain);
    // Neutral wording until the owner supplies the notice.
    labelCopyright->setText(tr("Copyright © %1 The Corvalink authors.").arg(QDate::currentDate().year()));
    saveChildrenInfo();
    if (!Config::getInstance()->isSupportTranslucent()) {
        // Runs from the last item to the first, because a removal moves the later items down one
        // index and a forward walk would skip one. A removed item no longer belongs to the layout,
        // so it is deleted here.
        for (int i = gridLayoutMain->count() - 1; i >= 0; --i) {
            QLayoutItem *item = gridLayoutMain->itemAt(i);
            if (item->spacerItem() != nullptr) {
                gridLayoutMain->removeItem(item);
                delete item;
            }
        }
    }
}

AboutDialog::~AboutDialog()
{
    // The viewer is also a child of this window; deleting it here takes it off the list of
    // children, so the base class does not delete it again.
    delete privacyDialog;
    privacyDialog = nullptr;
}

void AboutDialog::initVersionInfo(bool newVersion)
{
    const ConfigData data = Config::getInstance()->getConfigData();
    // The id and the announced version come from files and the network: shown as text, never as
    // markup.
    const QString appId = data.uuid.mid(24, 8).toHtmlEscaped();
    // The id is the eight characters from index 24, and is empty when the uuid has 24 or fewer. It
    // is inserted last, so a "%1" inside it is not taken for a marker by a further arg().
    labelAppId->setText(QStringLiteral("<font>%1&nbsp;&nbsp;&nbsp;</font><font color = #0D94FF >%2</font>")
                            .arg(tr("App Id:"))
                            .arg(appId));
    labelVersionValue->setText(
        QStringLiteral("<font color=#666666 >%1&nbsp;&nbsp;&nbsp;</font><font color = #666666 >%2</font>")
            .arg(tr("Version:"))
            .arg(QString::fromLatin1(kClientVersion)));
    pushButtonOK->setText(newVersion ? tr("Update") : tr("OK"));
    labelUpdat->setVisible(newVersion);
    if (newVersion) {
        const ConfigData again = Config::getInstance()->getConfigData();
        labelUpdat->setText(QStringLiteral("<font>%1&nbsp;&nbsp;&nbsp;</font><font color = #0D94FF >%2</font>")
                                .arg(tr("New version:"))
                                .arg(again.upgradeVersion.toHtmlEscaped()));
    }
}

void AboutDialog::showDialog()
{
    ShowFitted(*this, widgetWindow, gridLayoutMain);
    m_appliedRate = getCurrentRate(this);
}

void AboutDialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked : exit and hide aboutdialog";
    hide();
}

void AboutDialog::on_pushButtonOK_clicked()
{
    qInfo() << "on_pushButtonOK_clicked";
    const int language = Config::getInstance()->getConfigData().language;
    // The caption is the only record of the newVersion flag. This text must stay the one
    // initVersionInfo sets, or the press only hides the window.
    if (pushButtonOK->text().contains(tr("Update"), Qt::CaseSensitive)) {
        const EuaData eua = Config::getInstance()->getEuaData();
        // The adapter opens only http and https addresses; others are logged and refused.
        openUrlAdapter(QUrl(language == CORVALINK_LANGUAGE_CHINESE ? eua.upgradeUrl : eua.upgradeUrlEn,
                            QUrl::TolerantMode));
    }
    hide();
}

privacyStatementdialog *AboutDialog::viewer()
{
    if (privacyDialog == nullptr) {
        // A failed allocation leaves the field null: the slot returns, and the next click tries
        // again.
        privacyDialog = new (std::nothrow) privacyStatementdialog(this);
    }
    return privacyDialog;
}

void AboutDialog::showViewer()
{
    privacyDialog->setChooseVisible(false);
    privacyDialog->hide();
    const auto place = [this] {
        // The first difference is this window's own position: at x 100 and 420 wide, 309 - 209 =
        // 100. Adding this window's centre and taking off the viewer's makes the two centres
        // coincide.
        return (Centre(geometry()) - Centre(rect())) + getWindowCenter() - privacyDialog->getWindowCenter();
    };
    privacyDialog->move(place());
    privacyDialog->resizeWindow();
    privacyDialog->show();
    // Placed a second time because resizing and showing can change the viewer's size; place()
    // reads both windows anew at each call.
    privacyDialog->move(place());
    privacyDialog->show();
    privacyDialog->activateWindow();
}

void AboutDialog::on_pushbuttonPrivacy_clicked()
{
    qInfo() << "on_pushbuttonPrivacy_clicked";
    if (viewer() == nullptr) {
        return;
    }
    privacyDialog->showDataProcessingInformation();
    showViewer();
}

void AboutDialog::on_pushButtonOpenSource_clicked()
{
    qInfo() << "on_pushButtonOpenSource_clicked";
    if (viewer() == nullptr) {
        return;
    }
    privacyDialog->showOpenSourceLicense();
    showViewer();
}

void AboutDialog::on_pushButtonAgreement_clicked()
{
    qInfo() << "on_pushButtonAgreement_clicked";
    if (viewer() == nullptr) {
        return;
    }
    privacyDialog->showUserAgreement();
    showViewer();
}

// Opens the same document as on_pushbuttonPrivacyReal_clicked; the collection list itself is
// behind pushbuttonPrivacy.
void AboutDialog::on_pushButtonDataList_clicked()
{
    qInfo() << "on_pushButtonDataList_clicked";
    if (viewer() == nullptr) {
        return;
    }
    privacyDialog->showPrivacyStatement();
    showViewer();
}

void AboutDialog::on_pushbuttonPrivacyReal_clicked()
{
    qInfo() << "on_pushbuttonPrivacyReal_clicked";
    if (viewer() == nullptr) {
        return;
    }
    privacyDialog->showPrivacyStatement();
    showViewer();
}
