#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace halvora::manual {

// The manual window's content, made anew each time the window opens: it
// starts on chapter "c1" with an empty search text and follows the language
// setting by itself.
class HelpView : public QWidget {
    Q_OBJECT
public:
    explicit HelpView(const QColor& brand, QWidget* parent = nullptr);

    const QString& selected() const { return m_selected; }
    const QString& query() const { return m_query; }
    QColor brand() const { return m_brand; }

private:
    QColor m_brand;
    QString m_selected = QStringLiteral("c1");
    QString m_query;
};

}  // namespace halvora::manual
