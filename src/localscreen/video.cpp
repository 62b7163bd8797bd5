/*
 * Answers adapter questions with fixed values, forwards cursor hiding and showing to the shared
 * local screen, and checks a file by turning a DOS-style name into a resolved host path and trying
 * to open it.
 */
#include "localscreen/video.h"

#include "localscreen/local_screen.h"
#include "platform/files.h"

namespace zv {

std::uint8_t QueryAdapterType() {
    // Always colour, so CharacterHeight always takes its 16-line default branch.
    return 3;
}

std::uint16_t CharacterHeight() {
    switch (QueryAdapterType()) {
    case 0:
        return 14;
    case 1:
        return 8;
    default:
        return 16;
    }
}

void HideCursor() {
    Screen().SetCursorVisible(false);
}

void ShowCursor() {
    Screen().SetCursorVisible(true);
}

bool TextFileExists(const std::string& name) {
    if (name.empty()) return false;
    std::string path = platform::ResolvePath(platform::DosToPosixPath(name));
    if (!platform::IsRegularFile(path)) return false;
    platform::File f;
    return f.Open(path, platform::OpenMode::Read) == 0;
}

} // namespace zv
