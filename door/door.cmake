# Files the build places in the ready door directory (build/door) beside the binary.
