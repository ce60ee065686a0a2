/*
 * Spreads one code over eight labels and restyles them whenever the typed count or the scale
 * changes. The constructor fills the cells and keeps the whole code; SetChangeAt stores the count
 * so that resizeWindow can apply it again at a new rate. A mouse press passes the stored code to
 * the owner, which setOwner supplies after construction; until then a press does nothing.
 */
#include "AssociationDropDownMenu.h"

#include <QDebug>
#include <QLabel>

#include "InputAssociationDialog.h"

AssociationDropDownMenu::AssociationDropDownMenu(const QString &code, const QString &highlightedCode,
                                                 QWidget *parent)
    : QVDialog(parent)
{
    setupUi(this);
    m_cells[0] = labelAssociationListNum0;
    m_cells[1] = labelAssociationListNum1;
    m_cells[2] = labelAssociationListNum2;
    m_cells[3] = labelAssociationListNum3;
    m_cells[4] = labelAssociationListNum4;
    m_cells[5] = labelAssociationListNum5;
    m_cells[6] = labelAssociationListNum6;
    m_cells[7] = labelAssociationListNum7;
    setStyleSheet(QStringLiteral("border-radius:0px;background-color: #FFFFFF;"));
    saveChildrenInfo();
    labelLine->setStyleSheet(QStringLiteral(
        "border-bottom:2px solid rgba(0, 0, 0, 20);border-top:2px solid rgba(0, 0, 0 ,0);color:#b8bdc2;"));
    // A short code blanks the trailing cells: five characters fill cells 0 to 4 and empty 5 to 7.
    // Characters past the eighth are not displayed, though m_code keeps them.
    for (int i = 0; i < m_cellCount; ++i) {
        m_cells[i]->setText(i < code.size() ? QString(code.at(i)) : QString());
    }
    if (code == highlightedCode) {
        setStyleSheet(QStringLiteral("border-radius:0px;background-color: #def2fa;"));
    }
    m_code = code;
    resizeWindow();
}

AssociationDropDownMenu::~AssociationDropDownMenu() = default;

void AssociationDropDownMenu::SetChangeAt(int n)
{
    if (n != m_changeAt) {
        qInfo() << " SetChangeAt " << n;
    }
    m_changeAt = n;
    const double rate = getCurrentRate(parentWidget());
    const int fontPx = static_cast<int>(20 * rate);
    // With n = 3, cells 0 to 2 turn blue and 3 to 7 grey. Zero or less leaves the row grey, eight
    // or more turns it all blue.
    for (int i = 0; i < m_cellCount; ++i) {
        QString sheet = i < n ? QStringLiteral("color:#0D94FF;") : QStringLiteral("color:#b8bdc2;");
        sheet += QStringLiteral("border-top:2px solid rgba(0, 0, 0 ,0);border-bottom:2px solid rgba(0, 0, 0, 20);"
                                " border - radius:0px; ");
        if (rate > 0) {
            sheet += QStringLiteral("font-family:") + m_fontFamily + QString(";font-size:%1px;").arg(fontPx);
        }
        m_cells[i]->setStyleSheet(sheet);
    }
    // Equal minimum and maximum pin the row height. The cast drops the fraction: a rate of 1.25
    // gives 47, from 47.5.
    const int height = static_cast<int>(38 * rate);
    setMinimumHeight(height);
    setMaximumHeight(height);
}

QString AssociationDropDownMenu::labelText(int i) const
{
    if (i < 0 || i >= m_cellCount) {
        return QString();
    }
    return m_cells[i]->text();
}

void AssociationDropDownMenu::setOwner(InputAssociationDialog *owner) { m_owner = owner; }

void AssociationDropDownMenu::resizeWindow()
{
    QVDialog::resizeWindow();
    // Font size and row height depend on the rate, so the stored count is applied again after the
    // base class has resized.
    SetChangeAt(m_changeAt);
}

bool AssociationDropDownMenu::event(QEvent *e) { return QVDialog::event(e); }

void AssociationDropDownMenu::mousePressEvent(QMouseEvent *)
{
    if (m_owner != nullptr) {
        m_owner->selectAssociationCode(m_code);
    }
}

void AssociationDropDownMenu::mouseMoveEvent(QMouseEvent *) {}
