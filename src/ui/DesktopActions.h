#pragma once

#include <QString>

#include <functional>

namespace halvora::ui {

// Shows `path` selected in the desktop's file manager (the FileManager1
// D-Bus service); where no file manager answers, opens its folder instead.
// Returns at once: the answer arrives later on the main thread, and
// `failed` runs there when neither could be started (no file manager, no
// xdg-open), since the desktop itself shows nothing then.
void revealInFileManager(const QString& path, std::function<void()> failed = {});
// Opens `folder` in the desktop's file manager; false when no opener could
// be started.
bool openInFileManager(const QString& folder);

// True where this desktop has privacy settings we can open.
bool havePrivacySettings();
// Opens them; nothing where there are none.
void openPrivacySettings();

}  // namespace halvora::ui
