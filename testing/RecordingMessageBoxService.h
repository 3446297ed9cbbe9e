#pragma once

#include "MessageBoxService.h"

#include <QList>
#include <QString>

// Records every message and returns at once, so a test reads what the user
// would have been told instead of blocking on a modal box.
class RecordingMessageBoxService : public MessageBoxService {
public:
    struct Message {
        QString text;
        Icon icon = Icon::None;
        QString title;
    };

    void showMessage(const QString& text, Icon icon, const QString& title) override {
        messages.append(Message{text, icon, title});
    }

    QList<Message> messages;
};
