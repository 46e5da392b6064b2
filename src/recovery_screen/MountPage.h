#pragma once

#include "recovery_screen/RecoveryParts.h"

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace halvora::ui {
class BusySpinner;
}

namespace halvora::recovery_screen {

class RecoveryViewModel;

// Page 3: mounting the image read-only, one card per mounted image with its
// mount points and an "Unmount" button.
class MountPage : public QWidget {
    Q_OBJECT
public:
    MountPage(RecoveryViewModel* vm, const QColor& brand, RecoveryDesktop desktop, QWidget* parent = nullptr);

    void refresh();
    void relabel();

    // For tests.
    QPushButton* mountButton() const { return m_mount; }
    QLabel* note() const { return m_note; }
    // The cards, in the order of the model's mounted images.
    const std::vector<QWidget*>& cards() const { return m_cards; }

private:
    void rebuildCards();
    QWidget* buildCard(std::size_t index);

    RecoveryViewModel* m_vm;
    RecoveryDesktop m_desktop;
    QLabel* m_description;
    QPushButton* m_mount;
    ui::BusySpinner* m_spinner;
    QLabel* m_note;
    QVBoxLayout* m_cardStack;
    std::vector<QWidget*> m_cards;
    // The ids the cards were built for: cards are rebuilt only when they change.
    std::vector<std::string> m_cardIds;
};

}  // namespace halvora::recovery_screen
