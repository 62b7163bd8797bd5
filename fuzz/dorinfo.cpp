// Fuzz target: the DORINFOn.DEF reader. Whatever the bytes (no line ends, overlong lines, binary,
// junk numbers), the caller's values come out within their bounds.
#include "config/drop_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace zv::fuzz {

int FuzzDorInfo(const std::uint8_t* data, std::size_t size) {
    ResetCallerInfo();
    ReadDorInfo(std::string_view(reinterpret_cast<const char*>(data), size));
    if (Caller.UserName.size() > 30) std::abort();
    if (Caller.ComPort == 0 && !Caller.LocalMode) std::abort();
    if (ProperCase(Caller.UserName) != Caller.UserName) std::abort();
    return 0;
}

} // namespace zv::fuzz

#ifndef ZV_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zv::fuzz::FuzzDorInfo(data, size);
}
#endif
