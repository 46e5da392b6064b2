/*
 * Describes the manual from three sides that have to agree: chapter by chapter, figure by figure
 * and as totals per kind of block. The letters in the chapter outlines are the link between them:
 * each F belongs to one figure row, and the letters counted over all outlines give the totals. A
 * block added to a chapter therefore changes its outline, the total of its kind and the sum of all
 * blocks, and a new figure needs a row of its own as well.
 */
#pragma once

// What the manual's catalogue holds, as the tests expect it. Adding chapters
// means adding their rows here; every test reads these tables.
#include <QString>

#include <array>

namespace halvora::manual::test {

// The texts are UTF-8 and must be decoded as such before a comparison, because the German ones
// contain umlauts. Icon and outline exist once, as both languages share them.
struct ChapterRow {
    // The letter c and the chapter's position counted from 1, so inserting a chapter in the middle
    // renumbers all that follow.
    const char* id;
    const char* icon;
    const char* titleEn;
    const char* titleDe;
    const char* subtitleEn;
    const char* subtitleDe;
    // The blocks in order: T text, H heading, B<n> bullets with n items,
    // F figure, C code, N note, A address, G<n> table with n rows.
    const char* outline;
};

// The array takes its size from the rows, so a new row raises the number of chapters the tests
// demand without another edit. Row order is chapter order. Outlines are compared as text, with one
// blank between tokens: "T F G5 T" is a text, a figure, a table with five rows below its head, and
// a text.
inline constexpr std::array kChapters{
    ChapterRow{"c1", "checklist", "What the app does", "Das kann die App", "Features and overview",
               "Funktionsumfang und Überblick", "T F H B3 H B3 H B3 H B3"},
    ChapterRow{"c2", "externaldrive.fill", "The principle", "Das Prinzip", "Raw device instead of file system",
               "Rohgerät statt Dateisystem", "T H B3 H B3"},
    ChapterRow{"c3", "lock.shield.fill", "Rights and starting", "Rechte und Start",
               "Why administrator rights are needed and how the app starts",
               "Warum Administratorrechte nötig sind und wie die App startet", "T F H T H T H T B3 N N"},
    ChapterRow{"c4", "play.circle.fill", "Getting started", "Erste Schritte", "A few steps to your image",
               "In wenigen Schritten zum Abbild", "T H B6 N N"},
    ChapterRow{"c5", "macwindow", "The main window", "Das Hauptfenster", "Layout of the interface",
               "Aufbau der Oberfläche", "T N F G8"},
    ChapterRow{"c6", "internaldrive.fill", "Choosing the source", "Quelle wählen", "Drive, partition or device name",
               "Laufwerk, Partition oder Gerätename", "T F H B2 H T H T"},
    ChapterRow{"c7", "doc.badge.plus", "Image and target", "Abbild und Ziel", "Where the image is written",
               "Wohin das Abbild geschrieben wird", "T H B3 H T H T N H T N"},
    ChapterRow{"c8", "slider.horizontal.3", "Options", "Optionen", "All settings at a glance",
               "Alle Einstellungen im Überblick", "T G6"},
    ChapterRow{"c9", "square.stack.3d.up.fill", "The five passes", "Die fünf Durchgänge",
               "From fast copying to sector-by-sector reading", "Vom schnellen Kopieren zum Sektor-für-Sektor-Lesen",
               "T F G5 T"},
    ChapterRow{"c10", "chart.line.uptrend.xyaxis", "Reading the progress", "Fortschritt lesen",
               "Status, data rate, block map and log", "Status, Datenrate, Blockkarte und Protokoll",
               "H T H T F T H T F B4 H T"},
    ChapterRow{"c11", "pause.circle.fill", "Pause, stop, resume", "Pause, Stopp, Fortsetzen",
               "Controlling the run and surviving interruptions", "Den Lauf steuern und Unterbrechungen überstehen",
               "F H T G5 G5 H T T N H T T H T"},
    ChapterRow{"c12", "scope", "Read ranges and multiple runs", "Lesebereiche und mehrere Läufe",
               "Healthy data first, the failing zone last", "Gesunde Daten zuerst, die Fehlerzone zuletzt",
               "T H B4 H F T N"},
    ChapterRow{"c13", "map.fill", "The mapfile", "Das Mapfile", "How the app remembers progress",
               "Wie sich die App den Stand merkt", "T C G5 N"},
    ChapterRow{"c14", "arrow.uturn.forward.circle.fill", "Using the image afterwards", "Das Abbild weiterverwenden",
               "Continue safely on a copy", "Sicher an einer Kopie weiterarbeiten", "T F T H T C T H B3 T"},
    ChapterRow{"c15", "shield.fill", "Safety", "Sicherheit", "What the app guarantees and what it does not",
               "Was die App garantiert und was nicht", "H B4 H T H B3"},
    ChapterRow{"c16", "questionmark.circle.fill", "Troubleshooting and FAQ", "Fehlerbehebung und häufige Fragen",
               "Solutions for common problems", "Lösungen für häufige Probleme", "G10 H T T T"},
    ChapterRow{"c17", "speedometer", "Test: SMART and benchmark", "Test: SMART und Benchmark",
               "Checking drive data, health and speed", "Laufwerksdaten, Gesundheit und Geschwindigkeit prüfen",
               "T F H T G2 T N T H T B2 T N"},
    ChapterRow{"c18", "lifepreserver", "Recovery", "Wiederherstellen", "Finding and rescuing files from an image",
               "Dateien aus einem Abbild finden und retten",
               "T F H B3 H T G6 H B4 N H T B3 N T H T B2 N H T H B3 H T G5"},
    ChapterRow{"c19", "arrow.counterclockwise.circle.fill", "Resetting an NVMe: tips by manufacturer",
               "NVMe zurücksetzen: Tipps je Hersteller", "After the image: erasing and reviving the drive",
               "Nach dem Abbild: Laufwerk löschen und neu beleben", "T N H B4 H G7 N H G8 N H T C B2 H B3 T"},
    // The legal notices keep this order of kinds in both languages.
    ChapterRow{"c20", "doc.text.fill", "Legal notices", "Rechtliches", "Legal notice, privacy, licences and liability",
               "Impressum, Datenschutz, Lizenzen und Haftung",
               "T H T H A H T H T H T T T T H T H T A T H T B4 T T T T T T H T T T T H T H C H C"},
};

// Every figure of the manual with its manual-wide number and chapter.
struct FigureRow {
    const char* id;
    // Counts through the manual and does not start again in each chapter: c10 holds figures 6 and
    // 7, and c11 goes on with 8.
    int number;
    const char* chapter;
};

// Sorted by number, which is also the order of the F tokens in the outlines. A figure inserted
// early shifts the number of every later row.
inline constexpr std::array kFigures{
    FigureRow{"principle", 1, "c1"}, FigureRow{"perm", 2, "c3"},    FigureRow{"main", 3, "c5"},
    FigureRow{"source", 4, "c6"},    FigureRow{"passes", 5, "c9"},  FigureRow{"rate", 6, "c10"},
    FigureRow{"blockmap", 7, "c10"}, FigureRow{"states", 8, "c11"}, FigureRow{"ranges", 9, "c12"},
    FigureRow{"after", 10, "c14"},   FigureRow{"test", 11, "c17"},  FigureRow{"recover", 12, "c18"},
};

// The whole manual once all twenty chapters are in.
inline constexpr int kAllChapters = 20;
// `kind` uses the same letters as the outlines, without the item or row count.
struct KindTotal {
    char kind;
    int count;
};
// Each total is the number of tokens with that letter in all twenty outlines. For C these are one
// each in c13, c14 and c19 and two in c20, which makes 5.
inline constexpr std::array kKindTotals{
    KindTotal{'T', 80}, KindTotal{'H', 60}, KindTotal{'B', 25}, KindTotal{'N', 18},
    KindTotal{'G', 12}, KindTotal{'F', 12}, KindTotal{'C', 5},  KindTotal{'A', 2},
};
// The sum of the totals above: 80 + 60 + 25 + 18 + 12 + 12 + 5 + 2 = 214. Change it together with
// them.
inline constexpr int kAllBlocks = 214;

}  // namespace halvora::manual::test
