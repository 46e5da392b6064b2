#pragma once

// What the manual's catalogue holds, as the tests expect it. Adding chapters
// means adding their rows here; every test reads these tables.
#include <QString>

#include <array>

namespace halvora::manual::test {

struct ChapterRow {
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
};

// Every figure of the manual with its manual-wide number and chapter.
struct FigureRow {
    const char* id;
    int number;
    const char* chapter;
};

inline constexpr std::array kFigures{
    FigureRow{"principle", 1, "c1"}, FigureRow{"perm", 2, "c3"},      FigureRow{"main", 3, "c5"},
    FigureRow{"source", 4, "c6"},    FigureRow{"passes", 5, "c9"},    FigureRow{"rate", 6, "c10"},
    FigureRow{"blockmap", 7, "c10"}, FigureRow{"states", 8, "c11"},   FigureRow{"ranges", 9, "c12"},
    FigureRow{"after", 10, "c14"},   FigureRow{"test", 11, "c17"},    FigureRow{"recover", 12, "c18"},
};

// The whole manual once all twenty chapters are in.
inline constexpr int kAllChapters = 20;
struct KindTotal {
    char kind;
    int count;
};
inline constexpr std::array kKindTotals{
    KindTotal{'T', 80}, KindTotal{'H', 60}, KindTotal{'B', 25}, KindTotal{'N', 18},
    KindTotal{'G', 12}, KindTotal{'F', 12}, KindTotal{'C', 5},  KindTotal{'A', 2},
};
inline constexpr int kAllBlocks = 214;

}  // namespace halvora::manual::test
