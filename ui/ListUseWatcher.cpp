#include "ListUseWatcher.h"

#include <QComboBox>
#include <QEvent>

ListUseWatcher::ListUseWatcher(QComboBox* list) : QObject(list) {
    list->installEventFilter(this);
}

bool ListUseWatcher::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        emit aboutToBeUsed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
