#pragma once

class QFileDialog;
class QString;

namespace halvora::ui {

// Puts `message` under the controls of a file dialog: Qt's own dialog has no
// message line, and the native one takes none, so the dialog is Qt's own.
void addPanelMessage(QFileDialog& dialog, const QString& message);

}  // namespace halvora::ui
