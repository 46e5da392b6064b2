/*
 * Builds the about page: a scrollable, centred column with the logo, version, language choice,
 * legal notes and a button that opens the manual. The constructor assembles it once from small
 * builder methods, which return finished widgets for the column. Bilingual labels receive both
 * texts when they are made; the language picker and the manual button get theirs from relabel(),
 * which runs once at the end of construction and again whenever the shared language store reports
 * a new code.
 */
#include "app/AboutView.h"

#include "Version.h"
#include "ui/BilingualLabel.h"
#include "ui/Card.h"
#include "ui/LangStore.h"
#include "ui/Logo.h"
#include "ui/SegmentedPicker.h"
#include "ui/SymbolIcon.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvora::app {

namespace {

// Factors on a widget's own font size, not sizes in points: from 10 points, kCaption gives 9 and
// kCaption2 gives 8.2.
constexpr qreal kCaption = 0.9;
constexpr qreal kCaption2 = 0.82;
constexpr int kColumnWidth = 600;

void scaleFont(QWidget* widget, qreal scale, bool bold)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    widget->setFont(font);
}

// A language's tag is its index in languageOptions(), the same index the picker's handler in
// languageCard() turns back into a code. A code that is not in the list gives -1.
int tagOf(const QString& code)
{
    const auto options = ui::languageOptions();
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].value == code)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

QString appVersionText()
{
    // Version 1.2 with build 34 would read "1.2 (34)". Both values go into one arg() call, so a
    // percent sign in the first is not taken for a placeholder of the second.
    return QStringLiteral("%1 (%2)").arg(QLatin1String(halvora::kVersion), QLatin1String(halvora::kBuildNumber));
}

// The builder methods use m_brand and make children of this view, so they run in the body, after
// the members are set. relabel() dereferences the picker and the button and therefore has to come
// after both exist.
AboutView::AboutView(OpenWindow openWindow, const QColor& brand, QWidget* parent)
    : QWidget(parent),
      m_openWindow(std::move(openWindow)),
      m_brand(brand)
{
    auto* scroll = new QScrollArea(this);
    // The page takes the width of the viewport, so long notes wrap instead of running out to the
    // side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always shown keeps the viewport width steady; one that came and went would
    // rewrap the notes as the page height changed.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(18, 18, 18, 18);
    auto* columnWidget = new QWidget(page);
    // The column has the only non-zero stretch and grows first, up to this maximum; the spacers
    // beside it share what is left and so centre it. On a page 1000 wide, the margins leave 964,
    // the column takes 600 and about 182 remain on either side.
    columnWidget->setMaximumWidth(kColumnWidth);
    centre->addStretch(0);
    centre->addWidget(columnWidget, 1);
    centre->addStretch(0);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(header());
    column->addWidget(infoRow(QStringLiteral("Version"), appVersionText()));
    column->addWidget(languageCard());
    column->addWidget(card(
        "lock.fill", QStringLiteral("Privacy"), QStringLiteral("Datenschutz"),
        {note(
            QStringLiteral(
                "Halvora works locally: no account, no telemetry, no network connection and no developer server. Only "
                "the drive you choose is read; only the image and the mapfile are written, to the location you set."),
            QStringLiteral("Halvora arbeitet lokal: ohne Konto, ohne Telemetrie, ohne Netzwerkverbindung und ohne "
                           "Server des Entwicklers. Gelesen wird nur das Laufwerk, das du wählst; geschrieben werden "
                           "nur das Abbild und das Mapfile an dem Ort, den du bestimmst."),
            kCaption)}));
    column->addWidget(card(
        "exclamationmark.shield.fill", QStringLiteral("Liability"), QStringLiteral("Haftung"),
        {note(QStringLiteral("No liability is accepted for damage arising from the use of the app – in particular loss "
                             "or corruption of data and damage to or failure of drives – nor for consequential damage, "
                             "to the extent permitted by law. A complete or error-free copy cannot be promised. The "
                             "app does not replace a backup."),
              QStringLiteral("Für Schäden aus der Nutzung der App – insbesondere Datenverlust, Datenbeschädigung sowie "
                             "Beschädigung oder Ausfall von Laufwerken – und für Folgeschäden wird nicht gehaftet, "
                             "soweit dies gesetzlich zulässig ist. Eine vollständige oder fehlerfreie Sicherung kann "
                             "nicht zugesagt werden. Die App ersetzt kein Backup."),
              kCaption),
         note(QStringLiteral("Liability for intent and gross negligence, for injury to life, body and health and any "
                             "mandatory statutory liability remain unaffected."),
              QStringLiteral("Unberührt bleiben die Haftung für Vorsatz und grobe Fahrlässigkeit, für die Verletzung "
                             "von Leben, Körper und Gesundheit sowie eine zwingende gesetzliche Haftung."),
              kCaption)}));
    // Only what this build really links: Qt for the windows, nlohmann-json
    // for the job and status files, libsystemd for the sleep inhibitor.
    column->addWidget(card(
        "doc.text.fill", QStringLiteral("Legal"), QStringLiteral("Rechtliches"),
        {note(QStringLiteral("Licenses of libraries used: Qt 6 (LGPLv3), nlohmann-json (MIT) and libsystemd "
                             "(LGPL-2.1). smartctl, if installed by you, is optional and not part of the app."),
              QStringLiteral(
                  "Lizenzen verwendeter Bibliotheken: Qt 6 (LGPLv3), nlohmann-json (MIT) und libsystemd (LGPL-2.1). "
                  "smartctl wird, falls von dir installiert, nur optional genutzt und ist nicht Teil der App."),
              kCaption2),
         note(QStringLiteral("All trademarks mentioned belong to their owners."),
              QStringLiteral("Alle genannten Marken gehören ihren Inhabern."), kCaption2)}));

    m_manualButton = new QPushButton(ui::symbolIcon("book.fill"), QString(), columnWidget);
    connect(m_manualButton, &QPushButton::clicked, this, [this] {
        // The callback may be empty; a click then does nothing.
        if (m_openWindow)
            m_openWindow(QStringLiteral("help"));
    });
    column->addSpacing(4);
    column->addWidget(m_manualButton, 0, Qt::AlignHCenter);
    // Takes up spare height in a tall window, so the cards stay together at the top rather than
    // being spread out.
    column->addStretch(1);

    // The scroll area takes ownership of the page. Its layout is already in place here, which
    // QScrollArea needs in order to size the page properly.
    scroll->setWidget(page);
    // With this view as the receiver, Qt drops the connection when the view is destroyed, so the
    // shared store cannot call into a deleted page.
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, &AboutView::relabel);
    relabel();
}

// The returned box starts as a child of the view and moves to the column widget when the
// constructor adds it to the layout. The label, shadow and texts inside belong to the box and go
// with it.
QWidget* AboutView::header()
{
    auto* box = new QWidget(this);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 8, 0, 6);
    stack->setSpacing(6);

    auto* logo = new QLabel(box);
    // The pixmap is made for the view's device pixel ratio, so that it stays sharp on a scaled
    // display.
    logo->setPixmap(ui::logoPixmap(104, devicePixelRatioF()));
    auto* shadow = new QGraphicsDropShadowEffect(logo);
    shadow->setColor(QColor(0, 0, 0, 64));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    // The label owns the effect from here on. Its colour has alpha 64 of 255, about a quarter
    // opaque.
    logo->setGraphicsEffect(shadow);
    stack->addWidget(logo, 0, Qt::AlignHCenter);

    auto* name = new QLabel(QStringLiteral("Halvora"), box);
    scaleFont(name, 1.6, true);
    // Changes a copy of the palette and only its WindowText entry, the one a QLabel draws its text
    // with; the other colours stay inherited.
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, m_brand);
    name->setPalette(palette);
    stack->addSpacing(4);
    stack->addWidget(name, 0, Qt::AlignHCenter);

    auto* tagline = new ui::BilingualLabel(
        QStringLiteral("Rescue tool for drives: creates a block-by-block image, for example of a failing NVMe SSD, "
                       "through the raw device and without any file system access. The source is only read."),
        QStringLiteral(
            "Rettungswerkzeug für Laufwerke: erstellt ein Block-für-Block-Abbild, zum Beispiel von einer defekten "
            "NVMe-SSD, über das Rohgerät und ohne Dateisystemzugriff. Die Quelle wird nur gelesen."),
        box);
    scaleFont(tagline, kCaption, false);
    // A palette role instead of a fixed colour lets the muted text follow a change between light
    // and dark palettes.
    tagline->setForegroundRole(QPalette::PlaceholderText);
    tagline->setAlignment(Qt::AlignHCenter);
    tagline->setWordWrap(true);
    tagline->setContentsMargins(24, 0, 24, 0);
    stack->addWidget(tagline);
    return box;
}

// Also stores the value label in m_version, so a second row made with this method would replace
// that pointer. The constructor calls it once, for the version.
QWidget* AboutView::infoRow(const QString& label, const QString& value)
{
    auto* frame = new ui::Card(this, ui::Card::Look::Raised);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    frame->content()->addLayout(row);
    auto* name = new QLabel(label, frame);
    name->setForegroundRole(QPalette::PlaceholderText);
    m_version = new QLabel(value, frame);
    QFont semibold = m_version->font();
    semibold.setWeight(QFont::DemiBold);
    m_version->setFont(semibold);
    m_version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Lets the user select and copy the version, by mouse or by keyboard.
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(m_version);
    return frame;
}

// Puts a row with icon and bilingual title above the given widgets, in the order of the vector.
// The pointers must not be null, as they are used unchecked.
QWidget* AboutView::card(std::string_view symbol, const QString& english, const QString& german,
                         const std::vector<QWidget*>& content)
{
    auto* frame = new ui::Card(this, ui::Card::Look::Raised);
    QVBoxLayout* stack = frame->content();
    stack->setSpacing(8);
    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(8);
    auto* icon = new QLabel(frame);
    icon->setPixmap(ui::symbolPixmap(symbol, m_brand, 16, devicePixelRatioF()));
    auto* title = new ui::BilingualLabel(english, german, frame);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    headerRow->addWidget(icon);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    stack->addLayout(headerRow);
    for (QWidget* widget : content) {
        // The widgets arrive as children of the view; from here the card is their parent and
        // deletes them with itself.
        widget->setParent(frame);
        stack->addWidget(widget);
    }
    return frame;
}

QWidget* AboutView::languageCard()
{
    // The tags index languageOptions(), so that list needs at least three entries; with fewer,
    // at() would throw when a missing one is chosen. The labels are left to relabel(), because
    // they depend on the language.
    m_languagePicker = new ui::SegmentedPicker({0, 1, 2}, this);
    connect(m_languagePicker, &ui::SegmentedPicker::chosen, this, [](int tag) {
        ui::LangStore::shared().setCode(ui::languageOptions().at(static_cast<std::size_t>(tag)).value);
    });
    return card("globe", QStringLiteral("Language"), QStringLiteral("Sprache"),
                {m_languagePicker,
                 note(QStringLiteral("Automatic follows the system language. The change takes effect immediately."),
                      QStringLiteral("Automatisch folgt der Systemsprache. Die Umstellung wirkt sofort."), kCaption)});
}

QWidget* AboutView::note(const QString& english, const QString& german, qreal scale)
{
    // The view is only a first parent: card() moves the label into its frame.
    auto* label = new ui::BilingualLabel(english, german, this);
    scaleFont(label, scale, false);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

void AboutView::relabel()
{
    QStringList labels;
    for (const ui::LanguageOption& option : ui::languageOptions())
        labels << option.label;
    m_languagePicker->setLabels(labels);
    // The selection is read from the store, not from the last click, so a language set elsewhere
    // shows here too. It is set after the labels, on the options just listed.
    m_languagePicker->setCurrentTag(tagOf(ui::LangStore::shared().code()));
    m_manualButton->setText(ui::isGerman() ? QStringLiteral("Handbuch und Hilfe") : QStringLiteral("Manual and Help"));
}

}  // namespace halvora::app
