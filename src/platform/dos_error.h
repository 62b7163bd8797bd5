// The DOS error numbers the door reports: file operations return one of them (0 for
// success), and a run-time error shows and logs it with its text (door/run_error.cpp).
#pragma once

namespace zv::platform {

enum DosError : int {
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidFileHandle = 6,
    kFileExists = 80,
    kDiskReadError = 100,
    kDiskWriteError = 101,
    kRangeCheckError = 201,
};

} // namespace zv::platform
