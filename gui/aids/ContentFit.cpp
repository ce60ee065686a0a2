#include "ContentFit.h"

#include <QDebug>
#include <QLayout>
#include <QWidget>

#include <algorithm>

int ContentHeightForWidth(const QWidget &content)
{
    int height = content.hasHeightForWidth() ? content.heightForWidth(content.width()) : -1;
    if (height < 0) {
        height = content.sizeHint().height();
    }
    return std::max(height, content.minimumHeight());
}

void ShowFittedToContent(QWidget &window, QWidget *content, QLayout *outer, bool translucent)
{
    if (!translucent && content != nullptr && outer != nullptr) {
        outer->activate();
        qInfo() << "showDialog" << window.size() << content->size();
        const QMargins m = outer->contentsMargins();
        window.setFixedSize(window.width(), content->height() + m.top() + m.bottom());
        qInfo() << "setFixedSize" << window.size() << content->size();
    }
    window.show();
    window.adjustSize();
}
