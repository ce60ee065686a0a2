// The share life cycle on the connected page: the share/stop button with its waiting animation,
// the two looks of the page, the notices that sharing started or stopped and that the device
// or the network ended the connection, and the disconnect button.
#include <QDebug>
#include <QIcon>
#include <QTimer>

#include <new>

#include "MainWindow.h"

using namespace device::vyra;

namespace {

// The animation's next frame (0 to 71); one main window, so one counter, never reset.
int g_shareLoadingFrame = 0;
constexpr int kShareLoadingFrames = 72;
constexpr int kShareLoadingMs = 16;

} // namespace

void MainWindow::startShareLoading()
{
    if (m_shareLoadingTimer == nullptr) {
        m_shareLoadingTimer = new (std::nothrow) QTimer(this);
        if (m_shareLoadingTimer == nullptr) {
            return;
        }
        m_shareLoadingTimer->setInterval(kShareLoadingMs);
        connect(m_shareLoadingTimer, &QTimer::timeout, this, [this] {
            pushButtonStop->setIcon(QIcon(QStringLiteral(":/image/images/loading%1.png").arg(g_shareLoadingFrame)));
            g_shareLoadingFrame = (g_shareLoadingFrame + 1) % kShareLoadingFrames;
        });
    }
    if (m_shareLoadingTimer->isActive()) {
        m_shareLoadingTimer->stop();
    }
    m_shareLoadingTimer->start();
}

void MainWindow::stopShareLoading()
{
    if (m_shareLoadingTimer != nullptr && m_shareLoadingTimer->isActive()) {
        m_shareLoadingTimer->stop();
        pushButtonStop->setIcon(QIcon(QString()));
    }
}

void MainWindow::slotShowMatrixDialog(uint32_t)
{
    // The border around the shared screen is not supported on any system here.
    qInfo() << "ANY OS : NOT SUPPORT" << false;
}
