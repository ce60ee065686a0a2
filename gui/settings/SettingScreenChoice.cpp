// The "Choose Screen" row of the settings window: which screens can be chosen, their live
// thumbnails, the selection border and the extended screen's driver check.
#include <QDebug>
#include <QIcon>
#include <QTimer>

#include <cmath>
#include <new>

#include "Config.h"
#include "SettingDialog.h"
#include "SettingSnapshots.h"
#include "TipDialogs.h"

using device::vyra::ShareAppRawFormat;

namespace {

constexpr int kLinkLive = 1;
constexpr int kThumbnailFormat = 3;
// Four times the 96 × 54 icon in each direction, so the thumbnail is scaled down, not up, until
// the display rate passes 4.
constexpr uint32_t kThumbnailWidth = 384;
constexpr uint32_t kThumbnailHeight = 216;
constexpr int kRescanDelayMs = 1000;
const QSize kScreenIconSize(96, 54);

const char kExtendPicture[] = ":/image/images/setting-extend.png";
// The resource path form without '/' after ':' names the same resource.
const char kPlaceholderPicture[] = ":image/images/def_snapshot_%1.png";
const char kSelectedStyle[] = "QPushButton{border:%1px solid #0D94FF;border-radius: %2px;}";

// The result points into the caller's vector and goes stale when that vector changes, so
// screenShot calls this only after extendScreenShot has erased its record. The first live match
// wins; null means the type is missing or not live.
const ShareAppScreenInfo *FindLive(const std::vector<ShareAppScreenInfo> &screens, int type)
{
    for (const ShareAppScreenInfo &s : screens) {
        if (s.linkState == kLinkLive && s.screenType == type) {
            return &s;
        }
    }
    return nullptr;
}

QRect ScreenRect(const ShareAppScreenInfo &s)
{
    // QRect's two-point constructor counts both corners as inside, hence the - 1: x 0 with width
    // 1920 ends at 1919.
    return QRect(QPoint(s.x, s.y), QPoint(s.x + s.width - 1, s.y + s.height - 1));
}

// Two distinct live desktops; a second display that mirrors the first counts as one.
bool isMultiScreen(const std::vector<ShareAppScreenInfo> &screens)
{
    if (screens.size() < 2) {
        qInfo() << "single screen";
        return false;
    }
    const ShareAppScreenInfo *primary = FindLive(screens, device::vyra::SHARE_SCREEN_0);
    const ShareAppScreenInfo *secondary = FindLive(screens, device::vyra::SHARE_SCREEN_1);
    if (primary == nullptr || secondary == nullptr) {
        qInfo() << "secondary screen is no signal";
        return false;
    }
    const QRect a = ScreenRect(*primary);
    const QRect b = ScreenRect(*secondary);
    qInfo() << "primary screen geometry: " << a;
    qInfo() << "secondary screen geometry: " << b;
    // Two displays at 0,0 with 1920 × 1080 compare equal and give false; moving the second to x
    // 1920 gives true.
    return a != b;
}

// An extended screen in these link states cannot be shared.
bool ExtendUnusable(int32_t linkState) { return linkState == 0 || linkState == 5; }

}  // namespace

QSize SettingDialog::screenIconSize(double rate)
{
    // At rate 1.25 the size is 120 × 68, as 67.5 rounds up.
    return QSize(static_cast<int>(std::lround(kScreenIconSize.width() * rate)),
                 static_cast<int>(std::lround(kScreenIconSize.height() * rate)));
}

QString SettingDialog::screenButtonStyle(double rate, bool selected)
{
    // Border and radius are cut, not rounded, to whole pixels: rate 1.25 gives 3.75 and 5, so a
    // 3px border with a 5px radius.
    const QString style = QString::fromLatin1(kSelectedStyle)
                              .arg(static_cast<int>(std::trunc(3 * rate)))
                              .arg(static_cast<int>(std::trunc(4 * rate)));
    // Only the colour differs, so the border takes the same room whether or not the button is
    // selected.
    return selected ? style : QString(style).replace(QStringLiteral("#0D94FF"), QStringLiteral("#B7B7B7"));
}

void SettingDialog::setScreenPicture(QPushButton *button, const QPixmap &picture)
{
    button->setIcon(QIcon(picture));
    // Without a parent window the dialog's own screen gives the rate.
    button->setIconSize(screenIconSize(getCurrentRate(m_parent != nullptr ? m_parent : this)));
    button->setProperty("ICONSIZE", kScreenIconSize);
}

void SettingDialog::screenShot()
{
    // Without a controller the list stays empty and takes the same exit as a list with no live
    // screen.
    std::vector<ShareAppScreenInfo> screens;
    if (m_controller != nullptr) {
        m_controller->GetScreenInfo(screens);
    }
    qInfo() << " screenShot ";
    bool live = false;
    for (const ShareAppScreenInfo &s : screens) {
        qInfo() << " singleScreen.linkState --> " << s.linkState;
        live = live || s.linkState == kLinkLive;
    }
    if (!live) {
        qInfo() << " not any screen ! ";
        widgetScreen->hide();
        emit signalEnableBtnStop(false);
        qInfo() << " not any screen return ! ";
        return;
    }
    widgetScreen->show();
    emit signalEnableBtnStop(true);
    // Kept before extendScreenShot takes its record out, so that dealScreenStatusChange can
    // compare the extended screen's link state too.
    m_screenInfos = screens;
    // A single record that rules out choosing hides the whole row, whether or not that screen is
    // live.
    for (const ShareAppScreenInfo &s : screens) {
        if (s.screenTypeChoise == 0) {
            qInfo() << "not support to choose screen, hide screen choosing area";
            widgetScreen->hide();
            return;
        }
    }
    // Has to come before the FindLive calls, whose pointers the erase would invalidate, and before
    // the tests below, which read the m_extendScreenDisabled it sets.
    const bool hasExtend = extendScreenShot(screens);
    // A box stays only while its screen is there.
    widget_4->setVisible(hasExtend);
    const bool multi = isMultiScreen(screens);
    widget_2->setVisible(multi);

    Config *config = Config::getInstance();
    const ShareAppScreenInfo *primary = FindLive(screens, device::vyra::SHARE_SCREEN_0);
    // Requested ahead of the cases below because the single-screen case returns early and still
    // shows this picture.
    if (primary != nullptr) {
        updateScreenIcon(device::vyra::SHARE_SCREEN_0, primary->screenTypeChoise);
    }
    // The cases below replace a choice that cannot be used and write the replacement to the
    // configuration at once, without waiting for "Save". With screen 0 live, an extended screen in
    // link state 1 and a stored 2, no case applies and the choice stays; in link state 5 the same
    // set-up falls back to 0.
    const uint32_t stored = config->getConfigData().chooseScreen;
    if (!multi && primary == nullptr) {
        // widget_2 was hidden above because multi is false; it returns here since the right button
        // becomes the choice.
        widget_2->show();
        on_pushButtonRightScreen_clicked();
        config->setChooseScreen(1);
        setScreenPicture(pushButtonLeftScreen, QPixmap(QString::fromLatin1(kPlaceholderPicture).arg(0)));
        qInfo() << " has not priScreen ";
    } else if (!multi && (!hasExtend || stored != 2 || ExtendUnusable(m_extendScreenDisabled))) {
        qInfo() << "screenShot setChooseScreen ";
        // One desktop and no usable extended choice leave only the left button. The return skips
        // the second thumbnail, as widget_2 is hidden.
        on_pushButtonLeftScreen_clicked();
        config->setChooseScreen(0);
        return;
    } else if (primary != nullptr && stored == 2 && ExtendUnusable(m_extendScreenDisabled)) {
        qInfo() << "screenShot extendScreenDisabled " << m_extendScreenDisabled;
        // Reached with two desktops, so there is no return: the right button still needs its
        // picture.
        on_pushButtonLeftScreen_clicked();
        config->setChooseScreen(0);
    }
    const ShareAppScreenInfo *second = FindLive(screens, device::vyra::SHARE_SCREEN_1);
    if (second != nullptr) {
        updateScreenIcon(device::vyra::SHARE_SCREEN_1, second->screenTypeChoise);
    }
    // Needed when no case ran a click handler, which would have redrawn the borders itself.
    updateScreenButtonStyle();
}

bool SettingDialog::extendScreenShot(std::vector<ShareAppScreenInfo> &screens)
{
    qInfo() << " extendScreenShot ";
    // Hidden first, so a list without an extended record leaves no button behind.
    pushButtonExtendScreen->hide();
    for (auto it = screens.begin(); it != screens.end(); ++it) {
        if (it->screenType != device::vyra::SHARE_SCREEN_2) {
            continue;
        }
        qInfo() << " Has  extendScreen ";
        // Holds the raw link state, not a flag; ExtendUnusable turns it into a yes or no. The
        // button is shown even in an unusable state.
        m_extendScreenDisabled = it->linkState;
        qInfo() << "  m_extendScreenDisabled " << m_extendScreenDisabled;
        pushButtonExtendScreen->show();
        setScreenPicture(pushButtonExtendScreen, QPixmap(QString::fromLatin1(kExtendPicture)));
        // The erase invalidates the iterator, so the method returns at once and takes out only the
        // first such record.
        screens.erase(it);
        return true;
    }
    return false;
}

// Choice 1 requests a live thumbnail, choice 2 sets the placeholder, and other values leave the
// button as it is. Types other than SHARE_SCREEN_0 go to the right button.
void SettingDialog::updateScreenIcon(ShareAppScreenType type, ShareAppScreenTypeChoice choice)
{
    qInfo() << "updateScreenIcon screenType =" << type << ",screenStatus =" << choice;
    QPushButton *button = type == device::vyra::SHARE_SCREEN_0 ? pushButtonLeftScreen : pushButtonRightScreen;
    if (choice == 1) {
        // The file is read without removing it: the request is already out, and a removing read
        // could delete the new picture before slotUpdateSnapshot loads it.
        if (screenShootByID(type)) {
            // The fresh picture arrives later; until then whatever file is there.
            setScreenPicture(button, vyra::client::ReadSettingSnapshot(type, false));
        } else {
            qInfo() << "Failed to take a screenshot " << type;
        }
    } else if (choice == 2) {
        setScreenPicture(button, QPixmap(QString::fromLatin1(kPlaceholderPicture).arg(static_cast<int>(type))));
    }
}

bool SettingDialog::screenShootByID(ShareAppScreenType type)
{
    qInfo() << "screenShootByID " << type;
    if (m_controller == nullptr) {
        return false;
    }
    const bool ret = m_controller->GetScreenThumnail(type, static_cast<ShareAppRawFormat>(kThumbnailFormat),
                                                     kThumbnailWidth, kThumbnailHeight);
    qInfo() << "GetScreenThumnail, ret: " << ret;
    return ret;
}

void SettingDialog::handleSnapshotFailed(ShareAppScreenType type)
{
    qInfo() << "snapshot failed, id: " << type;
    // Passing 2 selects the placeholder; passing 1 would request another thumbnail and could
    // repeat the failure endlessly.
    updateScreenIcon(type, static_cast<ShareAppScreenTypeChoice>(2));
}

void SettingDialog::slotSnapshotFailed(ShareAppScreenType screenType) { handleSnapshotFailed(screenType); }

void SettingDialog::slotUpdateSnapshot(ShareAppScreenType screenType)
{
    qInfo() << "snapshot finish, type: " << screenType;
    // This read consumes the file, so a second signal without a new file yields a null picture and
    // ends in the check below.
    const QPixmap picture = vyra::client::ReadSettingSnapshot(screenType, true);
    if (picture.isNull()) {
        // A repeated or broken delivery keeps the picture the button has.
        qWarning() << "snapshot file missing or unreadable, type: " << screenType;
        return;
    }
    setScreenPicture(screenType == device::vyra::SHARE_SCREEN_0 ? pushButtonLeftScreen : pushButtonRightScreen,
                     picture);
}

void SettingDialog::on_pushButtonLeftScreen_clicked()
{
    qInfo() << "on_pushButtonLeftScreen_clicked ";
    // Only the member and the borders change here; the configuration is written by "Save" or by
    // the corrections in screenShot.
    m_chooseScreen = 0;
    updateScreenButtonStyle();
}

void SettingDialog::on_pushButtonRightScreen_clicked()
{
    qInfo() << "on_pushButtonRightScreen_clicked ";
    m_chooseScreen = 1;
    updateScreenButtonStyle();
}

void SettingDialog::on_pushButtonExtendScreen_click()
{
    qInfo() << "on_pushButtonExtendScreen_click ";
    m_chooseScreen = 2;
    updateScreenButtonStyle();
}

void SettingDialog::updateScreenButtonStyle()
{
    // The order has to match the values of m_chooseScreen: 0 left, 1 right, 2 extended.
    QPushButton *const buttons[] = {pushButtonLeftScreen, pushButtonRightScreen, pushButtonExtendScreen};
    if (m_chooseScreen > 2) {
        return;
    }
    const double rate = getCurrentRate(this);
    for (uint32_t i = 0; i < 3; ++i) {
        buttons[i]->setStyleSheet(screenButtonStyle(rate, i == m_chooseScreen));
    }
}

void SettingDialog::slotPushButtonExtendScreenPressed()
{
    qInfo() << " slotPushButtonExtendScreenPressed ";
    if (m_extendTipDialog == nullptr) {
        // Created on the first press and reused later. If the allocation fails, a missing driver
        // leaves the selection unchanged and shows no tip.
        m_extendTipDialog = new (std::nothrow) FailureExtendTipDialog(this);
        if (m_extendTipDialog != nullptr) {
            m_extendTipDialog->hide();
        }
    }
    // Queried anew at each press, so a driver installed since the last scan is noticed.
    std::vector<ShareAppScreenInfo> screens;
    if (m_controller != nullptr) {
        m_controller->GetScreenInfo(screens);
    }
    // Only an extended record with screenInstalled false blocks the choice; an empty list lets it
    // through.
    bool driverMissing = false;
    for (const ShareAppScreenInfo &s : screens) {
        if (s.screenType == device::vyra::SHARE_SCREEN_2 && !s.screenInstalled) {
            driverMissing = true;
            break;
        }
    }
    if (!driverMissing) {
        on_pushButtonExtendScreen_click();
        return;
    }
    if (m_extendTipDialog == nullptr) {
        return;
    }
    m_extendTipDialog->setErrorCode(tr("It is detected that the extended screen driver is not installed. Please use "
                                       "an administrator account to reinstall the application."));
    // Puts the tip's centre on this window's centre: position 100,100 with centre 300,200 and tip
    // centre 150,80 gives 250,220.
    const auto place = [this] { return pos() + getWindowCenter() - m_extendTipDialog->getWindowCenter(); };
    m_extendTipDialog->move(place());
    m_extendTipDialog->resizeWindow();
    m_extendTipDialog->show();
    // Placed again because resizing and showing may have changed the tip's centre.
    m_extendTipDialog->move(place());
    m_extendTipDialog->activateWindow();
}

void SettingDialog::dealScreenStatusChange(ShareAppScreenInfo info)
{
    qInfo() << "dealScreenStatusChange";
    if (info.screenTypeChoise == 0) {
        qInfo() << "not support to choose screen";
        return;
    }
    std::vector<ShareAppScreenInfo> screens;
    if (m_controller != nullptr) {
        m_controller->GetScreenInfo(screens);
    }
    bool changed = false;
    for (const ShareAppScreenInfo &now : screens) {
        for (const ShareAppScreenInfo &before : m_screenInfos) {
            // Compares link states of types found in both lists; a type present in only one of
            // them does not count as a change.
            changed = changed || (now.screenType == before.screenType && now.linkState != before.linkState);
        }
    }
    qInfo() << " settingDialog hide ";
    // The window closes even when nothing changed; only the rescan depends on the comparison.
    hide();
    if (!changed) {
        qInfo() << " screenInfos.size not change ";
        return;
    }
    // The rescan waits 1000 ms. Until it runs, m_screenInfos keeps the old list, so another change
    // in that time is compared with the same state and may start a timer of its own.
    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("screenRescanTimer"));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        // The timer is still emitting its signal here, so it cannot be deleted directly.
        timer->deleteLater();
        screenShot();
    });
    timer->start(kRescanDelayMs);
}
