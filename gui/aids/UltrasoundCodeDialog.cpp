/*
 * Turns a stored list of codes and one separately heard code into a two-column grid of buttons,
 * and reports a clicked code through a signal. The setters only store values; nothing on screen
 * changes until the refresh handler picks a panel height and rebuilds the grid, or until the show
 * event styles the header and scroll bar. The owner therefore has to supply rate, reference sizes
 * and codes first, then refresh, then show. Height, scroll bar policy and grid all derive from the
 * same two code members, so these must not change between the steps of a refresh.
 */
#include "UltrasoundCodeDialog.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <new>

namespace {

// Scaled sizes are taken toward zero.
int Scaled(int base, double rate) { return static_cast<int>(base * rate); }

const char *BoolText(bool b) { return b ? "true" : "false"; }

}  // namespace

UltrasoundCodeDialog::UltrasoundCodeDialog(QWidget *parent) : QVDialog(parent)
{
    setupUi(this);
    // A child widget of its parent, not a window of its own.
    setWindowFlags(Qt::FramelessWindowHint);
    // The scroll area resizes its content widget itself, so the grid fills the width and grows as
    // rows are added.
    scrollArea->setWidgetResizable(true);
}

UltrasoundCodeDialog::~UltrasoundCodeDialog() = default;

void UltrasoundCodeDialog::setProjectCodes(QStringList projectCodes)
{
    m_structProjectCodes.clear();
    // An empty list is logged but still stored, so the next rebuild drops the earlier nearby
    // codes.
    if (projectCodes.isEmpty()) {
        qInfo() << " projectCodes is Empty ";
    }
    m_structProjectCodes = projectCodes;
}

void UltrasoundCodeDialog::setUltrasoundCode(QString ultrasoundCode)
{
    qInfo() << "setUltrasoundCode";
    if (m_ultrasoundCode.isEmpty()) {
        qInfo() << "null ultrasoundCode";
    }
    m_ultrasoundCode = ultrasoundCode;
}

void UltrasoundCodeDialog::setRate(double rate)
{
    qInfo() << "setRate" << rate;
    if (rate == 0.0) {
        return;
    }
    m_rate = rate;
}

void UltrasoundCodeDialog::setProjectCodeSize(QPushButton *reference)
{
    if (reference == nullptr) {
        qWarning() << "setProjectCodeSize without a reference button";
        return;
    }
    m_size = reference->size();
    // pixelSize() is -1 for a font set in points, so the reference button's font must have been
    // set in pixels.
    m_fontSize = reference->font().pixelSize();
    qInfo() << "setProjectCodeSize" << m_size << m_fontSize;
}

void UltrasoundCodeDialog::setPushButtonPackUpSize(QPushButton *reference)
{
    if (reference == nullptr) {
        qWarning() << "setPushButtonPackUpSize without a reference button";
        return;
    }
    m_packUpSide = reference->width();
}

void UltrasoundCodeDialog::setFontPixelSize(int size) { m_labelFontSize = size; }

QString UltrasoundCodeDialog::codeButtonSheet(const QString &picture) const
{
    return QStringLiteral("QPushButton {font-weight: bold;color: #0D94FF;margin-top: 3px;") +
           QStringLiteral("font-family:") + m_fontFamily + QString(";font-size:%1px;").arg(m_fontSize) +
           QStringLiteral("border-image:url(:/image/images/") + picture + QStringLiteral(");}");
}

// Gives the count that sets the panel height and the scroll bar policy. With three nearby codes
// the result is 3 if the heard code is among them and 4 if it is not.
int UltrasoundCodeDialog::distinctCodeCount() const
{
    int count = m_structProjectCodes.size();
    if (!m_ultrasoundCode.isEmpty() && !m_structProjectCodes.contains(m_ultrasoundCode)) {
        ++count;
    }
    return count;
}

void UltrasoundCodeDialog::slotShowProjectCodes()
{
    qInfo() << "slotShowProjectCodes";
    // The grid is rebuilt from nothing each time. This also deletes a no-device label left by the
    // previous round, so the last step can decide afresh whether one is needed.
    clearProjectCodes();
    int row = 0;
    int column = 0;
    bool shown = false;
    if (!m_ultrasoundCode.isEmpty()) {
        QPushButton *button = createCodeButton(m_ultrasoundCode);
        if (button != nullptr) {
            const bool alsoNearby = m_structProjectCodes.contains(m_ultrasoundCode, Qt::CaseSensitive);
            // Replaces the sheet set by createCodeButton, so the picture tells a code that was
            // only heard from one that the nearby search found too.
            button->setStyleSheet(codeButtonSheet(alsoNearby ? QStringLiteral("ultrasonicWave_p2p.png")
                                                             : QStringLiteral("ultrasonicWave.png")));
            gridLayout_3->addWidget(button, 0, 0);
        }
        // Cell (0, 0) stays reserved for the heard code even if its button could not be created.
        // Nearby codes then start at (0, 1): heard A with nearby A, B, C gives A at (0, 0), B at
        // (0, 1) and C at (1, 0).
        column = 1;
        shown = true;
    }
    qInfo() << " m_structProjectCodes count ~~~~~ " << m_structProjectCodes.size();
    for (const QString &code : m_structProjectCodes) {
        if (!m_ultrasoundCode.isEmpty() && m_ultrasoundCode == code) {
            qInfo() << " m_ultrasoundCode.projectCode exist !! ";
            continue;
        }
        QPushButton *button = createCodeButton(code);
        if (button != nullptr) {
            gridLayout_3->addWidget(button, row, column);
        }
        if (column == 1) {
            ++row;
            column = 0;
        } else {
            column = 1;
        }
        shown = true;
    }
    // Up to two codes fit in one row, so the scroll bar is needed from the third on.
    scrollArea->setVerticalScrollBarPolicy(distinctCodeCount() < 3 ? Qt::ScrollBarAlwaysOff
                                                                   : Qt::ScrollBarAsNeeded);
    handleNoProjectionCodes(!shown);
}

QPushButton *UltrasoundCodeDialog::createCodeButton(const QString &code)
{
    QString text = code;
    // The hyphen is for reading only: AB12CD34 becomes AB12-CD34, and the seven-character Q1W2E3R
    // becomes Q1W-2E3R. slotClickProjectCode strips it again, which restores the code as long as
    // the code has no hyphen of its own.
    text.insert(text.size() / 2, QLatin1Char('-'));
    auto *button = new (std::nothrow) QPushButton(text);
    if (button == nullptr) {
        qWarning() << "no memory for a code button";
        return nullptr;
    }
    connect(button, &QPushButton::clicked, this, &UltrasoundCodeDialog::slotClickProjectCode);
    // Equal minimum and maximum pin the button to the reference size. It is read here once, so a
    // later setProjectCodeSize reaches only buttons made by the next rebuild.
    button->setMinimumHeight(m_size.height());
    button->setMaximumHeight(m_size.height());
    button->setMinimumWidth(m_size.width());
    button->setMaximumWidth(m_size.width());
    button->setStyleSheet(codeButtonSheet(QStringLiteral("p2pWave.png")));
    return button;
}

void UltrasoundCodeDialog::clearProjectCodes()
{
    const int n = gridLayout_3->count();
    qInfo() << " clearProjectCodes gridLayout_3 count() " << n;
    for (int i = 0; i < n; ++i) {
        // Taking an item shifts the rest down, so index 0 is the next one each time; counting up
        // would skip items.
        QLayoutItem *item = gridLayout_3->takeAt(0);
        if (item == nullptr) {
            continue;
        }
        if (QWidget *w = item->widget()) {
            // m_label must be cleared before its widget is deleted, or handleNoProjectionCodes
            // would work on a dangling pointer.
            if (w == m_label) {
                m_label = nullptr;
            }
            delete w;
        }
        // takeAt hands over the layout item, and deleting that does not delete its widget, so both
        // are freed separately.
        delete item;
    }
}

// Keeps m_label non-null exactly while the notice is in the grid; a call that matches the present
// state changes nothing.
void UltrasoundCodeDialog::handleNoProjectionCodes(bool none)
{
    if (none && m_label == nullptr) {
        qInfo() << " m_structProjectCodes.size --> 0 addWidget m_label";
        m_label = new (std::nothrow) QLabel(tr("No screen-casting device found"));
        if (m_label != nullptr) {
            m_label->setStyleSheet(QStringLiteral("text-align:center;"));
            m_label->setAlignment(Qt::AlignHCenter);
            m_label->setObjectName(QStringLiteral("m_label"));
            m_label->setStyleSheet(
                QString("text-align:left;font-size:%1px;color:rgba(0,0,0,153);font-family:Microsoft YaHei UI;")
                    .arg(m_labelFontSize));
            // Polishing again makes the style evaluate its rules anew, now that the object name is
            // set.
            m_label->style()->unpolish(m_label);
            m_label->style()->polish(m_label);
            gridLayout_3->addWidget(m_label);
        }
    } else if (!none && m_label != nullptr) {
        qInfo() << "removeWidget m_label";
        gridLayout_3->removeWidget(m_label);
        delete m_label;
        m_label = nullptr;
    }
    qInfo() << "m_label: " << BoolText(m_label != nullptr);
}

void UltrasoundCodeDialog::slotClickProjectCode()
{
    // sender() is null when the slot is called directly instead of by a signal; nothing is sent
    // then.
    auto *button = qobject_cast<QPushButton *>(sender());
    if (button == nullptr) {
        return;
    }
    QString code = button->text();
    code.remove(QStringLiteral("-"), Qt::CaseSensitive);
    qDebug() << "projectCode is:" << code;
    emit signalSendProjectCode(code);
}

void UltrasoundCodeDialog::on_pushButtonRefresh_clicked()
{
    pushButtonRefresh->setEnabled(false);
    qInfo() << " pushButtonRefresh->isEnabled " << BoolText(pushButtonRefresh->isEnabled());
    const int count = distinctCodeCount();
    int base = 335;
    // One step per row of two codes, up to three rows; from seven codes on the height stays at 335
    // and the grid scrolls. Three codes at rate 1.25 give 186 * 1.25 = 232.5, cut to 232.
    if (count <= 2) {
        base = 117;
    } else if (count <= 4) {
        base = 186;
    } else if (count <= 6) {
        base = 256;
    }
    m_panelHeight = Scaled(base, m_rate);
    // Only the height changes; position and width stay as the owner placed them.
    setGeometry(geometry().x(), geometry().y(), geometry().width(), m_panelHeight);
    slotShowProjectCodes();
    pushButtonRefresh->setEnabled(true);
}

void UltrasoundCodeDialog::on_pushButtonPackUp_clicked()
{
    qInfo() << " on_pushButtonPackUp_clicked ";
    // Directly connected receivers find the panel already hidden here, while desktopResizeEvent
    // emits before it hides.
    hide();
    emit signalHideUltrasonicWave();
}

void UltrasoundCodeDialog::desktopResizeEvent()
{
    qInfo() << " UltrasoundCodeDialog desktopResizeEvent ";
    emit signalHideUltrasonicWave();
    hide();
}

void UltrasoundCodeDialog::resizeWindow() {}

// The empty mouse handlers leave the events accepted, so clicks and drags on the panel do not pass
// on to the parent widget.
void UltrasoundCodeDialog::mousePressEvent(QMouseEvent *) {}

void UltrasoundCodeDialog::mouseReleaseEvent(QMouseEvent *) {}

void UltrasoundCodeDialog::mouseMoveEvent(QMouseEvent *) {}

// Applies the stored rate and sizes to the header, so values set while the panel is visible take
// effect there at the next show.
void UltrasoundCodeDialog::showEvent(QShowEvent *)
{
    qInfo() << "showEvent" << m_panelHeight;
    const int header = Scaled(m_headerHeight, m_rate);
    pushButtonRefresh->setMinimumHeight(header);
    pushButtonRefresh->setMaximumHeight(header);
    pushButtonRefresh->setStyleSheet(
        QString("color: rgba(13, 148, 255, 1);font-family: Microsoft YaHei UI;font-size: %1px;border:none;")
            .arg(m_labelFontSize));
    pushButtonPackUp->setMinimumSize(m_packUpSide, m_packUpSide);
    pushButtonPackUp->setMaximumSize(m_packUpSide, m_packUpSide);
    lblUltrasoundFind->setStyleSheet(
        QString("text-align:left;font-size:%1px;color:rgba(0,0,0,153);font-family:Microsoft YaHei UI;")
            .arg(m_labelFontSize));
    lblUltrasoundFind->setMinimumHeight(header);
    lblUltrasoundFind->setMaximumHeight(header);
    lblUltrasoundFind->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A heard code alone fills one cell and never scrolls, so the bar is styled only when nearby
    // codes exist. Its sizes keep their fractions, unlike the truncated header height: at rate
    // 1.25 the handle minimum is 186.25px, while the header is 31.
    if (!m_structProjectCodes.isEmpty()) {
        scrollArea->setStyleSheet(
            QString("QScrollBar:vertical {border: none;background: qlineargradient(x1:0, y1:1, x2:0, y2:0,"
                    "stop:0 rgba(232, 231, 254, 255),stop:1 rgba(222, 237, 255, 255));width: %1px;}"
                    "QScrollBar::handle:vertical {background: #dedede;min-height: %2px;border-radius: 2px;"
                    "border: none;}QScrollBar::add-line:vertical {background: transparent;width: 0px;"
                    "height: 0px;}QScrollBar::sub-line:vertical {background: transparent;width: 0px;"
                    "height: 0px;}QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical "
                    "{background: transparent;width: 0px;height: 0px;}")
                .arg(QString::number(m_scrollBarWidth * m_rate, 'g', QLocale::FloatingPointShortest))
                .arg(QString::number(m_scrollHandleHeight * m_rate, 'g', QLocale::FloatingPointShortest)));
    }
}
