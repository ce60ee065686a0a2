/*
 * Fits a window's height to its content plus the outer layout's vertical margins. ShowFitted takes
 * the content's current height and checks translucency itself, while FixHeightToContent measures
 * the needed height and leaves that check to its caller.
 */
#include "ContentFit.h"

#include <QDebug>
#include <QDialog>
#include <QLayout>
#include <QWidget>

#include <algorithm>

#include "Config.h"

bool TranslucentWindows()
{
    const Config *config = Config::getInstance();
    // A missing configuration counts as not translucent, which selects the fixed-height path.
    return config != nullptr && config->isSupportTranslucent();
}

void ShowFitted(QDialog &dialog, QWidget *content, QLayout *outer)
{
    if (!TranslucentWindows() && content != nullptr && outer != nullptr) {
        outer->activate();
        qInfo() << "showDialog" << dialog.size() << content->size();
        const QMargins m = outer->contentsMargins();
        dialog.setFixedSize(dialog.width(), content->height() + m.top() + m.bottom());
        qInfo() << "setFixedSize" << dialog.size() << content->size();
    }
    dialog.show();
    dialog.adjustSize();
}

int ContentHeightForWidth(const QWidget &content)
{
    // -1 marks content whose height does not depend on its width; the size hint then decides.
    int height = content.hasHeightForWidth() ? content.heightForWidth(content.width()) : -1;
    if (height < 0) {
        height = content.sizeHint().height();
    }
    return std::max(height, content.minimumHeight());
}

void FixHeightToContent(QWidget &window, const QWidget &content, QLayout &outer)
{
    // Measured at the width the layout gives the content, also before the window's first show.
    outer.activate();
    qInfo() << "showDialog" << window.size() << content.size();
    const QMargins m = outer.contentsMargins();
    // Content needing 120 px with margins of 10 and 10 gives a window 140 px high.
    window.setFixedSize(window.width(), ContentHeightForWidth(content) + m.top() + m.bottom());
    qInfo() << "setFixedSize" << window.size() << content.size();
}
