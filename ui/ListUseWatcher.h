#pragma once

#include <QObject>

class QComboBox;

// Tells just before the user works a drop-down list: a mouse press on it
// (which opens its list), a key press (F4, Alt+Down and Space open the list,
// the arrows step through it) or the wheel. A list whose entries can go stale
// is brought up to date there, before it is opened or stepped through.
class ListUseWatcher : public QObject {
    Q_OBJECT
public:
    // Watches list and is owned by it.
    explicit ListUseWatcher(QComboBox* list);

signals:
    void aboutToBeUsed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
