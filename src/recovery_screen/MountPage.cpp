/*
 * Offers mounting of the image and shows one card per mounted image, with its mount points and an
 * unmount button. The buttons call the view model; refresh() then reads back the busy state, the
 * note and the list of mounted images, and rebuilds the cards if that list has changed. Texts on
 * cards that depend on the language carry a property with a wording key, so relabel() can reword
 * them in place without rebuilding a card.
 */
#include "recovery_screen/MountPage.h"

#include "recovery_screen/RecoveryViewModel.h"
#include "ui/BusySpinner.h"
#include "ui/Card.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"
#include "ui/Wording.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvora::recovery_screen {

namespace {

// The property that marks the texts a card words anew on a language change.
constexpr const char* kWordingKey = "halvoraWording";

// Sets the text that belongs to the widget's wording key. A key without a branch here leaves the
// text empty and blanks the widget, so each new key needs its own branch.
void word(QWidget* widget)
{
    const QString key = widget->property(kWordingKey).toString();
    QString text;
    if (key == QLatin1String("open"))
        text = ui::wording("Open in file manager", "Im Dateimanager öffnen");
    else if (key == QLatin1String("none"))
        text = ui::wording(
            "No file system mounted. Linux reads none here (ext2/3/4, FAT, exFAT, NTFS); try "
            "“Deleted files” or “Find files”.",
            "Kein Dateisystem eingehängt. Linux liest hier keines (ext2/3/4, FAT, exFAT, NTFS); "
            "versuche „Gelöschte Dateien“ oder „Dateien finden“.");
    else if (key == QLatin1String("unmount"))
        text = ui::wording("Unmount", "Aushängen");
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* button = qobject_cast<QPushButton*>(widget))
        button->setText(text);
}

}  // namespace

// relabel() comes last because it writes to the widgets made above and, through refresh(), adds
// the first cards to m_cardStack.
MountPage::MountPage(RecoveryViewModel* vm, const QColor& brand, RecoveryDesktop desktop, QWidget* parent)
    : QWidget(parent),
      m_vm(vm),
      m_desktop(std::move(desktop))
{
    QVBoxLayout* page = makePageColumn(this, 10, m_description);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_mount = makeStartButton(brand, "externaldrive.badge.checkmark", this);
    m_spinner = new ui::BusySpinner(this);
    row->addWidget(m_mount);
    row->addWidget(m_spinner);
    row->addStretch(1);
    page->addLayout(row);
    connect(m_mount, &QPushButton::clicked, m_vm, &RecoveryViewModel::mountImage);
    m_note = ui::calloutLabel(this);
    page->addWidget(m_note);
    m_cardStack = new QVBoxLayout;
    m_cardStack->setSpacing(10);
    page->addLayout(m_cardStack);
    page->addStretch(1);
    relabel();
}

// Builds the card for mounted()[index]; the index must be within that list. File name, device and
// paths are set directly, as they read the same in each language, while the other texts get a
// wording key.
QWidget* MountPage::buildCard(std::size_t index)
{
    const analysis::MountedImage& image = m_vm->mounted()[index];
    QLabel* title = nullptr;
    ui::Card* card = makeCard("externaldrive.connected.to.line.below", title, this);
    title->setText(QFileInfo(QString::fromStdString(image.imagePath)).fileName());
    QLabel* device = ui::captionLabel(card);
    device->setText(QString::fromStdString(image.device));
    card->content()->addWidget(device);
    for (const auto& mountPoint : image.mountPoints) {
        auto* line = new QHBoxLayout;
        auto* path = new PathLabel(card);
        path->setFont(ui::Card::calloutFont(path->font()));
        path->setPath(QString::fromStdString(mountPoint));
        auto* open = new QPushButton(card);
        open->setFlat(true);
        open->setCursor(Qt::PointingHandCursor);
        open->setStyleSheet(
            QStringLiteral("QPushButton { color: palette(link); text-decoration: underline; border: none;"
                           " padding: 0; }"));
        open->setProperty(kWordingKey, QStringLiteral("open"));
        open->setObjectName(QStringLiteral("openMountPoint"));
        // The handler holds the folder as its own string, because the image it came from may have
        // left the list by the time of the click.
        const QString folder = QString::fromStdString(mountPoint);
        connect(open, &QPushButton::clicked, this, [this, folder] {
            // The callback may outlive the view model, so it checks a QPointer before reporting
            // the failure.
            m_desktop.open(folder, [vm = QPointer<RecoveryViewModel>(m_vm), folder] {
                if (vm)
                    vm->noteOpenFailed(folder);
            });
        });
        line->addWidget(path, 1);
        line->addWidget(open);
        card->content()->addLayout(line);
    }
    if (image.mountPoints.empty()) {
        QLabel* none = ui::captionLabel(card);
        none->setObjectName(QStringLiteral("noFileSystem"));
        none->setProperty(kWordingKey, QStringLiteral("none"));
        card->content()->addWidget(none);
    }
    auto* unmount = new QPushButton(card);
    unmount->setObjectName(QStringLiteral("unmount"));
    unmount->setProperty(kWordingKey, QStringLiteral("unmount"));
    // The id is kept rather than the index or a reference, since the list can change while the
    // card is shown. The click looks the image up again and does nothing if the id is gone.
    const std::string id = image.id;
    connect(unmount, &QPushButton::clicked, this, [this, id] {
        for (const auto& m : m_vm->mounted())
            if (m.id == id)
                return m_vm->unmountImage(m);
    });
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(unmount);
    buttonRow->addStretch(1);
    card->content()->addLayout(buttonRow);
    // relabel() rewords only cards that already exist, so a new card gets its first texts here.
    for (QWidget* w : card->findChildren<QWidget*>())
        if (w->property(kWordingKey).isValid())
            word(w);
    return card;
}

// Brings the cards in line with the mounted images. All cards are replaced when the list of ids
// differs in content or order; otherwise they stay, so frequent refreshes do not recreate the
// buttons.
void MountPage::rebuildCards()
{
    std::vector<std::string> ids;
    for (const auto& m : m_vm->mounted())
        ids.push_back(m.id);
    if (ids == m_cardIds)
        return;
    // Deleting a widget also takes it out of its parent and layout, so m_cardStack needs no
    // separate cleanup.
    for (QWidget* card : m_cards)
        delete card;
    m_cards.clear();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        m_cards.push_back(buildCard(i));
        m_cardStack->addWidget(m_cards.back());
    }
    // ids is moved only after the loop, which still needs its size. The stored list is what the
    // next call compares against.
    m_cardIds = std::move(ids);
}

void MountPage::relabel()
{
    m_description->setText(ui::wording(
        "Mounts the image read-only so you can view and copy files in your file manager. This works if the file "
        "system in the image is one Linux reads: ext2/3/4, FAT, exFAT or NTFS. The image itself is not changed.",
        "Hängt das Abbild schreibgeschützt ein, damit du Dateien im Dateimanager ansehen und kopieren kannst. Das "
        "geht, wenn das Dateisystem im Abbild eines ist, das Linux liest: ext2/3/4, FAT, exFAT oder NTFS. Das Abbild "
        "selbst wird nicht verändert."));
    m_mount->setText(ui::wording("Mount image (read only)", "Abbild einhängen (nur lesen)"));
    // Only widgets with a wording key are touched, which leaves file names, devices and paths as
    // they are. In the constructor's call there are no cards yet, and the loop does nothing.
    for (QWidget* card : m_cards)
        for (QWidget* w : card->findChildren<QWidget*>())
            if (w->property(kWordingKey).isValid())
                word(w);
    refresh();
}

void MountPage::refresh()
{
    const bool busy = m_vm->mountBusy();
    m_mount->setEnabled(!busy);
    m_spinner->setVisible(busy);
    m_note->setVisible(!m_vm->mountNote().isEmpty());
    m_note->setText(m_vm->mountNote());
    // Cards are rebuilt before the unmount buttons are set, so a card made during this call also
    // gets the right enabled state.
    rebuildCards();
    for (QWidget* card : m_cards)
        if (auto* unmount = card->findChild<QPushButton*>(QStringLiteral("unmount")))
            unmount->setEnabled(!busy);
}

}  // namespace halvora::recovery_screen
