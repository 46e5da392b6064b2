#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

class QPushButton;
class QVBoxLayout;
class QProgressBar;
class QWidget;

namespace halvora::analysis {
class JobControl;
}

namespace halvora::ui {
class Card;
}

namespace halvora::recovery_screen {

// What the pages ask of the desktop; tests pass their own. Each calls
// `failed` on the main thread, maybe later, when nothing on this desktop
// could show it.
struct RecoveryDesktop {
    using Failed = std::function<void()>;
    std::function<void(const QString& file, Failed failed)> reveal;  // show the file selected in the file manager
    std::function<void(const QString& folder, Failed failed)> open;  // open the folder in the file manager
};
RecoveryDesktop systemDesktop();

// The cards of every page: a card whose first row is a title made of a
// symbol and a text in the callout font, semibold. Returns the card; the
// title's text label is `title`, for the owner to word.
ui::Card* makeCard(std::string_view symbol, QLabel*& title, QWidget* parent);

// The prominent start button of every page: the brand colour behind a black
// title and symbol, in the large size.
QPushButton* makeStartButton(const QColor& brand, std::string_view symbol, QWidget* parent);

// The column every page is laid out in, 10 points apart (`spacing`), with
// its description on top (callout font, secondary colour) in `description`.
QVBoxLayout* makePageColumn(QWidget* page, int spacing, QLabel*& description);

// One note line: caption font, secondary colour, wrapped.
QLabel* makeNoteRow(const QString& text, QWidget* parent);

// A progress bar in the brand colour over a fixed range, fed with 64-bit
// counts through setProgress.
QProgressBar* makeProgressBar(const QColor& brand, QWidget* parent);
constexpr int kProgressRange = 10000;
// `done` of `total` on 0 … kProgressRange; a total below 1 counts as 1, and
// counts past what an int holds (a carve of a 4 TB drive) stay exact.
int scaledProgress(std::int64_t done, std::int64_t total);
void setProgress(QProgressBar* bar, std::int64_t done, std::int64_t total);

// Asks the job of `token` to stop; nothing when there is none. The page
// changes only once the job has noticed and its end has been reported.
void cancelJob(const std::shared_ptr<analysis::JobControl>& token);

// A path shown on one line, elided in the middle when it is too long, with
// the whole path as tooltip.
class PathLabel : public QLabel {
    Q_OBJECT
public:
    explicit PathLabel(QWidget* parent = nullptr);
    void setPath(const QString& path);
    const QString& path() const { return m_path; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_path;
};

}  // namespace halvora::recovery_screen
