#include "ContentFit.h"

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
