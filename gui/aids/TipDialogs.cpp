#include "TipDialogs.h"

#include "PopupWindow.h"

#include <QDebug>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QRegion>
#include <QSpacerItem>

#include <algorithm>
#include <cmath>

#include "Config.h"
#include "ContentFit.h"

namespace {

// Without translucency the spacer under the content goes, so the window fits its content.
void DropSpacer(QGridLayout *layout, QSpacerItem *&spacer)
{
    if (!TranslucentWindows() && spacer != nullptr) {
        layout->removeItem(spacer);
        delete spacer;
        spacer = nullptr;
    }
}

int RoundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

}  // namespace

// ---------------------------------------------------------------- extended failure tip

FailureExtendTipDialog::FailureExtendTipDialog(QWidget *parent) : QVDialog(parent)
{
    setupUi(this);
    initWindows(widgetWindow, gridLayoutMain);
    saveChildrenInfo();
    DropSpacer(gridLayoutMain, verticalSpacer);
}

FailureExtendTipDialog::~FailureExtendTipDialog() = default;

bool FailureExtendTipDialog::setErrorCode(QString errCodeText)
{
    qInfo() << "setErrorCode errCodeText " << errCodeText;
    errorText->setText(errCodeText);
    labelExitLogo->setObjectName(QStringLiteral("labelExitLogo"));
    labelExitLogo->setStyleSheet(labelExitLogo->styleSheet());
    return true;
}

void FailureExtendTipDialog::showDialog() { ShowFitted(*this, widgetWindow, gridLayoutMain); }

void FailureExtendTipDialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked";
    close();
}

void FailureExtendTipDialog::on_pushButtonOK_clicked()
{
    qInfo() << "on_pushButtonOK_clicked";
    close();
}

void FailureExtendTipDialog::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        close();
    }
}

// ---------------------------------------------------------------- bubble tip

BubbleDialog::BubbleDialog(QWidget *parent) : QVDialog(parent)
{
    setupUi(this);
    // 0x841: a cover window without frame; a tooltip, which never takes the keyboard, on X11.
    setWindowFlags(Qt::CoverWindow | Qt::FramelessWindowHint | PopupWindowFlags(PopupKind::Tip));
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (TranslucentWindows()) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        setStyleSheet(QStringLiteral("QWidget{border-radius: 0px;}"));
        gridLayout->setContentsMargins(1, 1, 1, 1);
    }
    // The parts show what the window draws under them: the body, the pointer and their outline
    // (a white box over the whole window would hide the pointer and the rows beside it).
    widgetBubble->setStyleSheet(QStringLiteral("#widgetBubble { background: transparent; }"));
    widgetBubblrHead->setStyleSheet(QStringLiteral("#widgetBubblrHead { background: transparent; }"));
    widgetBubbleBody->setStyleSheet(QStringLiteral("#widgetBubbleBody { background: transparent; }"));
    widgetbottom->setStyleSheet(QStringLiteral("#widgetbottom { background: transparent; }"));
    saveChildrenInfo();
}

BubbleDialog::~BubbleDialog() = default;

void BubbleDialog::showEvent(QShowEvent *e)
{
    MarkPopupWindow(this, PopupKind::Tip);
    QVDialog::showEvent(e);
}

void BubbleDialog::setText(const QString &text) { labelBubble->setText(text); }

QPoint BubbleDialog::tipOffset()
{
    const double rate = m_appliedRate;
    return QPoint(RoundHalfUp(70 * rate), RoundHalfUp(-1 * rate));
}

void BubbleDialog::showDialog()
{
    // The bubble is as tall as its text: the form's 420 x 200 would leave a tip of one or three
    // lines in a box mostly empty. Translucent or not, the window draws the bubble to its size.
    FixHeightToContent(*this, *widgetBubble, *gridLayout);
    show();
}

void BubbleDialog::mouseMoveEvent(QMouseEvent *e) { QWidget::mouseMoveEvent(e); }

QPolygon BubbleDialog::opaqueOutline() const
{
    return testAttribute(Qt::WA_TranslucentBackground) ? QPolygon() : bubbleOutline();
}

QPolygon BubbleDialog::bubbleOutline() const
{
    if (width() < 4 || height() < 4) {
        return QPolygon();
    }
    const double rate = m_appliedRate > 0 ? m_appliedRate : 1.0;
    const int right = width() - 1;
    const int bottom = height() - 1;
    // The pointer stands on the body's top edge, its tip where the anchor is.
    const int tall = std::min(RoundHalfUp(12 * rate), std::max(1, widgetBubblrHead->height()));
    const int tip = std::max(tall, std::min(right - tall, RoundHalfUp(70 * rate)));
    return QPolygon({QPoint(0, tall), QPoint(tip - tall, tall), QPoint(tip, 0), QPoint(tip + tall, tall),
                     QPoint(right, tall), QPoint(right, bottom), QPoint(0, bottom)});
}

void BubbleDialog::shapeOpaque()
{
    const QPolygon outline = opaqueOutline();
    if (outline.isEmpty()) {
        return;
    }
    // The mask takes the pixels the outline runs through as well as those inside it.
    QRegion shape(outline, Qt::WindingFill);
    for (const QPoint &p : outline) {
        shape += QRect(p, QSize(1, 1));
    }
    shape += QRegion(QRect(0, outline.point(0).y(), width(), height() - outline.point(0).y()));
    setMask(shape);
}

void BubbleDialog::paintEvent(QPaintEvent *e)
{
    // See-through (a compositor shows the desktop around it) or cut by its mask, the window draws
    // its bubble itself: the body and the pointer whose tip is at the anchor, with a thin edge.
    const QPolygon outline = bubbleOutline();
    if (outline.isEmpty()) {
        QVDialog::paintEvent(e);
        return;
    }
    QPainter p(this);
    if (testAttribute(Qt::WA_TranslucentBackground)) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(0.5, 0.5);
    }
    // The same thin edge as the other opaque windows.
    p.setPen(QColor(0xD9, 0xD9, 0xD9));
    p.setBrush(Qt::white);
    p.drawPolygon(outline);
}

void BubbleDialog::resizeEvent(QResizeEvent *e)
{
    QVDialog::resizeEvent(e);
    shapeOpaque();
}

// ---------------------------------------------------------------- multiple-user notice

MultipleUserProtectionTipsDialog::MultipleUserProtectionTipsDialog(QWidget *parent) : QVDialog(parent)
{
    setupUi(this);
    initWindows(widgetWindow, gridLayoutMain);
    saveChildrenInfo();
    DropSpacer(gridLayoutMain, verticalSpacer);
    labelExitinfo->setText(QObject::tr("Other user is in use"));
}

MultipleUserProtectionTipsDialog::~MultipleUserProtectionTipsDialog() = default;

void MultipleUserProtectionTipsDialog::on_pushButtonOK_clicked()
{
    qInfo() << "on_pushButtonOK_clicked";
    accept();
}
