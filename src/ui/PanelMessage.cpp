/*
 * Switches the dialog to Qt's own widgets, then appends a word-wrapped label to their grid as a
 * new last row.
 */
#include "ui/PanelMessage.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

namespace halvora::ui {

void addPanelMessage(QFileDialog& dialog, const QString& message)
{
    // Comes first because the grid looked up next belongs to the non-native dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* label = new QLabel(message, &dialog);
        label->setWordWrap(true);
        grid->addWidget(label, grid->rowCount(), 0, 1, -1);
    }
}

}  // namespace halvora::ui
