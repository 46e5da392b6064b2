#pragma once

#include <string>

namespace halvora::analysis {

// Why a listed file was not written, for the screen to word in its language.
struct RecoveryFailure {
    enum class Kind {
        None,
        ImageUnopenable,      // the image itself could not be opened
        DestinationUnusable,  // the destination folder could not be made or opened
        FolderUnmakeable,     // a folder of the file's path could not be made (error)
        FileInTheWay,         // something that is no folder stood where a folder goes before the run
        LinkInTheWay,         // a link stands where a folder goes; links are never followed
        NoFreeName,           // every numbered name up to the safety limit is taken
        FileUncreatable,      // the file could not be created (error)
        WriteFailed,          // writing stopped short (destination full, medium gone)
    };
    Kind kind = Kind::None;
    std::string where;  // the folder or file below the destination it concerns
    int error = 0;      // the system's error number, where one was given

    explicit operator bool() const { return kind != Kind::None; }
};

}  // namespace halvora::analysis
