// Fuzz target: the DOOR32.SYS reader. Whatever the bytes, the caller's values stay within
// their bounds, a local session never names a link, and the handle is -1, a descriptor number
// or no handle at all.
#include "config/door32.h"
#include "config/drop_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace zv::fuzz {

int FuzzDoor32(const std::uint8_t* data, std::size_t size) {
    ResetCallerInfo();
    ResetDoor32Info();
    ReadDoor32Sys(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!Door32.Read) std::abort();
    if (Caller.UserName.size() > 30) std::abort();
    if (ProperCase(Caller.UserName) != Caller.UserName) std::abort();
    if (Caller.LocalMode == Door32.OnLink) std::abort();
    if ((Caller.ComPort == 0) != Caller.LocalMode) std::abort();
    if (Door32.Handle < kBadHandle) std::abort();
    const int g = Caller.GraphicsMode;
    if (g != 1 && g != 3 && g != 5) std::abort();
    return 0;
}

} // namespace zv::fuzz

#ifndef ZV_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zv::fuzz::FuzzDoor32(data, size);
}
#endif
