#pragma once

#include <QDir>
#include <QString>

namespace halvora::screenshots {

// The four pages of the recovery screen with real results: a finished carve
// of a sample image, a listed FAT image with deleted files and a note, the
// partitions of a GPT image and (as root) the GPT image mounted, to
// recovery-find-, recovery-deleted-, recovery-partitions- and
// recovery-mount-<lang>.png, and the first page once more at the smallest
// window size (recovery-find-small-<lang>.png). The images are built in a
// temporary folder.
bool shootRecoveryScreen(const QDir& dir, const QString& lang);

}  // namespace halvora::screenshots
