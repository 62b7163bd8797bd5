// Fuzz target: the DORINFOn.DEF reader. Whatever the bytes (no line ends, overlong lines, binary,
// junk numbers), the caller's values come out within their bounds. The input's first two lines
// are then read once more as the graphics and minutes lines of an otherwise sound DORINFO1.DEF,
// whose values must be those the format gives (one leading and all trailing blanks dropped; the
// graphics number + 2 in 8 bits; minutes beyond 16 bits clamped, never wrapped).
#include "config/drop_files.h"
#include "drop_file_model.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zv::fuzz {

namespace {

// A number line of DORINFOn.DEF: one leading blank and all trailing blanks go first.
ExpectedNumber DorInfoNumberOf(std::string_view s) {
    if (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return ExpectedNumberOf(s);
}

} // namespace

int FuzzDorInfo(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    ResetCallerInfo();
    ReadDorInfo(in);
    if (Caller.UserName.size() > 30) std::abort();
    if (Caller.ComPort == 0 && !Caller.LocalMode) std::abort();
    if (ProperCase(Caller.UserName) != Caller.UserName) std::abort();
    // No minus sign anywhere: no negative time.
    if (Caller.TimeLeft < 0 && in.find('-') == in.npos) std::abort();

    const auto [graphics, minutes] = TwoLines(in);
    const std::string file = "Test BBS\r\nSAM\r\nSYSOP\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nMARY\r\n"
                             "JONES\r\nHere\r\n" +
                             graphics + "\r\n50\r\n" + minutes + "\r\n";
    ResetCallerInfo();
    ReadDorInfo(file);
    if (Caller.UserName != "Mary Jones" || Caller.SecurityLevel != 50) std::abort();
    if (const ExpectedNumber n = DorInfoNumberOf(graphics);
        n.Known && Caller.GraphicsMode != static_cast<std::uint8_t>(n.Value + 2))
        std::abort();
    if (const ExpectedNumber n = DorInfoNumberOf(minutes);
        n.Known && Caller.TimeLeft != ExpectedMinutes(n.Value))
        std::abort();
    return 0;
}

} // namespace zv::fuzz

#ifndef ZV_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zv::fuzz::FuzzDorInfo(data, size);
}
#endif
