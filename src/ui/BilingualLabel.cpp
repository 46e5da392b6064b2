/*
 * Shows one of two fixed texts by the current language and swaps it in place whenever LangStore
 * signals codeChanged.
 */
#include "ui/BilingualLabel.h"

#include "ui/LangStore.h"

namespace halvora::ui {

BilingualLabel::BilingualLabel(const QString& english, const QString& german, QWidget* parent)
    : QLabel(parent),
      m_english(english),
      m_german(german)
{
    connect(&LangStore::shared(), &LangStore::codeChanged, this, &BilingualLabel::relabel);
    relabel();
}

BilingualLabel* BilingualLabel::heading(const QString& english, const QString& german, QWidget* parent)
{
    // relabel() replaces only the text, so this font (10 pt becomes 15 pt, bold) survives a
    // language change.
    auto* label = new BilingualLabel(english, german, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setBold(true);
    label->setFont(font);
    return label;
}

void BilingualLabel::relabel()
{
    setText(isGerman() ? m_german : m_english);
}

}  // namespace halvora::ui
