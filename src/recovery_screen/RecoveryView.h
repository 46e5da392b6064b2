#pragma once

#include <QColor>
#include <QWidget>

namespace halvora::recovery_screen {

class RecoveryViewModel;

// The root view of the recovery screen. It makes its view model once and
// keeps it for its whole life; it follows the language setting by itself.
class RecoveryView : public QWidget {
    Q_OBJECT
public:
    RecoveryView(const QColor& brand, QWidget* parent = nullptr);

    RecoveryViewModel* vm() const { return m_vm; }
    QColor brand() const { return m_brand; }

private:
    RecoveryViewModel* m_vm;
    QColor m_brand;
};

}  // namespace halvora::recovery_screen
