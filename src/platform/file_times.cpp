/*
 * Reads a file's modification time with stat and combines its seconds and nanoseconds into one
 * 64-bit nanosecond count.
 */
#include "platform/file_times.h"

#include <sys/stat.h>

namespace zv::platform {

std::optional<std::int64_t> ModifiedNs(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

} // namespace zv::platform
