/* One row of the code suggestion popup: a candidate code in eight character cells with a
 * separator in the middle, the typed characters in blue and the rest in grey. A mouse press on
 * the row chooses its code. */
#ifndef CORVALINK_AIDS_ASSOCIATION_DROP_DOWN_MENU_H
#define CORVALINK_AIDS_ASSOCIATION_DROP_DOWN_MENU_H

#include <QString>

#include "QVDialog.h"
#include "ui_AssociationDropDownMenu.h"

class QLabel;
class InputAssociationDialog;

class AssociationDropDownMenu : public QVDialog, public Ui::AssociationDropDownMenu {
    Q_OBJECT
public:
    AssociationDropDownMenu(const QString &code, const QString &highlightedCode, QWidget *parent);
    ~AssociationDropDownMenu() override;

    /* Colours the first n cells as typed and sizes the row for the current rate. */
    void SetChangeAt(int n);
    /* Text of cell i; empty outside 0 to 7. */
    QString labelText(int i) const;
    void setOwner(InputAssociationDialog *owner);

    void resizeWindow() override;

protected:
    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    int m_cellCount = 8;
    QLabel *m_cells[8] = {};
    int m_changeAt = 0;
    QString m_code;
    InputAssociationDialog *m_owner = nullptr;
};

#endif
