/*
 * Filters the candidate codes by the typed prefix and keeps the rows, the popup's height and the
 * completion in the code boxes in step. Both setters end in updateAssociation, which rebuilds
 * m_matches, refills the list and then shows or hides the popup. Rows are rebuilt on each refill,
 * so the highlight is remembered outside them, as a code, a row index and a found flag. Codes
 * reach the main window through the hooks, while keys the popup does not use are sent on to it as
 * events.
 */
#include "InputAssociationDialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <new>

#include "AssociationDropDownMenu.h"
#include "Config.h"
#include "ContentFit.h"

namespace {

// Both row sizes are at scale 1 and are multiplied by m_appliedRate where they are used.
constexpr int kRowHeight = 38;
constexpr int kRowWidth = 292;

// Drops the fraction instead of rounding, so 47.5 becomes 47.
int Trunc(double v) { return static_cast<int>(v); }

const QString kHighlightedRow = QStringLiteral("border-radius:0px;background-color: #def2fa;");
const QString kPlainRow = QStringLiteral("border-radius:0px;background-color:#FFFFFF;");

}  // namespace

InputAssociationDialog::InputAssociationDialog(QWidget *parent) : QVDialog(parent), m_owner(parent)
{
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The shadow falls outside associationMenu, so it is added only where the window's background
    // can be transparent. The widget owns the effect once it is set, and without memory for it the
    // popup simply has no shadow.
    if (TranslucentWindows()) {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *shadow = new (std::nothrow) QGraphicsDropShadowEffect(associationMenu);
        if (shadow != nullptr) {
            shadow->setOffset(0, 0);
            shadow->setColor(Qt::gray);
            shadow->setBlurRadius(10);
            associationMenu->setGraphicsEffect(shadow);
        }
    }
    // Has to follow setupUi, which creates the children.
    saveChildrenInfo();
    m_contentWidget = associationMenu;
    m_outerLayout = gridLayoutMain;
}

InputAssociationDialog::~InputAssociationDialog() = default;

void InputAssociationDialog::setHooks(AssociationHooks hooks) { m_hooks = std::move(hooks); }

void InputAssociationDialog::setAssociationList(QStringList codes)
{
    // Codes that occur once keep their order, which later decides the row order. For A, B, A only
    // B remains.
    m_candidates.clear();
    for (const QString &code : codes) {
        if (codes.count(code) > 1) {
            continue;
        }
        m_candidates.push_back(code);
    }
    updateAssociation();
}

void InputAssociationDialog::setInputText(QString text)
{
    // An empty text matches no candidate, so clearing the input hides the popup.
    m_inputText = text;
    updateAssociation();
}

void InputAssociationDialog::showCodeCompletion(const QString &code)
{
    if (!m_hooks.showCodeCompletion) {
        qWarning() << "showCodeCompletion: the main window installed no hook";
        return;
    }
    m_hooks.showCodeCompletion(code);
}

void InputAssociationDialog::updateAssociation()
{
    m_hasMatches.exchange(false);
    m_matches.clear();
    for (const QString &candidate : m_candidates) {
        if (!m_inputText.isEmpty() && candidate.startsWith(m_inputText, Qt::CaseSensitive)) {
            m_matches.push_back(candidate);
            m_hasMatches.exchange(true);
            // Called for each match, so the last one stays visible in the code boxes. With "12"
            // typed and the candidates 12345678 and 12990000, the completion ends as 12990000,
            // which the reversal in fillAssociationList then makes the first row.
            showCodeCompletion(candidate);
        }
    }
    if (!m_matches.empty()) {
        fillAssociationList(m_matches);
        // The popup must be visible before resizeWindow below, which returns early for a hidden
        // list and would leave the rows and the height unadjusted.
        show();
        if (m_hooks.moveAssociationDialog) {
            m_hooks.moveAssociationDialog();
        } else {
            qWarning() << "moveAssociationDialog: the main window installed no hook";
        }
        resizeWindow();
        show();
        return;
    }
    // Without a match the old completion is removed and the list emptied before hiding, and the
    // index goes back to the first row.
    showCodeCompletion(QString());
    fillAssociationList(m_matches);
    m_highlightIndex = 0;
    m_highlightFound = false;
    hide();
}

void InputAssociationDialog::fillAssociationList(std::vector<QString> &matches)
{
    listWidgetInputAssociation->clear();
    // Reverses the caller's vector itself, not a copy. m_matches is therefore in row order
    // afterwards, and moveSelection relies on that when it indexes m_matches by row.
    std::reverse(matches.begin(), matches.end());
    const double rate = m_appliedRate;
    QListWidgetItem *remembered = nullptr;
    for (const QString &match : matches) {
        auto *row = new (std::nothrow) AssociationDropDownMenu(match, m_highlightedCode, listWidgetInputAssociation);
        if (row == nullptr) {
            qWarning() << "no memory for a suggestion row";
            continue;
        }
        row->SetChangeAt(m_inputText.size());
        row->setOwner(this);
        auto *item = new (std::nothrow) QListWidgetItem();
        if (item == nullptr) {
            // The row already has the list as parent and would stay in it as a stray child without
            // this delete.
            delete row;
            qWarning() << "no memory for a suggestion item";
            continue;
        }
        item->setSizeHint(QSize(Trunc(kRowWidth * rate), Trunc(kRowHeight * rate)));
        // The item has to be in the list before setItemWidget can attach a row to it. From here
        // the list owns both.
        listWidgetInputAssociation->addItem(item);
        listWidgetInputAssociation->setItemWidget(item, row);
        // Installed after the list's own filter, so it sees the row's events first.
        row->installEventFilter(this);
        if (match == m_highlightedCode) {
            remembered = item;
        }
    }
    listWidgetInputAssociation->setCurrentItem(remembered);
    // m_highlightFound still holds the result of the last updateItemStyles, or false after an
    // update without matches. When it is false, the first row becomes current even if a remembered
    // item was set just above.
    if (!matches.empty() && !m_highlightFound) {
        listWidgetInputAssociation->setCurrentRow(0);
    }
    adjustListHeight(kRowHeight, static_cast<int>(matches.size()));
}

// Shows at most three rows and leaves the rest to scrolling. At scale 1, two rows give 76 + 8 = 84
// pixels. Five rows give 3 * 38 + 8 = 122, with a scroll bar handle of at least 114 * 3 / 5 = 68
// pixels, the visible share of the list.
void InputAssociationDialog::adjustListHeight(int rowHeight, int rowCount)
{
    const double rate = m_appliedRate;
    const double h = rowHeight * rate;
    int visible = 0;
    int handle = 0;
    if (rowCount < 4) {
        visible = Trunc(rowCount * h);
    } else {
        visible = Trunc(3 * h);
        handle = visible * 3 / rowCount;
    }
    applyListHeight(Trunc(8 * rate + visible), handle);
}

void InputAssociationDialog::applyListHeight(int listHeight, int handle)
{
    const double rate = m_appliedRate;
    QListWidget *list = listWidgetInputAssociation;
    // Equal minimum and maximum fix the height, so the layout cannot stretch or shrink the list.
    list->setMinimumHeight(listHeight);
    list->setMaximumHeight(listHeight);
    list->verticalScrollBar()->setStyleSheet(
        QString("QScrollBar:vertical{width:%1px;border:0px solid grey;}QScrollBar::handle:vertical{"
                "border-radius:%2px;background-color:#DDDDDD;min-height:%3px;}QScrollBar::sub-line:vertical{"
                "height:1px;subcontrol-position:buttom;}")
            .arg(Trunc(4 * rate))
            .arg(Trunc(2 * rate))
            .arg(handle));
    const QRect g = list->geometry();
    list->setGeometry(g.x(), g.y(), g.width(), listHeight);
    // Unpolishing and polishing again makes the style reapply itself to the list after the change.
    list->style()->unpolish(list);
    list->style()->polish(list);
    list->repaint();
}

void InputAssociationDialog::moveSelection(int key)
{
    const int rows = listWidgetInputAssociation->model()->rowCount();
    if (rows <= 0) {
        return;
    }
    // The index wraps at both ends. With three rows, Down from 2 gives 3 and so 0, and Up from 0
    // gives -1 and so 2.
    int index = key == Qt::Key_Down ? m_highlightIndex + 1 : m_highlightIndex - 1;
    if (index >= rows) {
        index = 0;
    } else if (index < 0) {
        index = rows - 1;
    }
    m_highlightIndex = index;
    if (static_cast<size_t>(index) < m_matches.size()) {
        m_highlightedCode = m_matches[static_cast<size_t>(index)];
    }
    for (int i = 0; i < listWidgetInputAssociation->count(); ++i) {
        QListWidgetItem *item = listWidgetInputAssociation->item(i);
        auto *row = qobject_cast<AssociationDropDownMenu *>(listWidgetInputAssociation->itemWidget(item));
        if (row == nullptr) {
            continue;
        }
        // The row's code is put together again from its m_cellCount labels and compared as text,
        // so the highlight follows the code and not the position.
        QString text;
        for (int c = 0; c < m_cellCount; ++c) {
            text += row->labelText(c);
        }
        if (text == m_highlightedCode) {
            listWidgetInputAssociation->setCurrentItem(item);
            row->setStyleSheet(QStringLiteral("border-radius:0px;background-color: #def2fa"));
            showCodeCompletion(m_highlightedCode);
        } else {
            row->setStyleSheet(QStringLiteral("background-color:#FFFFFF;"));
        }
    }
}

void InputAssociationDialog::updateItemStyles()
{
    // Searches afresh for the remembered code, because a refill may have moved its row or dropped
    // it. A hit updates m_highlightIndex, so the next arrow key starts from the row's new place.
    m_highlightFound = false;
    for (int i = 0; i < listWidgetInputAssociation->count(); ++i) {
        auto *row = qobject_cast<AssociationDropDownMenu *>(
            listWidgetInputAssociation->itemWidget(listWidgetInputAssociation->item(i)));
        if (row == nullptr) {
            continue;
        }
        QString text;
        for (int c = 0; c < m_cellCount; ++c) {
            text += row->labelText(c);
        }
        if (text == m_highlightedCode) {
            m_highlightIndex = i;
            m_highlightFound = true;
            row->setStyleSheet(kHighlightedRow);
            showCodeCompletion(m_highlightedCode);
        } else if (m_highlightedCode.isEmpty() && !m_matches.empty() && i == 0) {
            // With no code remembered, the first row is drawn as highlighted, but
            // m_highlightedCode stays empty and no completion is sent.
            row->setStyleSheet(kHighlightedRow);
        } else {
            row->setStyleSheet(kPlainRow);
        }
    }
    // A code that is gone is forgotten, so the next Down starts from row 0 and goes to row 1.
    if (!m_highlightFound) {
        m_highlightIndex = 0;
        m_highlightedCode.clear();
    }
}

void InputAssociationDialog::selectAssociationCode(const QString &code)
{
    m_hasMatches.exchange(true);
    if (m_hooks.setTypedCount) {
        // The whole code counts as typed, all m_cellCount characters, before the boxes are filled.
        m_hooks.setTypedCount(m_cellCount);
    } else {
        qWarning() << "setTypedCount: the main window installed no hook";
    }
    if (m_hooks.fillProjectionCode) {
        m_hooks.fillProjectionCode(code);
    } else {
        qWarning() << "fillProjectionCode: the main window installed no hook";
    }
}

void InputAssociationDialog::resizeWindow()
{
    QVDialog::resizeWindow();
    QListWidget *list = listWidgetInputAssociation;
    if (!list->isVisible()) {
        return;
    }
    const double rate = m_appliedRate;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        // The width now comes from the list itself instead of kRowWidth, so the rows follow the
        // size the list has after the base class's resize.
        item->setSizeHint(QSize(list->width(), Trunc(kRowHeight * rate)));
        if (auto *row = qobject_cast<AssociationDropDownMenu *>(list->itemWidget(item))) {
            row->SetChangeAt(m_inputText.size());
        }
    }
    adjustListHeight(kRowHeight, list->count());
}

bool InputAssociationDialog::eventFilter(QObject *obj, QEvent *e)
{
    // A row is a dialog, which hands itself the focus whenever the list shows it; the list
    // would then make that row current, so the current row would follow painting instead of
    // the highlight. Rows never take the focus.
    if (e->type() == QEvent::FocusIn && qobject_cast<AssociationDropDownMenu *>(obj) != nullptr) {
        return true;
    }
    return QVDialog::eventFilter(obj, e);
}

void InputAssociationDialog::mouseMoveEvent(QMouseEvent *) {}

void InputAssociationDialog::keyPressEvent(QKeyEvent *e)
{
    const bool arrow = e->key() == Qt::Key_Up || e->key() == Qt::Key_Down;
    if (arrow && m_hasMatches.load()) {
        moveSelection(e->key());
        return;
    }
    // Without another window to send to, the key is only marked as ignored. Sending it to this
    // dialog would enter this handler again without end.
    if (m_owner == nullptr || m_owner == this) {
        e->ignore();
        return;
    }
    // Delivered synchronously, and the event still belongs to the caller, so the owner's handler
    // decides whether it ends up accepted.
    QCoreApplication::sendEvent(m_owner, e);
}
