// What the tests of the main window's errors, mirroring and window entry points share: a
// recording SDK controller (the connection road's, with the mirror calls), the window with its
// protected state reachable, finding windows, and answering a modal window once it runs its own
// loop.
#ifndef CORVALINK_MAINWINDOW_ERRORS_TEST_UTIL_H
#define CORVALINK_MAINWINDOW_ERRORS_TEST_UTIL_H

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "MainWindow.h"
#include "ReConfirmation.h"
#include "road_fixture.h"
#include "settings_test_util.h"

namespace errors_test {

using namespace device::vyra;

// The screen records that cross threads in queued signals.
inline void RegisterScreenTypes()
{
    qRegisterMetaType<ShareAppScreenType>("ShareAppScreenType");
    qRegisterMetaType<ShareAppScreenInfo>("ShareAppScreenInfo");
}

class Controller : public road_test::Controller {
public:
    explicit Controller(QStringList *calls) : road_test::Controller(calls), calls_(calls) {}
    int StartReverseShareing() override { return Record("StartReverseShareing"); }
    int StopReverseShareing() override { return Record("StopReverseShareing"); }
    int BindRender(uintptr_t) override { return Record("BindRender"); }
    int UnBindRender(uintptr_t) override { return Record("UnBindRender"); }
    int GetRemoteServiceStatus() override { return Record("GetRemoteServiceStatus"); }
    int QueryCorvalinkByomStatus() override { return byom; }
    int byom = 0;

private:
    int Record(const char *what)
    {
        *calls_ << what;
        return 0;
    }
    QStringList *calls_;
};

class TestWindow : public MainWindow {
public:
    explicit TestWindow(ShareServiceController *c) : MainWindow(c, nullptr) {}
    using MainWindow::copyTrustCaToSystem;
    using MainWindow::dealError;
    using MainWindow::dealUpGrade;
    using MainWindow::dealVerification;
    using MainWindow::diagnosisWindowEvent;
    using MainWindow::keepDialogOnScreen;
    using MainWindow::showHelpByomDriverPage;
    using MainWindow::m_checkDeviceInfoDialog;
    using MainWindow::m_digitLabels;
    using MainWindow::m_isExitDialogShown;
    using MainWindow::m_isMirroring;
    using MainWindow::m_isSharing;
    using MainWindow::m_lastCode;
    using MainWindow::m_mirrorLoadingTimer;
    using MainWindow::m_openMulticastDiagnosis;
    using MainWindow::m_waitTimer;
    int Receivers(const char *signal) const { return receivers(signal); }
};

template <typename T>
inline T *Shown()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<T *>(w); t != nullptr && t->isVisible()) {
            return t;
        }
    }
    return nullptr;
}

template <typename T>
inline T *Find()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<T *>(w)) {
            return t;
        }
    }
    return nullptr;
}

inline QString Texts(QWidget *w)
{
    QStringList all;
    for (QLabel *l : w->findChildren<QLabel *>()) {
        all << l->text();
    }
    return all.join(QLatin1Char('|'));
}

// Answers the next modal window of type T once it runs its own loop; counts what it saw. Its
// watch ends with it, so one that saw nothing can guard that no such window ran.
struct ModalAnswer {
    int answered = 0;
    QString text; // the labels of the last one answered
    template <typename T>
    void Next(std::function<void(T *)> answer)
    {
        auto *timer = new QTimer(&watches);
        timer->setInterval(5);
        auto ticks = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, [this, timer, ticks, answer] {
            auto *t = qobject_cast<T *>(QApplication::activeModalWidget());
            if (t == nullptr) {
                if (++*ticks > 4000) {
                    timer->deleteLater();
                }
                return;
            }
            timer->stop();
            timer->deleteLater();
            ++answered;
            text = Texts(t);
            answer(t);
        });
        timer->start();
    }
    void Confirm(bool accept)
    {
        Next<ReConfirmation>([accept](ReConfirmation *d) { accept ? d->accept() : d->reject(); });
    }
    QObject watches;
};

} // namespace errors_test

#endif
