#pragma once

#include "manual/HelpChapter.h"
#include "manual/HelpSearch.h"

#include <QObject>
#include <QString>

#include <vector>

namespace halvora::manual {

// The manual window's state: the chosen chapter and the search text. The
// catalogue, the matches and the figure numbers follow from them and the
// language in force; they are derived on every read, never stored.
class HelpViewModel : public QObject {
    Q_OBJECT
public:
    explicit HelpViewModel(QObject* parent = nullptr);

    const QString& selected() const { return m_selected; }
    const QString& query() const { return m_query; }

    // Chosen in the list. An empty id (a click into empty space) keeps the
    // chapter shown.
    void select(const QString& id);
    void setQuery(const QString& query);

    const std::vector<HelpChapter>& chapters() const;
    std::vector<std::size_t> matches() const;
    const HelpChapter& shown() const;
    // The shown chapter's figures: block index → manual-wide number.
    std::map<int, int> shownFigureNumbers() const;

signals:
    // Any of the above may have changed (also after a language switch).
    void changed();

private:
    QString m_selected = QStringLiteral("c1");
    QString m_query;
};

}  // namespace halvora::manual
