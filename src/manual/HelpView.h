#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;

namespace halvora::manual {

class ChapterView;
class HelpViewModel;

// The manual window's content: the sidebar with the search field and the
// chapter list, and the shown chapter in a scroll area that starts at the
// top of every chapter. It starts on "c1" with an empty search text and
// follows the language setting by itself, keeping chapter and search text.
class HelpView : public QWidget {
    Q_OBJECT
public:
    explicit HelpView(const QColor& brand, QWidget* parent = nullptr);
    ~HelpView() override;

    HelpViewModel* model() const { return m_model.get(); }
    QColor brand() const { return m_brand; }

    // The parts a test or a figure needs to reach.
    QLineEdit* searchField() const { return m_search; }
    QListWidget* chapterList() const { return m_list; }
    QLabel* nothingFound() const { return m_nothing; }
    QScrollArea* chapterScroll() const { return m_scroll; }
    ChapterView* chapterView() const { return m_chapter; }

    static constexpr int kSidebarWidth = 260;

private:
    QWidget* sidebar();
    void refresh();
    void refreshList();
    void refreshChapter();

    QColor m_brand;
    std::unique_ptr<HelpViewModel> m_model;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_nothing = nullptr;
    QScrollArea* m_scroll = nullptr;
    ChapterView* m_chapter = nullptr;
    // What the list and the pane were last built from, so a refresh rebuilds
    // only what changed and the scroll position survives a search.
    QString m_builtListKey;
    QString m_builtChapterKey;
};

}  // namespace halvora::manual
