#include "imaging_screen/RescueServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace halvora::imaging_screen {
namespace {

// Presses a key in the alert as soon as it is up.
void pressWhenShown(Qt::Key key)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, key] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            QTest::keyClick(box, key);
            // A key the alert ignores must fail the row, not hang the test.
            QPointer<QMessageBox> open(box);
            QTimer::singleShot(300, [open] {
                if (open && open->isVisible())
                    open->done(-1);
            });
        }
    });
    poll->start(20);
}

// Return takes the first button; Escape takes the Cancel button wherever it
// stands, and never the button that goes on (start anyway, start over).
TEST(AlertKeys, ReturnTakesTheFirstButtonAndEscapeTheCancelButton)
{
    struct Row {
        const char* name;
        QStringList buttons;
        Qt::Key key;
        int expected;
    };
    const Row rows[] = {
        {"Return, start anyway first", {"Start anyway", "Cancel"}, Qt::Key_Return, 0},
        {"Escape, start anyway first", {"Start anyway", "Cancel"}, Qt::Key_Escape, 1},
        {"Return, cancel first", {"Cancel", "Start anyway"}, Qt::Key_Return, 0},
        {"Escape, cancel first", {"Cancel", "Start anyway"}, Qt::Key_Escape, 0},
        {"Escape, German start over", {"Abbrechen", "Ja, neu beginnen"}, Qt::Key_Escape, 0},
        {"Escape, cancel last of three", {"Resume", "Start over …", "Cancel"}, Qt::Key_Escape, 2},
        {"Return, three buttons", {"Resume", "Start over …", "Cancel"}, Qt::Key_Return, 0},
    };
    const RescueServices services = systemServices();
    for (const Row& row : rows) {
        pressWhenShown(row.key);
        EXPECT_EQ(services.runAlert(QStringLiteral("Message"), QStringLiteral("Details"), row.buttons), row.expected)
            << row.name;
    }
}

}  // namespace
}  // namespace halvora::imaging_screen
