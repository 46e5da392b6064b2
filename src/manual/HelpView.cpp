/*
 * Shows the manual as a sidebar, with search field and chapter list, beside a scrolled chapter.
 * Typing and selecting go to the model; its changed signal runs refresh, which writes the model's
 * state back into the widgets. Keys made from the language and chapter ids let refresh skip
 * rebuilding what is already on screen.
 */
#include "manual/HelpView.h"

#include "manual/ChapterView.h"
#include "manual/HelpViewModel.h"
#include "manual/ManualWidgets.h"
#include "ui/LangStore.h"
#include "ui/Logo.h"
#include "ui/SymbolIcon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace halvora::manual {

namespace {

QString language()
{
    return ui::isGerman() ? QStringLiteral("de") : QStringLiteral("en");
}

}  // namespace

HelpView::HelpView(const QColor& brand, QWidget* parent)
    : QWidget(parent),
      m_brand(brand),
      m_model(std::make_unique<HelpViewModel>())
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // sidebar() creates m_search, m_list and m_nothing, so it has to run before the connections
    // and the first refresh below.
    row->addWidget(sidebar());
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    row->addWidget(divider);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    row->addWidget(m_scroll, 1);

    // textEdited reports the user's edits but not setText, so refresh can write the query back
    // without a loop.
    connect(m_search, &QLineEdit::textEdited, m_model.get(), &HelpViewModel::setQuery);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const auto chosen = m_list->selectedItems();
        // An empty selection is ignored, so the shown chapter stays.
        if (!chosen.isEmpty())
            m_model->select(chosen.front()->data(Qt::UserRole).toString());
    });
    connect(m_model.get(), &HelpViewModel::changed, this, &HelpView::refresh);
    refresh();
}

// Defined here, where HelpViewModel is a complete type, as unique_ptr needs in order to delete it.
HelpView::~HelpView() = default;

QWidget* HelpView::sidebar()
{
    auto* box = new QWidget(this);
    box->setFixedWidth(kSidebarWidth);
    box->setBackgroundRole(QPalette::Base);
    box->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 4, 0);
    header->setSpacing(8);
    auto* logo = new QLabel(box);
    logo->setPixmap(ui::logoPixmap(30, devicePixelRatioF()));
    logo->setFixedSize(30, 30);
    header->addWidget(logo);
    header->addWidget(plainLabel(QStringLiteral("Halvora"), TextStyle::Headline, box), 1);
    column->addLayout(header);

    m_search = new QLineEdit(box);
    m_search->setClearButtonEnabled(true);
    column->addWidget(m_search);

    m_list = new QListWidget(box);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(18, 18));
    // A long title ends in "…" (its row's tooltip holds it whole) rather
    // than pushing a sideways scroll bar into the narrow sidebar.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);
    column->addWidget(m_list, 1);

    m_nothing = plainLabel(QString(), TextStyle::Caption, box);
    QPalette p = m_nothing->palette();
    p.setColor(QPalette::WindowText, secondaryColor());
    m_nothing->setPalette(p);
    column->addWidget(m_nothing);
    return box;
}

void HelpView::refresh()
{
    const bool de = ui::isGerman();
    setWindowTitle(de ? QStringLiteral("Halvora – Handbuch") : QStringLiteral("Halvora – Manual"));
    m_search->setPlaceholderText(de ? QStringLiteral("Im Handbuch suchen") : QStringLiteral("Search the manual"));
    // setText moves the cursor to the end, so it is skipped while the field already holds the
    // query; otherwise typing in the middle of a word would throw the cursor out of place.
    if (m_search->text() != m_model->query())
        m_search->setText(m_model->query());
    m_nothing->setText(de ? QStringLiteral("Nichts gefunden.") : QStringLiteral("Nothing found."));
    refreshList();
    refreshChapter();
}

void HelpView::refreshList()
{
    const auto& chapters = m_model->chapters();
    const auto matches = m_model->matches();
    // The key is the language and the matching ids, such as "de c1 c4". The rows depend on nothing
    // else, so an equal key keeps them.
    QString key = language();
    for (std::size_t i : matches)
        key += QLatin1Char(' ') + chapters[i].id;
    // Without this, clear() and setCurrentRow() could emit itemSelectionChanged, and the handler
    // would call select on the model in the middle of a refresh.
    const QSignalBlocker quiet(m_list);
    if (key != m_builtListKey) {
        m_list->clear();
        for (std::size_t i : matches) {
            auto* item = new QListWidgetItem(ui::symbolIcon(chapters[i].icon.toStdString()), chapters[i].title, m_list);
            item->setData(Qt::UserRole, chapters[i].id);
            item->setToolTip(chapters[i].title);
        }
        m_builtListKey = key;
    }
    const QString shown = m_model->shown().id;
    // The shown chapter may be missing from the matches. Selection and current row are reset first
    // so that in that case no row stays marked.
    m_list->clearSelection();
    m_list->setCurrentItem(nullptr);
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->data(Qt::UserRole).toString() == shown)
            m_list->setCurrentRow(row);
    }
    m_nothing->setVisible(matches.empty());
}

void HelpView::refreshChapter()
{
    const HelpChapter& chapter = m_model->shown();
    const QString key = language() + QLatin1Char(' ') + chapter.id;
    // While the search changes but the chapter does not, the pane and its scroll position stay as
    // they are.
    if (key == m_builtChapterKey)
        return;
    m_builtChapterKey = key;
    auto* pane = new QWidget;
    auto* row = new QHBoxLayout(pane);
    // The right margin is half the others: at the window's narrowest (1020)
    // a 700-wide table then still fits beside the sidebar and the scroll bar.
    row->setContentsMargins(28, 28, 14, 28);
    // Belongs to the pane, so setWidget deletes the old view along with its pane; m_chapter
    // already points to the new one by then.
    m_chapter = new ChapterView(chapter, m_model->shownFigureNumbers(), m_brand, pane);
    m_chapter->setMaximumWidth(720);
    row->addWidget(m_chapter, 1);
    row->addStretch(0);
    m_scroll->setWidget(pane);  // deletes the previous chapter's pane
    m_scroll->verticalScrollBar()->setValue(0);
}

}  // namespace halvora::manual
