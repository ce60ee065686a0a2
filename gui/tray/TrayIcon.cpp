#include "TrayIcon.h"

#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>
#include <new>

#include "Config.h"

#include <atomic>

namespace {

std::atomic<int> g_trayAvailableSeam{-1};

} // namespace

bool TrayIcon::trayAvailable()
{
    const int seam = g_trayAvailableSeam.load();
    return seam >= 0 ? seam != 0 : QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setTrayAvailableForTest(int available)
{
    g_trayAvailableSeam.store(available);
}

namespace {

struct HoverIcons {
    const char *name;
    const char *enter;
    const char *leave;
};

// Icons by entry object name; three names belong to entries this menu never has, kept so that
// every entry style of the program behaves alike.
const HoverIcons kHoverIcons[] = {
    {"pushButtonAbout", "67.png", "70.png"},
    {"pushButtonAboutRed", "About_reddot_hover.png", "About_reddot.png"},
    {"pushButtonSetting", "76.png", "78.png"},
    {"pushButtonLogInfo", "71.png", "74.png"},
    {"pushButtonMinExit", "130.png", "129.png"},
    {"pushButtonShareAudio", "128.png", "131.png"},
    {"pushButtonStopShareAudio", "127.png", "132.png"},
    {"pushButtonUpdateLogs", "71.png", "74.png"},
    {"pushButtonCustomer", "online_customer_service_on.png", "online_customer_service.png"},
    {"pushButtonConnect", "122.png", "123.png"},
    {"pushButtonDeviceInfo", "DisEnter.png", "DisLeave.png"},
};

QString Picture(const char *file) { return QStringLiteral(":/image/images/") + QLatin1String(file); }

// The logo as the program's icon file holds it, drawn at each size a notification area gives
// and at twice that size, so the tray shows it at its own size on a screen of one or two device
// pixels a point instead of a large picture shrunk (a blur at the small sizes). It is the same
// icon for every tray icon of the process, so it is decoded once and then shared, and kept until
// the process ends (never destroyed after the application object).
QIcon Logo()
{
    static const QIcon *const logo = new (std::nothrow) QIcon(QStringLiteral(":image/images/100.ico"));
    return logo != nullptr ? *logo : QIcon(QStringLiteral(":image/images/100.ico"));
}

void Repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

} // namespace

TrayIcon::TrayIcon(const QString &title, QObject *parent) : QSystemTrayIcon(parent)
{
    Q_UNUSED(title); // the tool tip is the product name whatever the caller passes
    setToolTip(tr("Corvalink"));
    setIcon(Logo());
    buildMenu();
}

TrayIcon::~TrayIcon()
{
    delete menu;
    menu = nullptr;
}

void TrayIcon::resizeMenu() { buildMenu(); }

void TrayIcon::buildMenu()
{
    itemCount = isSustainUploadingLogs() ? 6 : 5;
    if (menu != nullptr) {
        if (std::fabs(menuRate - getCurrentRate(menu)) < 0.001) {
            return;
        }
        delete menu;
        menu = nullptr;
        aboutButton = nullptr;
    }
    menu = new (std::nothrow) QMenu();
    if (menu == nullptr) {
        return;
    }
    menuRate = getCurrentRate(menu);
    menu->setStyleSheet(QStringLiteral("QMenu{ width:%1px;height:%2px; background: 0XFFFFFF;}")
                            .arg(static_cast<int>(menuRate * 160))
                            .arg(static_cast<int>(itemCount * 40 * menuRate)));
    if (Config::getInstance()->isSupportTranslucent()) {
        menu->setAttribute(Qt::WA_TranslucentBackground);
    }
    auto *layout = new (std::nothrow) QVBoxLayout();
    if (layout == nullptr) {
        return;
    }
    populateMenu(layout, QSize(160, 40));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    menu->setLayout(layout);
    setContextMenu(menu);
}

void TrayIcon::populateMenu(QVBoxLayout *layout, const QSize &entry)
{
    struct Entry {
        const char *name;
        QString text;
        const char *slot;
    };
    QList<Entry> entries;
    entries << Entry{"pushButtonSetting", tr("Settings"), SLOT(slotSetting())};
    if (itemCount == 6) {
        entries << Entry{"pushButtonCustomer", tr("Customer Service"), SLOT(slotCustomService())};
        entries << Entry{"pushButtonUpdateLogs", tr("Upload Logs"), SLOT(slotUploadLog())};
    } else {
        entries << Entry{"pushButtonLogInfo", tr("Logs"), SLOT(slotLogInfo())};
    }
    entries << Entry{"pushButtonDeviceInfo", tr("Diagnosis"), SLOT(slotCheckDeviceInfo())};
    entries << Entry{"pushButtonAbout", tr("About"), SLOT(slotAbout())};
    entries << Entry{"pushButtonMinExit", tr("Exit"), SLOT(slotExit())};

    QPushButton *exitButton = nullptr;
    for (const Entry &e : entries) {
        QPushButton *b = createMenuButton(QLatin1String(e.name), e.text, entry, layout);
        if (b == nullptr) {
            continue;
        }
        if (parent() != nullptr) {
            connect(b, SIGNAL(clicked()), parent(), e.slot);
        }
        if (qstrcmp(e.name, "pushButtonAbout") == 0) {
            aboutButton = b;
        } else if (qstrcmp(e.name, "pushButtonMinExit") == 0) {
            exitButton = b;
        }
    }
    if (exitButton != nullptr) {
        exitButton->setCursor(Qt::ArrowCursor);
    }
}

QPushButton *TrayIcon::createMenuButton(const QString &objectName, const QString &text, const QSize &size,
                                        QVBoxLayout *layout)
{
    if (layout == nullptr || menu == nullptr) {
        return nullptr;
    }
    auto *b = new (std::nothrow) QPushButton(menu);
    if (b == nullptr) {
        return nullptr;
    }
    layout->addWidget(b);
    b->setCursor(Qt::PointingHandCursor);
    b->setObjectName(objectName);
    b->setText(text);
    b->setFixedSize(static_cast<int>(std::lround(size.width() * menuRate)),
                    static_cast<int>(std::lround(size.height() * menuRate)));
    // The style sheet's rule for the object name gives the design font and icon size, which
    // are then scaled.
    Repolish(b);
    const int fs = static_cast<int>(b->font().pixelSize() * menuRate);
    const int iw = static_cast<int>(std::lround(b->iconSize().width() * menuRate));
    const int ih = static_cast<int>(std::lround(b->iconSize().height() * menuRate));
    if (fs > 0) {
        b->setStyleSheet(QStringLiteral("qproperty-iconSize:%1px %2px;font-size: %3px;").arg(iw).arg(ih).arg(fs));
    } else {
        b->setStyleSheet(QStringLiteral("qproperty-iconSize:%1px %2px;").arg(iw).arg(ih));
    }
    b->installEventFilter(this);
    return b;
}

bool TrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        auto *b = qobject_cast<QPushButton *>(watched);
        if (b != nullptr) {
            for (const HoverIcons &h : kHoverIcons) {
                if (b->objectName() == QLatin1String(h.name)) {
                    b->setIcon(QIcon(Picture(event->type() == QEvent::Enter ? h.enter : h.leave)));
                    break;
                }
            }
        }
    }
    return QSystemTrayIcon::eventFilter(watched, event);
}

void TrayIcon::setAboutRedDot(bool red)
{
    const QString wanted = red ? QStringLiteral("pushButtonAboutRed") : QStringLiteral("pushButtonAbout");
    if (aboutButton == nullptr || aboutButton->objectName() == wanted) {
        return;
    }
    aboutButton->setIcon(QIcon(Picture(red ? "About_reddot.png" : "70.png")));
    aboutButton->setObjectName(wanted);
}

void TrayIcon::setMenuMode(int mode)
{
    if (mode == 1) {
        // The replaced menu is destroyed, not only dropped: a consent cycle or a mode switch
        // would otherwise leave one parentless menu behind each time.
        if (menu != nullptr) {
            setContextMenu(nullptr);
            menu->clear();
            delete menu;
            menu = nullptr;
            aboutButton = nullptr;
        }
        buildMenu();
    } else if (mode == 0) {
        setContextMenu(nullptr);
    }
}
