/*
 * Shows guidance for a message that points to refused device access. The owner passes its text to
 * setMessage, which shows or hides the box by a search for known phrases. The labels are filled
 * separately by relabel, at construction and on each language change.
 */
#include "ui/FullDiskAccessHint.h"

#include "ui/DesktopActions.h"
#include "ui/LangStore.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvora::ui {

bool needsFullDiskAccessHint(const QString& text)
{
    // "root rights" / "root-Rechten" are the words of the helper's own hint
    // for a refused drive on Linux, where it cannot name Full Disk Access.
    for (const char* trigger :
         {"Festplattenzugriff", "Full Disk Access", "Operation not permitted", "root rights", "root-Rechten"}) {
        // One phrase anywhere in the text is enough. The list holds both languages, so a message
        // written before a language switch is still recognised.
        if (text.contains(QLatin1String(trigger), Qt::CaseSensitive))
            return true;
    }
    return false;
}

FullDiskAccessHint::FullDiskAccessHint(QWidget* parent)
    : QWidget(parent),
      m_heading(new QLabel(this)),
      m_steps(new QLabel(this)),
      m_settings(new QPushButton(this)),
      m_reveal(new QPushButton(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    m_steps->setWordWrap(true);
    // The palette's placeholder colour dims the steps against the heading and follows the theme.
    m_steps->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_heading);
    column->addWidget(m_steps);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_settings);
    buttons->addWidget(m_reveal);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Looked up once here, so a settings program installed later shows its button only in a new
    // hint.
    m_settings->setVisible(havePrivacySettings());
    connect(m_settings, &QPushButton::clicked, this, [] { openPrivacySettings(); });
    connect(m_reveal, &QPushButton::clicked, this,
            [] { revealInFileManager(QCoreApplication::applicationFilePath()); });
    connect(&LangStore::shared(), &LangStore::codeChanged, this, &FullDiskAccessHint::relabel);
    relabel();
    // No message is set yet, so the box starts hidden until setMessage finds a phrase.
    setVisible(false);
}

void FullDiskAccessHint::setMessage(const QString& message)
{
    // Kept even when it triggers no hint, so message() returns the last text in either case.
    m_message = message;
    setVisible(needsFullDiskAccessHint(message));
}

// Built from the current language on each call rather than read from the label; relabel copies it
// there.
QString FullDiskAccessHint::heading() const
{
    return isGerman() ? QStringLiteral("So geben Sie den Zugriff frei:") : QStringLiteral("How to grant access:");
}

QString FullDiskAccessHint::steps() const
{
    if (isGerman()) {
        return QStringLiteral(
            "1. Halvora liest Laufwerke nur mit Administratorrechten: die Passwortabfrage bestätigen oder den "
            "Befehl mit „sudo“ im Terminal starten.\n"
            "2. Läuft Halvora in einer Sandbox (Flatpak, Snap), den Zugriff auf alle Geräte erlauben; auch eine "
            "Sicherheitsrichtlinie (AppArmor, SELinux) kann Rohgeräte sperren.\n"
            "3. Die App mit Strg+Q beenden, neu starten und den Lauf wiederholen.");
    }
    return QStringLiteral(
        "1. Halvora reads drives only with administrator rights: confirm the password prompt, or start the "
        "command with “sudo” in a terminal.\n"
        "2. If Halvora runs in a sandbox (Flatpak, Snap), allow it access to all devices; a security policy "
        "(AppArmor, SELinux) can refuse raw devices too.\n"
        "3. Quit the app with Ctrl+Q, restart it and run again.");
}

// The message is not searched again: the phrases do not depend on the interface language, so
// visibility need not change.
void FullDiskAccessHint::relabel()
{
    const bool de = isGerman();
    m_heading->setText(heading());
    m_steps->setText(steps());
    m_settings->setText(de ? QStringLiteral("Einstellungen öffnen") : QStringLiteral("Open settings"));
    m_reveal->setText(de ? QStringLiteral("App im Dateimanager zeigen") : QStringLiteral("Show app in file manager"));
}

void FullDiskAccessHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 8, 8);
    QColor orange(255, 149, 0);
    // At 12 percent the window's background shows through and the box is only tinted.
    orange.setAlphaF(0.12f);
    painter.fillPath(box, orange);
}

}  // namespace halvora::ui
