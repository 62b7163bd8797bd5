// Fuzz target: the DOOR.SYS reader. Whatever the bytes (no line ends, overlong lines, binary,
// junk numbers), the caller's values come out within their bounds. The input's first two lines
// are then read once more as the minutes and graphics lines of an otherwise sound DOOR.SYS,
// whose values must be those the format gives (minutes beyond 16 bits clamped, never wrapped).
#include "config/drop_files.h"
#include "drop_file_model.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zv::fuzz {

int FuzzDoorSys(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    ResetCallerInfo();
    ReadDoorSys(in);
    if (Caller.UserName.size() > 30) std::abort();
    if (Caller.ComPort == 0 && !Caller.LocalMode) std::abort();
    if (ProperCase(Caller.UserName) != Caller.UserName) std::abort();
    const int g = Caller.GraphicsMode;
    if (g != 1 && g != 3 && g != 5) std::abort();
    // No minus sign anywhere: no negative time.
    if (Caller.TimeLeft < 0 && in.find('-') == in.npos) std::abort();

    const auto [minutes, graphics] = TwoLines(in);
    std::string file;
    for (const std::string& line : {std::string("COM1:"),
                                    std::string("2400"),
                                    std::string(),
                                    std::string(),
                                    std::string(),
                                    std::string(),
                                    std::string(),
                                    std::string(),
                                    std::string(),
                                    std::string("MARY JONES"),
                                    std::string(),
                                    std::string(),
                                    std::string(),
                                    std::string(),
                                    std::string("50"),
                                    std::string(),
                                    std::string(),
                                    std::string(),
                                    minutes,
                                    graphics})
        file += line + "\r\n";
    ResetCallerInfo();
    ReadDoorSys(file);
    if (Caller.UserName != "Mary Jones" || Caller.SecurityLevel != 50) std::abort();
    if (const ExpectedNumber n = ExpectedNumberOf(minutes);
        n.Known && Caller.TimeLeft != ExpectedMinutes(n.Value))
        std::abort();
    if (Caller.GraphicsMode != (graphics == "GR" ? 3 : graphics == "RIP" ? 5 : 1)) std::abort();
    return 0;
}

} // namespace zv::fuzz

#ifndef ZV_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zv::fuzz::FuzzDoorSys(data, size);
}
#endif
