#include "QHelpDialog.h"

#include <QPainterPath>
#include <QRegion>

#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <new>

#include "qvdialog_internal.h"
#include "ui_QHelpDialog.h"

using namespace device::vyra;

namespace {

constexpr int kDisappearMs = 5000;

}  // namespace

using vyra::component::Repolish;
using vyra::component::Trunc;

QHelpDialog::QHelpDialog(QWidget *parent)
    : QVDialog(parent), ui(new Ui::QHelpDialog), m_disappearTimer(nullptr), m_parentWidget(parent)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    if (vyra::component::TranslucentWindowsSupported()) {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *shadow = new (std::nothrow) QGraphicsDropShadowEffect(ui->widgetWindowDock);
        if (shadow != nullptr) {
            shadow->setOffset(0, 0);
            shadow->setColor(QColor(0, 0, 0, 20));
            shadow->setBlurRadius(5);
            ui->widgetWindowDock->setGraphicsEffect(shadow);
        }
    }
    QString blank = tr(" ");
    SetCode(blank);

    m_mapByomTips.insert(HELP_TIP_OPEN_IN_BROWSER, QObject::tr("The page will be displayed in the browser"));
    m_mapByomTips.insert(HELP_TIP_UPLOAD_NEEDS_APPROVAL,
                         QObject::tr("Logs can be uploaded only after approval is selected."));
    m_mapByomTips.insert(HELP_TIP_AUTHORIZATION_REQUESTED,
                         QObject::tr("An authorization request has been sent to your endpoint. Go to your "
                                     "endpoint and authorize the request."));
    m_mapByomTips.insert(HELP_TIP_TOO_MANY_ATTEMPTS, QObject::tr("Too many attempts. Try again later."));
    m_mapByomTips.insert(HELP_TIP_PRIMARY_TOUCH_ENABLED,
                         QObject::tr("The primary screen is now being displayed, and touch control is enabled"));
    m_mapByomTips.insert(HELP_TIP_SECONDARY_TOUCH_DISABLED,
                         QObject::tr("The secondary screen is now being displayed, and touch control is disabled"));
    m_mapByomTips.insert(HELP_TIP_TOUCH_ENABLED, QObject::tr("Touch Control Enabled"));
    m_mapByomTips.insert(HELP_TIP_TOUCH_DISABLED, QObject::tr("Touch Control Disabled"));
    m_mapByomTips.insert(HELP_TIP_SECONDARY_SHOWN, QObject::tr("The secondary screen is now being displayed"));
    m_mapByomTips.insert(HELP_TIP_PRIMARY_SHOWN, QObject::tr("The primary screen is now being displayed"));
    m_mapByomTips.insert(HELP_TIP_SCREEN_SHARED, QObject::tr("The screen is being shared."));
    m_mapByomTips.insert(HELP_TIP_KEY_REINSERT,
                         QObject::tr("Currently disconnected, Re-insert the Corvalink Key to reconnect."));
    m_mapByomTips.insert(HELP_TIP_SHARING_NO_MIRROR,
                         QObject::tr("The screen is being shared. The mirroring & control function is not "
                                     "currently supported."));
    m_mapByomTips.insert(HELP_TIP_MIRROR_RESOLUTION_LOW,
                         QObject::tr("Resolution less the supported 800 * 600 resolution for mirror"));
    m_mapByomTips.insert(HELP_TIP_MIRRORING_NO_SHARE,
                         QObject::tr("The screen is mirroring & control. The shared function is not currently "
                                     "supported."));
    m_mapByomTips.insert(HELP_TIP_APP_NEEDS_APPROVAL,
                         QObject::tr("Opened the app only after approval is selected."));
    m_mapByomTips.insert(HELP_TIP_ENABLE_ULTRASOUND, QObject::tr("Enable Ultrasonic Discovery first"));
    m_mapByomTips.insert(HELP_TIP_SCREEN_CHANGED_RESTART,
                         QObject::tr("Screen change detected. Please restart Corvalink to maintain normal "
                                     "reverse control."));

    const auto err = [this](int code, const QString &text) { m_mapErrorTips.insert(ShareAppErr(code), text); };
    err(3, QObject::tr("Projection failed, reconnecting to the network, please try again later."));
    err(31, QObject::tr("The current network is poor. Please try again later."));
    err(33, QObject::tr("The screen is mirroring & control. The shared function is not currently supported."));
    err(34, QObject::tr("Failed to use BYOM. The mirroring is being processed. Disable the mirroring and try "
                        "again."));
    err(35, QObject::tr("The BYOM speaker fails to play the sound.Disable the mirroring or switch to another "
                        "speaker."));
    err(41, QObject::tr("Applying for terminal authorization..."));
    err(200, QObject::tr("The endpoint's devices are in use. Release them and try again."));
    err(201, QObject::tr("BYOM cannot be invoked during a conference. Please try again after the conference "
                         "ends."));
    err(202, QObject::tr("You have not obtained authorization from the endpoint. Connect and try again."));
    err(203, QObject::tr("The multi-device collaboration function is not enabled on the terminal. Enable it."));
    err(418, QObject::tr("Reconnecting for screen mirroring..."));
    err(419, QObject::tr("Network is reconnecting for screen mirroring."));
    err(425, QObject::tr("Mirror & control failed. Reconnecting... Please try again later."));
    err(426, QObject::tr("Image & control is unavailable because BYOM has not been authorized."));
    err(427, QObject::tr("BYOM is unavailable because image & control has not been authorized."));
    err(433, QObject::tr("The Mirror & Control permission has been canceled."));
    err(440, QObject::tr("The current network is poor. Please try again later."));
    err(500, QObject::tr("In unicast mode, mirror & control and group broadcast cannot be performed at the same "
                         "time. Stop group broadcast and try again."));
    err(501, QObject::tr("Projection is not allowed when a group screen is being broadcast. Stop broadcasting "
                         "and try again."));

    saveChildrenInfo();

    m_disappearTimer = new QTimer(this);
    m_disappearTimer->setInterval(kDisappearMs);
    connect(m_disappearTimer, &QTimer::timeout, this, &QHelpDialog::slotDisappear);
}

QHelpDialog::~QHelpDialog() { delete ui; }

void QHelpDialog::showTips()
{
    if (!isVisible()) {
        resizeWindow();
    } else {
        SetCode(m_curStringTips);
    }
    show();
}

void QHelpDialog::setCustomText(const QString &text)
{
    if (text.isEmpty()) {
        qWarning() << "QHelpDialog::setCustomText called with empty string \u2013 ignored";
        return;
    }
    m_curStringTips = text;
    showTips();
    m_disappearTimer->start();
}

bool QHelpDialog::SetTipsErrorCode(ShareAppErr err)
{
    if (!m_mapErrorTips.contains(err)) {
        qInfo() << "!m_mapErrorTips.contains(err)" << int(err);
        return false;
    }
    m_curStringTips = m_mapErrorTips.value(err);
    qInfo() << "m_curStringTips: " << m_curStringTips;
    showTips();
    m_disappearTimer->start();
    return true;
}

void QHelpDialog::SetTipsID(HELPDIALOGBYOMTIPS id)
{
    if (!m_mapByomTips.contains(id)) {
        return;
    }
    m_curStringTips = m_mapByomTips.value(id);
    showTips();
    qInfo() << "SetTipsID" << size() << ui->widgetBodyForMac->size() << ui->widgetWindowDock->size()
            << ui->labelDockCode->size();
    m_disappearTimer->start();
}

void QHelpDialog::SetCode(QString &text)
{
    qInfo() << " SetCode " << text;
    ui->labelDockCode->setText(text);
    if (!isVisible() && !text.isEmpty()) {
        ui->labelDockCode->adjustSize();
        ui->widgetWindowDock->adjustSize();
        ui->widgetBodyForMac->adjustSize();
        adjustSize();
    } else {
        qWarning() << "this isVisible or str is empty";
    }
}

void QHelpDialog::resizeWindow()
{
    // A tip without a parent stands on the primary screen and takes that screen's scale, not
    // whatever scale this dialog applied last.
    const double rate = m_parentWidget != nullptr ? vyra::component::DialogRate(*this, m_parentWidget)
                                                  : vyra::component::ScreenRate(*QGuiApplication::primaryScreen());
    const double r = std::max(1.0, rate);
    setFixedHeight(Trunc(80 * r));
    const int dock = Trunc(20 * r);
    ui->gridLayoutDock->setContentsMargins(dock, dock, dock, dock);
    const int code = Trunc(16 * r);
    ui->gridLayoutCode->setContentsMargins(code, 0, code, 0);
    qInfo() << "QHelpDialog::resizeWindow() rate" << r;
    resizeWindowRate(r);
}

void QHelpDialog::resizeWindowRate(double rate)
{
    qInfo() << "QHelpDialog::resizeWindowRate() rate" << rate;
    const QString label = QString("background-color:transparent;border-radius: 0px;font-size:%1px; ").arg(16 * rate) +
                          QStringLiteral("font-family:") + m_fontFamily + QStringLiteral(";color:#FFFFFF;");
    ui->labelDockCode->setStyleSheet(label);
    Repolish(ui->labelDockCode);
    ui->widgetWindowDock->setStyleSheet(
        QString("border-radius: %1px;background-color: #DC4D4D4D;").arg(Trunc(20 * rate)));
    Repolish(ui->widgetWindowDock);
    // A text set before may have wrapped: each text starts as one line.
    ui->labelDockCode->setWordWrap(false);
    ui->labelDockCode->setMinimumWidth(0);
    ui->labelDockCode->setMaximumWidth(QWIDGETSIZE_MAX);
    SetCode(m_curStringTips);

    QRect area;
    if (screenNumber() == 0) {
        area = QGuiApplication::primaryScreen()->geometry();
    } else if (QGuiApplication::screens().size() >= 2) {
        area = QGuiApplication::screens().at(1)->geometry();
    } else {
        qWarning() << "Second screen not available, fallback to primary";
        area = QGuiApplication::primaryScreen()->geometry();
    }
    // One line, unless that line is wider than the screen: then the text wraps within the screen
    // (the strip grows to hold its lines), so that no part of it falls past the screen's edges.
    const int room = area.width() - 2 * Trunc(20 * rate);
    if (width() > room && room > 0) {
        const int around = width() - ui->labelDockCode->width();
        const int labelWidth = std::max(1, room - around);
        ui->labelDockCode->setWordWrap(true);
        ui->labelDockCode->setFixedWidth(labelWidth);
        const int lines = ui->labelDockCode->heightForWidth(labelWidth);
        setFixedHeight(std::max(height(), lines + 2 * Trunc(20 * rate)));
        ui->widgetWindowDock->adjustSize();
        ui->widgetBodyForMac->adjustSize();
        adjustSize();
        resize(std::min(width(), room), height());
    }
    move(area.center().x() - (width() - 1) / 2, area.top() + Trunc(area.height() - height() - 140 * rate));
    if (!testAttribute(Qt::WA_TranslucentBackground)) {
        // An opaque window shows only its rounded panel: the corners around it are cut away.
        const QRect panel(ui->widgetWindowDock->mapTo(this, QPoint(0, 0)), ui->widgetWindowDock->size());
        const int radius = Trunc(20 * rate);
        QPainterPath path;
        path.addRoundedRect(QRectF(panel), radius, radius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
}

int QHelpDialog::screenNumber()
{
    if (m_parentWidget == nullptr) {
        return 0;
    }
    if (m_parentWidget->geometry().intersects(QGuiApplication::primaryScreen()->geometry())) {
        qDebug() << "Window is on primary screen";
        return 0;
    }
    qDebug() << "Window is on secondary screen";
    return 1;
}

void QHelpDialog::slotDisappear()
{
    m_disappearTimer->stop();
    hide();
}

void QHelpDialog::mouseMoveEvent(QMouseEvent *e)
{
    // A tip stays where it was placed: no dragging.
    QWidget::mouseMoveEvent(e);
}
