// The video adapter and the local cursor. On Linux the "adapter" is the sysop's terminal,
// always treated as colour VGA with a 16-line font; hiding and showing the cursor set the
// visibility that the console presenter mirrors.
#pragma once

#include <cstdint>
#include <string>

namespace zv {

// 0 monochrome, 1 CGA, 2 EGA/VGA mono, 3 EGA/VGA colour.
std::uint8_t QueryAdapterType();
// Character cell height in scan lines.
std::uint16_t CharacterHeight();
void HideCursor();
void ShowCursor();
// True when the file can be opened for reading (a directory cannot).
bool TextFileExists(const std::string& name);

} // namespace zv
