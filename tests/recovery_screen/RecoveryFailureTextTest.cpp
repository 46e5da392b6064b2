/*
 * Holds the wording of each recovery failure in English and German. A row pairs a RecoveryFailure,
 * made of a kind, a path and an errno value, with both texts, and the loop asks
 * recoveryFailureText for each. Changing a sentence in the program means changing it here too.
 */
#include "recovery_screen/RecoveryFailureText.h"

#include "ModelHarness.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace halvora::recovery_screen {
namespace {

using Kind = analysis::RecoveryFailure::Kind;

// Every reason in both languages, with the system's error in words of the
// window's language, never the C library's.
TEST(RecoveryFailureText, EveryReasonInBothLanguages)
{
    // The path, when there is one, leads the text in the quotation marks of the language. An errno
    // value other than 0 adds its meaning in brackets: ENOSPC becomes "the destination is full". A
    // value without words of its own is shown as a number, as ENOTDIR is with 20. With 0 the
    // brackets are left out, except for a failed write, which then asks whether the destination is
    // full. A default failure gives an empty text.
    struct Row {
        const char* name;
        analysis::RecoveryFailure failure;
        const char* english;
        const char* german;
    } rows[] = {
        {"none", {}, "", ""},
        {"image", {Kind::ImageUnopenable, "", 0}, "the image cannot be opened", "das Abbild lässt sich nicht öffnen"},
        {"destination",
         {Kind::DestinationUnusable, "", ENOTDIR},
         "the destination folder cannot be opened (system error 20)",
         "der Zielordner lässt sich nicht öffnen (Systemfehler 20)"},
        {"folder, full",
         {Kind::FolderUnmakeable, "docs/sub", ENOSPC},
         "“docs/sub”: the folder cannot be made (the destination is full)",
         "„docs/sub“: der Ordner lässt sich nicht anlegen (das Ziel ist voll)"},
        {"file in the way",
         {Kind::FileInTheWay, "docs", 0},
         "“docs”: a file stands where its folder goes",
         "„docs“: wo sein Ordner hingehört, steht eine Datei"},
        {"link in the way",
         {Kind::LinkInTheWay, "linked", 0},
         "“linked”: a link stands where its folder goes, and links are never followed",
         "„linked“: wo sein Ordner hingehört, steht ein Link, und Links werden nie verfolgt"},
        {"every number taken",
         {Kind::NoFreeName, "DCIM/XA.TXT", 0},
         "“DCIM/XA.TXT”: more than 100,000 files of this name in one folder",
         "„DCIM/XA.TXT“: mehr als 100.000 Dateien dieses Namens in einem Ordner"},
        {"file, no permission",
         {Kind::FileUncreatable, "a.txt", EACCES},
         "“a.txt”: the file cannot be created (no permission)",
         "„a.txt“: die Datei lässt sich nicht anlegen (keine Berechtigung)"},
        {"file, read-only",
         {Kind::FileUncreatable, "a.txt", EROFS},
         "“a.txt”: the file cannot be created (the destination is read-only)",
         "„a.txt“: die Datei lässt sich nicht anlegen (das Ziel ist schreibgeschützt)"},
        {"file, refused name",
         {Kind::FileUncreatable, "a?.txt", EINVAL},
         "“a?.txt”: the file cannot be created (the destination's file system refuses this name)",
         "„a?.txt“: die Datei lässt sich nicht anlegen (das Dateisystem des Ziels lehnt diesen Namen ab)"},
        {"file, name too long",
         {Kind::FileUncreatable, "a.txt", ENAMETOOLONG},
         "“a.txt”: the file cannot be created (the name is too long for the destination)",
         "„a.txt“: die Datei lässt sich nicht anlegen (der Name ist für das Ziel zu lang)"},
        {"file, drive error",
         {Kind::FileUncreatable, "a.txt", EIO},
         "“a.txt”: the file cannot be created (the destination drive reports a read or write error)",
         "„a.txt“: die Datei lässt sich nicht anlegen (das Ziellaufwerk meldet einen Lese- oder Schreibfehler)"},
        {"write",
         {Kind::WriteFailed, "b/c.bin", 0},
         "“b/c.bin”: writing failed (destination full?)",
         "„b/c.bin“: Schreiben fehlgeschlagen (Ziel voll?)"},
    };
    // The row's name is added to each check, since many texts differ in just the bracketed part.
    for (const auto& row : rows) {
        // The second argument picks the language: false for English, true for German. The expected
        // texts hold quotation marks and umlauts, so they are decoded as UTF-8 explicitly.
        EXPECT_EQ(recoveryFailureText(row.failure, false), QString::fromUtf8(row.english)) << row.name;
        EXPECT_EQ(recoveryFailureText(row.failure, true), QString::fromUtf8(row.german)) << row.name;
    }
}

}  // namespace
}  // namespace halvora::recovery_screen
