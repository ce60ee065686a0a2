/*
 * Draws a green frame on top of a whole screen and asks the system to leave that window out of
 * screen captures. setDisplayScreen() ties the geometry to one screen, and resizeEvent() then
 * decides whether translucency or a mask keeps the middle of the screen visible.
 */
#include "MatrixDialog.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>

#include "qvdialog_internal.h"
#include "vyra_user32.h"

namespace {

const QColor kFrameColour(QStringLiteral("#00FF00"));
constexpr int kFrameWidth = 3;

}  // namespace

MatrixDialog::MatrixDialog(QWidget *parent) : QDialog(parent), m_screen(nullptr), m_excludedWindow(0)
{
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // winId() creates the native window, so it comes after the window flags, whose change could
    // recreate that window. The id is kept only if the call succeeded, and the destructor then
    // undoes exactly what was done.
    const uint64_t window = static_cast<uint64_t>(winId());
    if (SetWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE) == 1) {
        m_excludedWindow = window;
    }
    setWindowState(Qt::WindowFullScreen);
    setAttribute(Qt::WA_TranslucentBackground);
    m_screen = QGuiApplication::primaryScreen();
}

MatrixDialog::~MatrixDialog()
{
    if (m_excludedWindow != 0) {
        SetWindowDisplayAffinity(m_excludedWindow, WDA_NONE);
    }
}

// The screen must not be null, since it is used at once. The window follows later changes of its
// geometry until the dialog is destroyed.
void MatrixDialog::setDisplayScreen(QScreen *screen)
{
    qInfo() << "setDisplayScreen ";
    m_screen = screen;
    connect(screen, &QScreen::geometryChanged, this, [this](const QRect &rect) {
        qInfo() << " geometryChanged ";
        qInfo() << " geometry " << rect;
        setGeometry(rect);
    });
    setGeometry(screen->geometry());
    qInfo() << "  geometry()" << screen->geometry();
}

void MatrixDialog::paintEvent(QPaintEvent *)
{
    if (m_screen == nullptr) {
        return;
    }
    QPainter painter(this);
    painter.setPen(QPen(kFrameColour, kFrameWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(4, 2), QPoint(width() - 3, height() - 7)));
}

void MatrixDialog::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // Without a compositing manager a full-screen translucent window would cover the screen in
    // black; shaping the window to the frame's strips needs no compositor at all.
    if (!vyra::component::TranslucentWindowsSupported()) {
        const QRegion outer(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 4)));
        const QRegion inner(QRect(QPoint(7, 5), QPoint(width() - 7, height() - 10)));
        // The ring left over contains the frame that paintEvent() draws. At 1920 x 1080 the hole
        // spans x 7 to 1913 and y 5 to 1070, so a change to the frame's coordinates needs a
        // matching change here.
        setMask(outer.subtracted(inner));
    } else {
        clearMask();
    }
}
