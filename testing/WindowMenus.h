#pragma once

// Reaching the windows' own context menus and file dialogs as a user does:
// the menu is popped up by the widget's own request and an entry triggered,
// a file dialog is answered with a path once it shows.

#include <QString>

class QAction;
class QWidget;

// Pops up the widget's context menu at a point inside it and triggers the
// entry with that objectName; false when no menu came or it had no such entry.
bool TriggerContextMenuEntry(QWidget* widget, const char* actionName);
// Whether the widget's context menu would show the entry with that
// objectName, and checked (for a check entry); the menu is closed again.
bool ContextMenuHas(QWidget* widget, const char* actionName, bool* checked = nullptr);
// From now on, the next file dialog that shows is answered with the path
// (accepted); gives up after timeoutMs.
void AnswerNextFileDialog(const QString& path, int timeoutMs = 10000);
