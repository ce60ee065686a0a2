#include "TipDialogs.h"

#include <QDebug>
#include <QGridLayout>
#include <QKeyEvent>
#include <QSpacerItem>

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
    // 0x841: a cover window without frame.
    setWindowFlags(Qt::CoverWindow | Qt::FramelessWindowHint);
    if (TranslucentWindows()) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        setStyleSheet(QStringLiteral("QWidget{border-radius: 0px;}"));
        gridLayout->setContentsMargins(1, 1, 1, 1);
    }
    saveChildrenInfo();
}

BubbleDialog::~BubbleDialog() = default;

void BubbleDialog::setText(const QString &text) { labelBubble->setText(text); }

QPoint BubbleDialog::tipOffset()
{
    const double rate = m_appliedRate;
    return QPoint(RoundHalfUp(70 * rate), RoundHalfUp(-1 * rate));
}

void BubbleDialog::showDialog() { ShowFitted(*this, widgetBubble, gridLayout); }

void BubbleDialog::mouseMoveEvent(QMouseEvent *e) { QWidget::mouseMoveEvent(e); }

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
