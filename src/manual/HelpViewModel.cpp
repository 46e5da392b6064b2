/*
 * Keeps the chosen chapter id and the search text, and reports every change through the one signal
 * changed(). Both setters return early when nothing would differ, so listeners do not rebuild for
 * nothing. A language switch is passed on as the same signal, and readers then derive everything
 * afresh.
 */
#include "manual/HelpViewModel.h"

#include "manual/HelpCatalogue.h"
#include "ui/LangStore.h"

namespace halvora::manual {

HelpViewModel::HelpViewModel(QObject* parent) : QObject(parent)
{
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, &HelpViewModel::changed);
}

void HelpViewModel::select(const QString& id)
{
    if (id.isEmpty() || id == m_selected)
        return;
    m_selected = id;
    emit changed();
}

void HelpViewModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit changed();
}

const std::vector<HelpChapter>& HelpViewModel::chapters() const
{
    return helpChapters();
}

std::vector<std::size_t> HelpViewModel::matches() const
{
    return matchingChapters(chapters(), m_query);
}

const HelpChapter& HelpViewModel::shown() const
{
    // Static because a reference is returned: an empty catalogue then yields a chapter that
    // outlives the call.
    static const HelpChapter kNone;
    const auto& all = chapters();
    return all.empty() ? kNone : all[shownChapter(all, m_selected)];
}

std::map<int, int> HelpViewModel::shownFigureNumbers() const
{
    const FigureNumbers numbers = figureNumbers(chapters());
    const auto it = numbers.find(shown().id);
    return it == numbers.end() ? std::map<int, int>{} : it->second;
}

}  // namespace halvora::manual
