// Little-endian integers inside stored records (VADEVOZ.CFG, the .VDL file, the door's data
// files): the layouts are the PC's whatever the machine's own byte order.
#pragma once

#include <cstdint>

namespace zv {

inline std::uint16_t GetLe16(const void* at) {
    const auto* b = static_cast<const unsigned char*>(at);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::uint32_t GetLe32(const void* at) {
    const auto* b = static_cast<const unsigned char*>(at);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | b[i];
    return v;
}

inline void PutLe16(void* at, std::uint16_t v) {
    auto* b = static_cast<unsigned char*>(at);
    b[0] = static_cast<unsigned char>(v & 0xFF);
    b[1] = static_cast<unsigned char>(v >> 8);
}

inline void PutLe32(void* at, std::uint32_t v) {
    auto* b = static_cast<unsigned char*>(at);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace zv
