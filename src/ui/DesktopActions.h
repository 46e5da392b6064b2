#pragma once

#include <QString>

namespace halvora::ui {

// Shows `path` selected in the desktop's file manager (the FileManager1
// D-Bus service); where no file manager answers, opens its folder instead.
// Returns at once: the answer arrives later on the main thread.
void revealInFileManager(const QString& path);

// True where this desktop has privacy settings we can open.
bool havePrivacySettings();
// Opens them; nothing where there are none.
void openPrivacySettings();

}  // namespace halvora::ui
