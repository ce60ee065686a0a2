#include "MirrorToolDialog.h"

#include <QDebug>
#include <QKeyEvent>

#include "mirror_tool_common.h"
#include "qvdialog_internal.h"
#include "ui_MirrorToolDialog.h"

using device::vyra::ShareServiceController;
using vyra::component::PlaceInside;

namespace {

constexpr int kStayPixels = 2;

QString ThreeStateLook(const char *normal, const char *pressed, const char *extra)
{
    const QString n = QStringLiteral("border-image:url(:/image/images/%1);%2").arg(QLatin1String(normal), QLatin1String(extra));
    const QString p = QStringLiteral("border-image:url(:/image/images/%1);%2").arg(QLatin1String(pressed), QLatin1String(extra));
    return QStringLiteral("QPushButton{%1}QPushButton:hover{%1}QPushButton:pressed{%2}").arg(n, p);
}

const char *const kTransparent = "background-color:transparent;";
const char *const kRound = "border-radius:30px;";

QString PressedOnly(const char *image)
{
    return QStringLiteral("border-image:url(:/image/images/%1);%2").arg(QLatin1String(image), QLatin1String(kRound));
}

const char *Flag(bool on) { return on ? "true" : "false"; }

}  // namespace

MirrorToolDialog::MirrorToolDialog(ShareServiceController *controller, QWidget *parent)
    : QVDialog(parent),
      m_annotationState(1),
      m_homeState(1),
      m_backState(1),
      m_lastPoint(0, 0),
      ui(new Ui::MirrorToolDialogClass),
      m_controller(nullptr),
      m_clickEnabled(true),
      m_activeRect(),
      m_dragThreshold(20)
{
    ui->setupUi(this);
    m_controller = controller;
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::FramelessWindowHint);
    if (vyra::component::TranslucentWindowsSupported()) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    SetMirrorWindowStyle();
    for (QWidget *w : findChildren<QWidget *>()) {
        w->installEventFilter(this);
        w->setFocusPolicy(Qt::NoFocus);
    }
}

MirrorToolDialog::~MirrorToolDialog() { delete ui; }

void MirrorToolDialog::setActiveRectAndMove(QRect rect, QPoint centre, bool save)
{
    m_activeRect = rect;
    const vyra::component::ToolPlacement place = PlaceInside(rect, centre, size());
    const QPoint now = pos();
    if (std::abs(now.x() - place.topLeft.x()) <= kStayPixels && std::abs(now.y() - place.topLeft.y()) <= kStayPixels) {
        qInfo() << "setActiveRectAndMove return: ptLeftTop=" << place.topLeft << ",currentPos =" << now;
        return;
    }
    move(place.topLeft);
    update();
    emit signalPos(place.centre, save);
}

void MirrorToolDialog::SetReverseControlStatus(bool on)
{
    qInfo() << " MirrorToolDialog::SetReverseControlStatus =" << Flag(on);
    ui->pushButtonReverseControl->setStyleSheet(on ? ThreeStateLook("143_3x.png", "143_Click.png", kTransparent)
                                                   : ThreeStateLook("143_2_3x.png", "143_2_Click.png", kTransparent));
}

void MirrorToolDialog::SetMarkStatus(bool on)
{
    qInfo() << " SetMarkStatus Status =" << Flag(on);
    ui->pushButtonMirrorMark->setStyleSheet(on ? ThreeStateLook("141_3x.png", "141_2_4x.png", kRound)
                                               : PressedOnly("141_2_4x.png"));
}

void MirrorToolDialog::SetHomeStatus(bool on)
{
    qInfo() << " SetHomeStatus Status =" << Flag(on);
    ui->pushButtonMirrorHome->setStyleSheet(on ? ThreeStateLook("139_3x.png", "139_Click.png", kRound)
                                               : PressedOnly("139_Click.png"));
}

void MirrorToolDialog::SetBackStatus(bool on)
{
    qInfo() << " SetBackStatus Status =" << Flag(on);
    ui->pushButtonMirrorBack->setStyleSheet(on ? ThreeStateLook("140_3x.png", "140_Click.png", kRound)
                                               : PressedOnly("140_Click.png"));
}

void MirrorToolDialog::SetReverseControlStySheet()
{
    ui->pushButtonReverseControl->setStyleSheet(ThreeStateLook("143_3_4x.png", "143_Click.png", kTransparent));
}

void MirrorToolDialog::SetReverseControlEnabled(bool on) { ui->pushButtonReverseControl->setEnabled(on); }

void MirrorToolDialog::SetMirrorWindowStyle()
{
    ui->widgetMirrorShrinking->setStyleSheet(QStringLiteral("QWidget { background-color:rgba(255,255,255,0);border-radius:0px;}"));
    ui->widgetMirrorToolChoose->setStyleSheet(QStringLiteral("QWidget { background-color:#E54D4D4D;border-radius:46px;}"));
}

void MirrorToolDialog::lastPointResize() { vyra::component::ToolWindowEvents<MirrorToolDialog>::DragCheck(*this); }

void MirrorToolDialog::resizeWindow() {}

void MirrorToolDialog::slotTotoWindows() { qInfo() << "slotTotoWindows  --->"; }

bool MirrorToolDialog::TakeClick() { return vyra::component::ToolWindowEvents<MirrorToolDialog>::TakeClick(*this); }

void MirrorToolDialog::on_pushButtonMirrorShrinking_clicked()
{
    if (TakeClick()) {
        emit signalShrinkButton();
    }
}

void MirrorToolDialog::on_pushButtonMirrorMore_clicked()
{
    if (TakeClick()) {
        emit signalMoreButton();
    }
}

void MirrorToolDialog::on_pushButtonMirrorMark_clicked()
{
    // An inert button leaves a swallowed click pending for the next button.
    if (m_annotationState == 0 || !TakeClick()) {
        return;
    }
    qInfo() << " on_pushButtonMirrorMark_clicked ";
    if (m_controller != nullptr) {
        m_controller->OpenCorvalinkMirrorAnnotation();
    }
}

void MirrorToolDialog::on_pushButtonMirrorBack_clicked()
{
    if (m_backState == 0 || !TakeClick()) {
        return;
    }
    qInfo() << " on_pushButtonMirrorBack_clicked ";
    if (m_controller != nullptr) {
        m_controller->MirrorRollback();
    }
}

void MirrorToolDialog::on_pushButtonMirrorHome_clicked()
{
    if (m_homeState == 0 || !TakeClick()) {
        return;
    }
    qInfo() << " on_pushButtonMirrorHome_clicked ";
    if (m_controller != nullptr) {
        m_controller->MirrorBackHomePage();
    }
}

void MirrorToolDialog::on_pushButtonReverseControl_clicked()
{
    if (TakeClick()) {
        emit signalReverseControlButton();
    }
}

void MirrorToolDialog::on_pushButtonMirrorExit_clicked()
{
    if (!TakeClick()) {
        return;
    }
    qInfo() << " on_pushButtonMirrorExit_clicked ";
    emit signalExitMirror();
}

bool MirrorToolDialog::eventFilter(QObject *obj, QEvent *e)
{
    return vyra::component::ToolWindowEvents<MirrorToolDialog>::Filter(*this, obj, e);
}

void MirrorToolDialog::mouseMoveEvent(QMouseEvent *e) { vyra::component::ToolWindowEvents<MirrorToolDialog>::Drag(*this, e); }

void MirrorToolDialog::keyPressEvent(QKeyEvent *e) { vyra::component::ToolWindowEvents<MirrorToolDialog>::Key(*this, e); }
