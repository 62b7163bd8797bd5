// The multitasking environment the door runs under. Linux gives time slices through a
// blocking wait instead, so detection always reports 0 ("No Multiplexer Detected").
#pragma once

#include <cstdint>

namespace zv {

// 0 none, 1 DESQview, 2 Windows enhanced, 3 OS/2, 4 Windows NT, 5/6 DOS 5.0+.
extern std::uint8_t MultitaskerType;
void DetectMultitasker();

} // namespace zv
