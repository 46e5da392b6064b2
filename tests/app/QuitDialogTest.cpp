/*
 * Opens the real modal question of AppDelegate::askWithMessageBox and checks its buttons, texts
 * and return value in English and German. The call blocks until the box closes, so the answer has
 * to be armed beforehand: a timer fires inside the box's own event loop and hands the box to the
 * test's lambda. The texts are noted there and compared after the call has returned.
 */
#include "support/qt/TestApp.h"

#include "app/AppDelegate.h"
#include "ui/LangStore.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace halvora::app {
namespace {

// Answers the warning box as soon as it is up, after noting its buttons.
void whenBoxShows(std::function<void(QMessageBox*)> answer)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Deleting the timer inside its own timeout slot would destroy the running lambda and
            // its captures, so the deletion is deferred.
            poll->deleteLater();
            answer(box);
        }
    });
    poll->start(20);
}

QStringList buttonTexts(QMessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* button : box->buttons())
        texts << button->text();
    // Sorted, because the order of buttons in a message box depends on the platform's style.
    texts.sort();
    return texts;
}

TEST(QuitDialog, ReturnKeepsRunningAndTheOtherButtonStops)
{
    test::testApp();
    ui::LangStore::shared().setCode(QStringLiteral("en"));
    QStringList texts;
    QString informative;
    whenBoxShows([&](QMessageBox* box) {
        texts = buttonTexts(box);
        informative = box->informativeText();
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Keep running"));
        // Return activates the default button, so a hasty key press has to give false and leave
        // the job running.
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_FALSE(
        AppDelegate::askWithMessageBox(QStringLiteral("A job is still running."), QStringLiteral("Running: X.")));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Keep running"), QStringLiteral("Stop and quit")}));
    EXPECT_EQ(informative, QStringLiteral("Running: X."));

    ui::LangStore::shared().setCode(QStringLiteral("de"));
    whenBoxShows([&](QMessageBox* box) {
        texts = buttonTexts(box);
        // The stop button is not the default, so it is found by its text; clicking it gives true.
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("Stoppen und beenden"))
                button->click();
        }
    });
    EXPECT_TRUE(
        AppDelegate::askWithMessageBox(QStringLiteral("Es läuft noch ein Vorgang."), QStringLiteral("Läuft: X.")));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Stoppen und beenden"), QStringLiteral("Weiterlaufen lassen")}));
}

}  // namespace
}  // namespace halvora::app
