#include "MirrorToolHome.h"

#include <QDebug>
#include <QKeyEvent>

#include "mirror_tool_common.h"
#include "qvdialog_internal.h"
#include "ui_MirrorToolHome.h"

namespace {

const char *const kDisc = "QWidget { background-color:#E54D4D4D;border-radius:32px;}";

}  // namespace

MirrorToolHome::MirrorToolHome(QWidget *parent)
    : QVDialog(parent),
      m_lastPoint(0, 0),
      ui(new Ui::MirrorToolHomeClass),
      m_activeRect(),
      m_clickEnabled(true),
      m_dragThreshold(20),
      m_mirrorType(false)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::FramelessWindowHint);
    if (vyra::component::TranslucentWindowsSupported()) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    ui->widgetMirrorToolHome->setStyleSheet(QLatin1String(kDisc));
    for (QWidget *w : findChildren<QWidget *>()) {
        w->installEventFilter(this);
        w->setFocusPolicy(Qt::NoFocus);
    }
}

MirrorToolHome::~MirrorToolHome() { delete ui; }

void MirrorToolHome::setActiveRectAndMove(QRect rect, QPoint centre, bool save)
{
    m_activeRect = rect;
    const vyra::component::ToolPlacement place = vyra::component::PlaceInside(rect, centre, size());
    move(place.topLeft);
    update();
    emit signalPos(place.centre, save);
}

void MirrorToolHome::SetMirrorWindowStyle() { ui->widgetMirrorToolHome->setStyleSheet(QLatin1String(kDisc)); }

void MirrorToolHome::SetMirrorType(bool exitMode) { m_mirrorType = exitMode; }

void MirrorToolHome::FreshForMirrorType()
{
    // The connection made by name at construction stays with the button whatever it is called.
    ui->pushButtonMirrorSide->setObjectName(m_mirrorType ? QStringLiteral("pushButtonMirrorExit")
                                                         : QStringLiteral("pushButtonMirrorSide"));
    vyra::component::Repolish(ui->pushButtonMirrorSide);
}

void MirrorToolHome::lastPointResize() { vyra::component::ToolWindowEvents<MirrorToolHome>::DragCheck(*this); }

void MirrorToolHome::resizeWindow() {}

void MirrorToolHome::on_pushButtonMirrorSide_clicked()
{
    if (!vyra::component::ToolWindowEvents<MirrorToolHome>::TakeClick(*this)) {
        return;
    }
    if (m_mirrorType) {
        emit signalExitMirror();
    } else {
        emit signalHomeButton();
    }
}

bool MirrorToolHome::eventFilter(QObject *obj, QEvent *e)
{
    return vyra::component::ToolWindowEvents<MirrorToolHome>::Filter(*this, obj, e);
}

void MirrorToolHome::mouseMoveEvent(QMouseEvent *e) { vyra::component::ToolWindowEvents<MirrorToolHome>::Drag(*this, e); }

void MirrorToolHome::keyPressEvent(QKeyEvent *e) { vyra::component::ToolWindowEvents<MirrorToolHome>::Key(*this, e); }
