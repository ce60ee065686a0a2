/* The popup under the main window's code boxes that offers the nearby codes starting with what
 * was typed. Rows are AssociationDropDownMenu widgets, the last candidate first; the highlighted
 * one is also shown as completion in the code boxes. Up and Down move the highlight, a mouse
 * press fills the whole code in, and every other key goes to the main window. */
#ifndef CORVALINK_AIDS_INPUT_ASSOCIATION_DIALOG_H
#define CORVALINK_AIDS_INPUT_ASSOCIATION_DIALOG_H

#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

#include "MainWindowHooks.h"
#include "QVDialog.h"
#include "ui_InputAssociationDialog.h"

class QKeyEvent;

class InputAssociationDialog : public QVDialog, public Ui::InputAssociationDialog {
    Q_OBJECT
public:
    explicit InputAssociationDialog(QWidget *parent);
    ~InputAssociationDialog() override;

    /* The main window's members this popup calls. */
    void setHooks(AssociationHooks hooks);

    /* New candidates; a code given more than once is left out entirely. */
    void setAssociationList(QStringList codes);
    void setInputText(QString text);
    /* Moves the highlight one row down (Qt::Key_Down) or up (any other key), wrapping. */
    void moveSelection(int key);
    /* Restyles the rows after a new candidate list, keeping the highlight when it is still shown. */
    void updateItemStyles();
    /* A row chosen with the mouse: the whole code goes to the code boxes. */
    void selectAssociationCode(const QString &code);

    /* At least one candidate starts with the typed text (read by the main window's key handler). */
    bool hasMatches() const { return m_hasMatches.load(); }

public slots:
    void resizeWindow() override;

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void updateAssociation();
    void fillAssociationList(std::vector<QString> &matches);
    void adjustListHeight(int rowHeight, int rowCount);
    void applyListHeight(int listHeight, int handle);
    void showCodeCompletion(const QString &code);

    std::atomic<bool> m_hasMatches{false};
    QString m_inputText;
    QString m_highlightedCode;
    int m_highlightIndex = 0;
    QWidget *m_owner;
    std::vector<QString> m_candidates;
    std::vector<QString> m_matches;
    int m_cellCount = 8;
    bool m_highlightFound = false;
    AssociationHooks m_hooks;

    friend class InputAssociationDialogProbe;
};

#endif
