/*
 * Builds the permission dialog as one lazily created object held in a file-level pointer.
 * Construction lays out the form, centres it and restyles the skip button; a later call picks the
 * rows to show and fixes the height from the row count, the skip button's state and the language.
 * Styles change by renaming widgets and polishing them again, so that name selectors in the style
 * sheet match anew. hideSkipBtn has to come before startQueTimer, because the height is worked out
 * only there.
 */
#include "PrefferSettingForMac.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <new>

#include "Config.h"

namespace {

PrefferSettingForMac *g_instance = nullptr;

// Halves the sum of the inclusive edges, added in 64 bits so that large coordinates cannot
// overflow int. A 1920 wide screen starting at 0 has right = 1919 and gives 959.
QPoint Centre(const QRect &r)
{
    const qint64 x = (static_cast<qint64>(r.left()) + r.right()) / 2;
    const qint64 y = (static_cast<qint64>(r.top()) + r.bottom()) / 2;
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}

// Setting a new object name does not make Qt look up the style sheet rules again; the unpolish and
// polish pair does.
void Repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

} // namespace

PrefferSettingForMac *PrefferSettingForMac::getInstance()
{
    if (g_instance == nullptr) {
        g_instance = new (std::nothrow) PrefferSettingForMac(nullptr);
        if (g_instance != nullptr && QCoreApplication::instance() != nullptr) {
            // A parentless window must not outlive the application object.
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, g_instance, [] {
                delete g_instance;
                g_instance = nullptr;
            });
        }
    }
    return g_instance;
}

PrefferSettingForMac::PrefferSettingForMac(QWidget *parent) : QVDialog(parent)
{
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral(" "));
    raise();
    saveChildrenInfo();
    widgetCameraPri->hide();
    resizeWindow();
    // The style sheet's filled blue button; the by-name connection of Skip was made by the form.
    pushButtonSkip->setObjectName(QStringLiteral("pushButtonYesToCheck"));
    Repolish(pushButtonSkip);
}

// Clears the shared pointer when this is the singleton, so a later getInstance builds a new dialog
// instead of returning a dangling one. Deleting the timer by hand also takes it off the child
// list, so QObject does not delete it twice.
PrefferSettingForMac::~PrefferSettingForMac()
{
    if (queryTimer != nullptr) {
        queryTimer->stop();
        delete queryTimer;
        queryTimer = nullptr;
    }
    if (g_instance == this) {
        g_instance = nullptr;
    }
}

void PrefferSettingForMac::setShareServiceController(device::vyra::ShareServiceController *c)
{
    qInfo() << " setShareServiceController ";
    controller = c;
}

void PrefferSettingForMac::hideSkipBtn()
{
    qInfo() << "hideSkipBtn";
    if (skipShown) {
        pushButtonSkip->hide();
        // Both limits go to zero so that the container gives up its space too, not just the
        // button.
        widgetSkip->setMinimumHeight(0);
        widgetSkip->setMaximumHeight(0);
        skipShown = false;
    }
}

void PrefferSettingForMac::startQueTimer(bool audio, bool screen, bool accessibility)
{
    qInfo() << " startQueTimer ";
    askAudio = audio;
    askScreen = screen;
    askAccessibility = accessibility;
    // Show all three first, so that a row hidden by an earlier call comes back when it is asked
    // for now.
    widgetAudioPri->show();
    widgetCavePri->show();
    widgetAssitantPri->show();
    int n = 3;
    if (!audio) {
        widgetAudioPri->hide();
        --n;
    }
    if (!screen) {
        widgetCavePri->hide();
        --n;
    }
    if (!accessibility) {
        widgetAssitantPri->hide();
        --n;
    }
    // Qt's widget maximum, meaning no limit; it stays when no row is left. The language extra is
    // then 30 * 0, so the limit is not exceeded.
    int h = 16777215;
    switch (n) {
    case 3:
        h = skipShown ? 490 : 440;
        break;
    case 2:
        h = skipShown ? 360 : 310;
        break;
    case 1:
        h = skipShown ? 290 : 240;
        break;
    default:
        break;
    }
    if (Config::getInstance()->getConfigData().language == CORVALINK_LANGUAGE_ENGLISH) {
        qInfo() << " ENGLISH add 30";
        // Extra room per visible row: two rows without the skip button give 310 + 60 = 370.
        h += 30 * n;
    }
    qInfo() << " m_isSkipBtnShow=" << (skipShown ? "true" : "false") << ", iShowCount=" << n << ", dialogHeight=" << h;
    setFixedHeight(h);
    queryTimer = new (std::nothrow) QTimer(this);
    // Without a timer the rows and height set above still hold; only the polling is missing.
    if (queryTimer == nullptr) {
        return;
    }
    queryTimer->setInterval(100);
    connect(queryTimer, &QTimer::timeout, this, &PrefferSettingForMac::slotQueryPermission);
    queryTimer->start();
}

// Reads the button's enabled state and never sets it, so the caller must set that first. The texts
// are looked up in the QObject context, not under this class's name.
void PrefferSettingForMac::updatePermissionRow(QLabel *picture, QPushButton *button)
{
    if (button->isEnabled()) {
        picture->setObjectName(QStringLiteral("labelYesToCheckPic"));
        button->setText(QObject::tr("unopened"));
        button->setObjectName(QStringLiteral("pushButtonYesToCheck"));
    } else {
        picture->setObjectName(QStringLiteral("labelNoToCheckPic"));
        button->setText(QObject::tr("Enabled"));
        button->setObjectName(QStringLiteral("pushButtonNoToCheck"));
    }
    Repolish(picture);
    Repolish(button);
}

void PrefferSettingForMac::on_pushButtonAssitant_clicked() { qInfo() << "on_pushButtonAssitant_clicked"; }

void PrefferSettingForMac::on_pushButtonECave_clicked() { qInfo() << "on_pushButtonECave_clicked"; }

void PrefferSettingForMac::on_pushButtonSetAudio_clicked() { qInfo() << "on_pushButtonSetAudio_clicked"; }

void PrefferSettingForMac::on_pushButtonSkip_clicked()
{
    qInfo() << "on_pushButtonSkip_clicked";
    accept();
}

void PrefferSettingForMac::slotQueryPermission() {}

void PrefferSettingForMac::resizeWindow()
{
    // The base goes first, so that the centring below uses the size it leaves.
    QVDialog::resizeWindow();
    if (m_dragging) {
        return;
    }
    const QPoint centre = Centre(geometry());
    QRect area;
    // screenAt gives null when the centre lies on no screen; the whole desktop then serves as the
    // area.
    if (QScreen *s = QGuiApplication::screenAt(centre)) {
        area = s->geometry();
    } else {
        area = QApplication::desktop()->geometry();
    }
    // rect() starts at 0,0, so its centre is the offset from the corner. A 571x460 dialog on a
    // 1920x1080 screen at the origin moves to (959 - 285, 539 - 229) = (674, 310).
    move(Centre(area) - Centre(rect()));
}

void PrefferSettingForMac::setHeightAnchor(int y) { heightAnchor = y; }

void PrefferSettingForMac::resizeEvent(QResizeEvent *e)
{
    // Plain widget handling: a resize does not rescale through the base dialog.
    QWidget::resizeEvent(e);
}
