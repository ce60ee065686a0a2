#include "SettingMenuDialog.h"

#include "PopupWindow.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>

#include <new>

#include "Config.h"
#include "ContentFit.h"

namespace {

// The entries' pictures while the mouse is over them and after it left.
struct HoverPictures {
    QPushButton *Ui::SettingMenuDialog::*button;
    const char *enter;
    const char *leave;
};
const HoverPictures kHover[] = {
    {&Ui::SettingMenuDialog::pushButtonSetting, ":/image/images/76.png", ":/image/images/78.png"},
    {&Ui::SettingMenuDialog::pushButtonLogInfo, ":/image/images/71.png", ":/image/images/74.png"},
    {&Ui::SettingMenuDialog::pushButtonCustomer, ":/image/images/online_customer_service_on.png",
     ":/image/images/online_customer_service.png"},
    {&Ui::SettingMenuDialog::pushButtonUpdateLogs, ":/image/images/71.png", ":/image/images/74.png"},
    {&Ui::SettingMenuDialog::pushButtonDeviceInfo, ":/image/images/DisEnter.png", ":/image/images/DisLeave.png"},
    {&Ui::SettingMenuDialog::pushButtonAbout, ":/image/images/67.png", ":/image/images/70.png"},
};
// About while a newer version is known.
const HoverPictures kAboutRedDot = {&Ui::SettingMenuDialog::pushButtonAbout, ":/image/images/About_reddot_hover.png",
                                    ":/image/images/About_reddot.png"};

}  // namespace

SettingMenuDialog::SettingMenuDialog(QWidget *parent) : QVDialog(parent), m_parent(nullptr)
{
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    if (TranslucentWindows()) {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *shadow = new (std::nothrow) QGraphicsDropShadowEffect(this);
        if (shadow != nullptr) {
            shadow->setOffset(0, 0);
            shadow->setColor(Qt::gray);
            shadow->setBlurRadius(10);
            widgetWindow->setGraphicsEffect(shadow);
        }
    } else {
        gridLayout->setContentsMargins(1, 1, 1, 1);
        gridLayout->removeItem(verticalSpacer);
        delete verticalSpacer;
        verticalSpacer = nullptr;
        widgetWindow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        gridLayout->setAlignment(widgetWindow, Qt::AlignTop);
        setMinimumHeight(0);
    }
    const bool uploadOffered = isSustainUploadingLogs();
    pushButtonLogInfo->setVisible(!uploadOffered);
    pushButtonCustomer->setVisible(uploadOffered);
    pushButtonUpdateLogs->setVisible(uploadOffered);
    m_parent = parent;
    for (QPushButton *b : {pushButtonAbout, pushButtonLogInfo, pushButtonSetting, pushButtonDeviceInfo}) {
        b->setCursor(Qt::PointingHandCursor);
    }
    for (QPushButton *b : {pushButtonSetting, pushButtonLogInfo, pushButtonCustomer, pushButtonUpdateLogs,
                           pushButtonDeviceInfo, pushButtonAbout}) {
        b->installEventFilter(this);
    }
    saveChildrenInfo();
}

SettingMenuDialog::~SettingMenuDialog() = default;

void SettingMenuDialog::showEvent(QShowEvent *e)
{
    MarkPopupWindow(this, PopupKind::Menu);
    // A window shown again keeps its place in the stack of windows: where no window manager
    // raises it, the main window raised since (it raises itself when activated) would hide the
    // menu opened again under it, and the click on an entry would land on the main window.
    raise();
    // The program's presses while the menu is shown (see pressWhileShown); installed again it
    // stays one filter.
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    QVDialog::showEvent(e);
}

void SettingMenuDialog::hideEvent(QHideEvent *e)
{
    qApp->removeEventFilter(this);
    QVDialog::hideEvent(e);
}

void SettingMenuDialog::showDialog()
{
    if (!TranslucentWindows()) {
        updateWidget(widgetWindow);
    }
    ShowFitted(*this, widgetWindow, gridLayout);
}

void SettingMenuDialog::setUpdateRedDot(bool red)
{
    pushButtonAbout->setObjectName(red ? QStringLiteral("pushButtonAboutRed") : QStringLiteral("pushButtonAbout"));
    pushButtonAbout->style()->unpolish(pushButtonAbout);
    pushButtonAbout->style()->polish(pushButtonAbout);
}

bool SettingMenuDialog::pressWhileShown(QObject *obj, QMouseEvent *e)
{
    if (!isVisible() || frameGeometry().contains(e->globalPos())) {
        return false;
    }
    qInfo() << "SettingMenuDialog: a press beside the menu folds it away";
    emit leaveOut();
    auto *w = qobject_cast<QWidget *>(obj);
    return w != nullptr && m_parent != nullptr && w->objectName() == QLatin1String("pushButtonMore") &&
           w->window() == m_parent;
}

bool SettingMenuDialog::eventFilter(QObject *obj, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonPress && obj->isWidgetType()) {
        return pressWhileShown(obj, static_cast<QMouseEvent *>(e));
    }
    const bool enter = e->type() == QEvent::Enter;
    if (enter || e->type() == QEvent::Leave) {
        for (const HoverPictures &h : kHover) {
            QPushButton *button = this->*h.button;
            if (obj != button) {
                continue;
            }
            const bool redDot =
                button == pushButtonAbout && Config::getInstance()->getConfigData().upgradeChecked;
            const HoverPictures &pictures = redDot ? kAboutRedDot : h;
            button->setIcon(QIcon(QLatin1String(enter ? pictures.enter : pictures.leave)));
        }
    }
    return QObject::eventFilter(obj, e);
}

bool SettingMenuDialog::event(QEvent *e)
{
    // The keyboard going to another program or another window folds the menu away. The main
    // window it belongs to tells by the press instead (pressWhileShown): where no window manager
    // orders them, the main window's activation by the click that opened the menu comes after the
    // menu has opened, and would fold it away at once, every time the race goes that way.
    // The keyboard passes through no window at all on its way from one of the program's windows
    // to another: where it went is looked at once the events that came with it are handled.
    if ((e->type() == QEvent::WindowActivate || e->type() == QEvent::ActivationChange) &&
        QApplication::activeWindow() != this) {
        QTimer::singleShot(0, this, [this] {
            const QWidget *active = QApplication::activeWindow();
            if (isVisible() && active != this && (active == nullptr || active != m_parent)) {
                qInfo() << "SettingMenuDialog: the keyboard went to"
                        << (active != nullptr ? active->objectName() : QStringLiteral("another program"));
                emit leaveOut();
            }
        });
    }
    return QWidget::event(e);
}

void SettingMenuDialog::mouseMoveEvent(QMouseEvent *e) { QWidget::mouseMoveEvent(e); }

void SettingMenuDialog::keyPressEvent(QKeyEvent *e)
{
    emit leaveOut();
    if (m_parent != nullptr) {
        QCoreApplication::sendEvent(m_parent, e);
    }
}

void SettingMenuDialog::openFromParent(const char *slot, bool leaveFirst)
{
    if (m_parent == nullptr) {
        return;
    }
    if (leaveFirst) {
        emit leaveOut();
    }
    QMetaObject::invokeMethod(m_parent, slot);
}

void SettingMenuDialog::on_pushButtonAbout_clicked()
{
    qInfo() << "on_pushButtonAbout_clicked : open aboutdialog";
    openFromParent("slotAbout", true);
}

void SettingMenuDialog::on_pushButtonLogInfo_clicked()
{
    qInfo() << "on_pushButtonLogInfo_clicked : open logdialog";
    openFromParent("slotLogInfo", true);
}

void SettingMenuDialog::on_pushButtonSetting_clicked()
{
    qInfo() << "on_pushButtonSetting_clicked : open settingdialog";
    openFromParent("slotSetting", true);
}

void SettingMenuDialog::on_pushButtonCustomer_clicked()
{
    qInfo() << "on_pushButtonCustomer_clicked : open customer service";
    openFromParent("slotCustomService", false);
}

void SettingMenuDialog::on_pushButtonUpdateLogs_clicked()
{
    qInfo() << "on_pushButtonUpdateLogs_clicked : open uploadlogdialog";
    openFromParent("slotUploadLog", false);
}

void SettingMenuDialog::on_pushButtonDeviceInfo_clicked()
{
    qInfo() << "on_pushButtonDeviceInfo_clicked : open checkdeviceinfodialog";
    openFromParent("slotCheckDeviceInfo", false);
}
