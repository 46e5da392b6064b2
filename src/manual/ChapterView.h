#pragma once

#include "manual/HelpChapter.h"

#include <QColor>
#include <QWidget>

#include <map>

class QLabel;
class QVBoxLayout;

namespace halvora::manual {

// One chapter, block by block, in the language it was built in. It is made
// anew for every chapter and language, so it keeps nothing to update.
class ChapterView : public QWidget {
    Q_OBJECT
public:
    ChapterView(const HelpChapter& chapter, const std::map<int, int>& figureNumbers, const QColor& brand,
                QWidget* parent = nullptr);

    // "Figure 3: …" / "Abbildung 3: …", the number as a plain decimal.
    static QString figureCaption(int number, const QString& caption, bool german);

    // The resource path of a figure's image in one language.
    static QString figurePath(const QString& figureId, bool german);

    // The width a table is laid out for; each column gets its share of it.
    static constexpr int kTableWidth = 700;

private:
    QWidget* header(const HelpChapter& chapter);
    QWidget* blockView(const HelpBlock& block, int number);
    QWidget* heading(const QString& text);
    QWidget* bullets(const QStringList& items);
    QWidget* figure(const HelpBlock& block, int number);
    QWidget* code(const QStringList& lines);
    QWidget* note(const QString& text);
    QWidget* address(const QString& text);
    QWidget* table(const HelpBlock& block);

    QColor m_brand;
};

}  // namespace halvora::manual
