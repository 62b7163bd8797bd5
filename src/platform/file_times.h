// When a file was last written, to the nanosecond the file system keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zv::platform {

// Nanoseconds since the epoch of the file's last modification; nullopt when it cannot be read.
std::optional<std::int64_t> ModifiedNs(const std::string& path);

} // namespace zv::platform
