// The full code list laid over the code page, and the blur that dims the keypad behind it.
#include <QDebug>
#include <QGraphicsBlurEffect>
#include <QRect>

#include <cmath>
#include <new>

#include "Config.h"
#include "MainWindow.h"
#include "UltrasoundCodeDialog.h"

namespace {

// Puts the full list of codes over the window and blurs and disables the keypad behind it. A click
// on the expand button hands the scale and codes to the list dialog, sizes it by row count, then
// turns the blur on and shows it. The two blur effects are made on first use and afterwards only
// switched on or off.
constexpr double kBlurRadius = 10.0;

QGraphicsBlurEffect *MakeBlur(QWidget *on)
{
    auto *blur = new (std::nothrow) QGraphicsBlurEffect(on);
    if (blur != nullptr) {
        blur->setBlurRadius(kBlurRadius);
        on->setGraphicsEffect(blur);
    }
    return blur;
}

} // namespace

QRect MainWindow::codeListGeometry(int rows, double scale)
{
    // Five rows at scale 1.5 give height 256, so the result is x 66, y 470 (469.5 rounded up),
    // width 408 and height 384.
    const int height = rows < 3 ? 117 : rows <= 4 ? 186 : rows <= 6 ? 256 : 335;
    if (scale == 0.0) {
        return QRect(44, 313, 272, height);
    }
    // Position rounded half up, size truncated.
    const int x = static_cast<int>(std::floor(44 * scale + 0.5));
    const int y = static_cast<int>(std::floor(313 * scale + 0.5));
    return QRect(x, y, static_cast<int>(272 * scale), static_cast<int>(height * scale));
}

void MainWindow::setBlurEffectWindow(bool on)
{
    qInfo() << "setBlurEffectWindow" << (on ? "true" : "false");
    if (m_keysBlur == nullptr) {
        m_keysBlur = MakeBlur(frameKeys);
    }
    if (m_tipBlur == nullptr) {
        m_tipBlur = MakeBlur(labelTipEnterEnglish);
    }
    frameKeys->setEnabled(!on);
    for (QGraphicsBlurEffect *blur : {m_keysBlur, m_tipBlur}) {
        // An effect that could not be allocated stays null and is tried again on the next call.
        if (blur != nullptr) {
            blur->setEnabled(on);
        }
    }
}

void MainWindow::on_pushButtonExpand_clicked()
{
    qInfo() << "on_pushButtonExpand_clicked";
    Config *config = Config::getInstance();
    const QStringList codes = config != nullptr ? config->getTempData().projectCodes : QStringList();
    for (const QString &code : codes) {
        qInfo().noquote() << "nearProjectCode --> " + code.left(code.size() / 2) + "****";
    }
    if (m_ultrasoundCodeDialog == nullptr) {
        return;
    }
    m_ultrasoundCodeDialog->setRate(m_appliedRate);
    m_ultrasoundCodeDialog->setProjectCodes(codes);
    int rows = codes.size();
    // The window's own code takes an extra row only when the list lacks it: four codes plus a
    // different one make five rows, height 256 instead of 186.
    if (!m_ultrasoundCode.isEmpty() && !codes.contains(m_ultrasoundCode)) {
        qInfo() << " differ ultrasoundCode ";
        ++rows;
    }
    qInfo() << " CONFIGINSTANCE->getTempData().nearProjectCodes.count()  " << codes.size() << " structProjectCodesCount "
            << rows;
    const QRect rect = codeListGeometry(rows, m_appliedRate);
    qInfo() << "rect x " << rect.x() << "rect y " << rect.y();
    m_ultrasoundCodeDialog->setGeometry(rect);
    m_ultrasoundCodeDialog->slotShowProjectCodes();
    setBlurEffectWindow(true);
    m_ultrasoundCodeDialog->show();
}
