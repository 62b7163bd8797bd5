// Files: the door's DOS file names on a POSIX file system. A name is looked up in its
// directory case-insensitively (an exact match first); a file the door creates gets the name
// as the door spells it. Failures come back as DOS error numbers (2 not found, 3 path not
// found, 5 access denied, 100 read error or short read, 101 write error) for RunError.
#pragma once

#include "platform/dos_error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::platform {

// The path of an existing entry matching `name` in `dir` (case-insensitive), else
// dir + name as spelled. `dir` may be empty (current directory) or end in "/".
std::string ResolvePath(std::string_view dir, std::string_view name);
// Same for a full path: the last component is matched case-insensitively.
std::string ResolvePath(std::string_view path);
bool IsRegularFile(const std::string& path);
// What stands at `path` when it is not a regular file: "a directory", "a FIFO", "a character
// device", "a block device", "a socket"; empty for a regular file or nothing at all.
std::string NonRegularKind(const std::string& path);
// Names (not paths) in `dir` matching a DOS wild-card pattern such as "*.VDL", any case,
// sorted by name.
std::vector<std::string> FindFiles(std::string_view dir, std::string_view pattern);
// A "\" from a DOS-style command line becomes "/".
std::string DosToPosixPath(std::string_view p);

enum class OpenMode { Read, ReadWrite, Create /* create or truncate, read/write */, Append };

// A plain file handle: opened, worked and closed by each operation. Every call returns 0 on
// success or a DOS error number. Not copyable; closes itself on destruction. Open takes
// regular files only: a directory, FIFO, device or socket in the place of a file is refused
// with 5 (access denied) at once, without waiting on it, and LastOpenRefusal says why.
class File {
  public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& o) noexcept;
    File& operator=(File&& o) noexcept;

    int Open(const std::string& path, OpenMode mode);
    bool IsOpen() const { return fd_ >= 0; }
    int Close();
    // Reads exactly n bytes; a short read is error 100.
    int Read(void* buf, std::size_t n);
    // Reads up to n bytes; *got receives the count (0 at end of file).
    int ReadSome(void* buf, std::size_t n, std::size_t* got);
    int Write(const void* buf, std::size_t n);
    int Seek(std::int64_t pos);
    int64_t Tell() const;
    int64_t Size() const;
    int Truncate(std::int64_t size);
    // fsync: what was written is on the disk when it returns 0.
    int Sync();

  private:
    int fd_ = -1;
    std::string path_;
};

// "<path> is a FIFO, not a regular file" when the last open refused a path that is not a
// regular file; empty when the last open did not. For the message of the error that follows.
const std::string& LastOpenRefusal();
// The platform layer's one open of a file by path (File, LockFile): the POSIX open flags given,
// with O_CLOEXEC and O_NOCTTY added, and never a wait on something that is not a regular file
// (a FIFO, a device, a socket, a directory): that is refused with errno EACCES and
// LastOpenRefusal says why. The descriptor, or -1 with errno set.
int OpenRegularFile(const std::string& path, int posixFlags);
// Writes all n bytes to an open descriptor, at its position (at < 0) or from offset at, each
// write through the crash-test hook as a step on path; 0 or the DOS error number.
int WriteAllTo(int fd, const std::string& path, const void* buf, std::size_t n,
               std::int64_t at = -1);

// Whole-file helpers.
std::optional<std::string> ReadWholeFile(const std::string& path);
int WriteWholeFile(const std::string& path, std::string_view data);
// Appends and syncs: what the caller is then told is saved is on the disk.
int AppendToFile(const std::string& path, std::string_view data);
int RemoveFile(const std::string& path);
// Creates a directory (not its parents); 0, or the DOS error number: kFileExists when the
// name is taken.
int MakeDirectory(const std::string& path);
// Whether two paths name the same existing file or directory.
bool SameFile(const std::string& a, const std::string& b);
// The current working directory with a trailing "/".
std::string CurrentDirectory();
// errno to the DOS error number of the run-time error table.
int DosErrorFromErrno(int err, bool writing);

// The last file operation of this layer that failed: the file it was on and the DOS error
// it returned. A run-time error that follows names the file from here, so the operations
// that end in one need not carry their paths up.
struct FileFailure {
    std::string Path;
    int Error = 0;
};
const FileFailure& LastFileFailure();
// Records a failure (for operations outside this file that fail on a path) and returns error.
int NoteFileFailure(const std::string& path, int error);
void ForgetFileFailure();
// Who may write path, in words for the sysop: the user and group the program runs as, and the
// owner, group and mode of path (or, when it does not exist, of its directory).
std::string DescribeAccess(const std::string& path, std::string_view program = "the door");

} // namespace zv::platform
