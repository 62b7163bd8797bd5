/*
 * Gives DOS-style file access on POSIX. File owns one descriptor and its path, and every open goes
 * through OpenRegularFile, which refuses anything but a regular file and keeps the reason in
 * gLastRefusal. errno values are mapped to DOS error numbers. Each non-zero result is recorded
 * with its path in gLastFailure, which a registered state reset clears. Steps that change files
 * call DurableStep with a step name and the path before acting.
 */
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/state.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::platform {
namespace {

// An empty dir stays empty, so callers use "." to open it and the joined names stay relative.
std::string WithSlash(std::string_view dir) {
    std::string d(dir);
    if (!d.empty() && d.back() != '/') d.push_back('/');
    return d;
}

// DOS wild cards: "*" any run, "?" any one character; case-insensitive.
bool WildMatch(std::string_view pat, std::string_view name) {
    // Backtracking match: starP and starN remember the last '*' and where it began in the name,
    // and each mismatch lets that star take one more character. For example, "*.TXT" against
    // "a.b.txt" fails at "b" and retries, then matches ".txt".
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == '?' || UpperAscii(pat[p]) == UpperAscii(name[n]))) {
            ++p;
            ++n;
        } else if (p < pat.size() && pat[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "A*" matches "a".
    while (p < pat.size() && pat[p] == '*')
        ++p;
    return p == pat.size();
}

// Why the last File::Open refused its path; empty when it did not refuse one.
std::string gLastRefusal;
FileFailure gLastFailure;

// Falls back to text like "uid 1001" when the id has no passwd entry.
std::string UserName(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid)) return pw->pw_name;
    return "uid " + std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    if (const group* gr = ::getgrgid(gid)) return gr->gr_name;
    return "gid " + std::to_string(gid);
}

// Writes four octal digits, the lowest into the last place. For example, 04755 gives "4755" and
// 0644 gives "0644".
std::string ModeText(mode_t mode) {
    static constexpr char kDigits[] = "01234567";
    std::string m = "0000";
    for (int i = 3; i >= 0; --i) {
        m[static_cast<std::size_t>(i)] = kDigits[mode & 7];
        mode >>= 3;
    }
    return m;
}

// An empty result, for anything not listed, makes RefuseNonRegular use its generic wording.
const char* KindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "";
}

void RefuseNonRegular(const std::string& given, std::string_view kind) {
    // The message is read later, in the log: the path is made whole.
    std::string path = given;
    if (path.empty() || path[0] != '/') {
        // Drops a leading "./" so that "./x" becomes the current directory plus "x".
        // CurrentDirectory already ends in '/'.
        if (path.rfind("./", 0) == 0) path.erase(0, 2);
        path = CurrentDirectory() + path;
    }
    gLastRefusal = path + (kind.empty() ? std::string(" is not a regular file")
                                        : " is " + std::string(kind) + ", not a regular file");
}

} // namespace

const FileFailure& LastFileFailure() {
    return gLastFailure;
}

int NoteFileFailure(const std::string& path, int error) {
    // Zero results are passed through without touching the record, and the code is returned
    // unchanged, so callers can write "return NoteFileFailure(...)".
    if (error != 0) gLastFailure = FileFailure{path, error};
    return error;
}

void ForgetFileFailure() {
    gLastFailure = FileFailure{};
}

// Registers the clear function during static initialisation. The bool itself is not read.
static const bool kRegistered = RegisterStateReset(&ForgetFileFailure);

// Reports the effective ids. When the path is missing, it describes the path's directory instead.
// If that also cannot be stat'ed, only the user and group part is returned.
std::string DescribeAccess(const std::string& path, std::string_view program) {
    std::string out = std::string(program) + " runs as user " + UserName(::geteuid()) + ", group " +
                      GroupName(::getegid());
    struct stat st {};
    std::string named = path;
    if (::stat(path.c_str(), &st) != 0) {
        named = DirectoryOf(path);
        if (named.empty()) named = CurrentDirectory();
        if (::stat(named.c_str(), &st) != 0) return out;
        out += "; " + path + " does not exist, and its directory " + named;
    } else {
        out += "; " + path;
    }
    return out + " is owned by " + UserName(st.st_uid) + ", group " + GroupName(st.st_gid) +
           ", mode " + ModeText(st.st_mode & 07777);
}

// Any errno not listed becomes a read or write error by direction. For example, ENOSPC while
// writing gives 101.
int DosErrorFromErrno(int err, bool writing) {
    switch (err) {
    case ENOENT:
        return kFileNotFound;
    case ENOTDIR:
        return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return kAccessDenied;
    case EMFILE:
    case ENFILE:
        return kTooManyOpenFiles;
    case EBADF:
        return kInvalidFileHandle;
    default:
        return writing ? kDiskWriteError : kDiskReadError;
    }
}

// The exact name is tried first, then the directory is scanned for a case-insensitive match, and
// the first hit in readdir order wins. When nothing matches, the exact path is returned so the
// caller's open reports not-found.
std::string ResolvePath(std::string_view dir, std::string_view name) {
    std::string d = WithSlash(dir);
    std::string exact = d + std::string(name);
    struct stat st {};
    if (::stat(exact.c_str(), &st) == 0) return exact;
    DIR* dp = ::opendir(d.empty() ? "." : d.c_str());
    if (!dp) return exact;
    std::string found;
    while (dirent* e = ::readdir(dp)) {
        if (SameIgnoringCase(e->d_name, name)) {
            found = d + e->d_name;
            break;
        }
    }
    ::closedir(dp);
    return found.empty() ? exact : found;
}

std::string ResolvePath(std::string_view path) {
    auto slash = path.rfind('/');
    // Splits at the last slash and keeps it with the directory. "DATA/Votes.dat" gives "DATA/" and
    // "Votes.dat". Only the last component is matched case-insensitively.
    if (slash == std::string_view::npos) return ResolvePath("", path);
    return ResolvePath(path.substr(0, slash + 1), path.substr(slash + 1));
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string NonRegularKind(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return KindOfMode(st.st_mode);
}

const std::string& LastOpenRefusal() {
    return gLastRefusal;
}

std::vector<std::string> FindFiles(std::string_view dir, std::string_view pattern) {
    std::vector<std::string> out;
    std::string d = WithSlash(dir);
    DIR* dp = ::opendir(d.empty() ? "." : d.c_str());
    if (!dp) return out;
    while (dirent* e = ::readdir(dp)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        // stat follows links, so a link to a regular file is listed too.
        if (WildMatch(pattern, n) && IsRegularFile(d + std::string(n))) out.emplace_back(n);
    }
    ::closedir(dp);
    // Sorting makes the result independent of readdir order.
    std::sort(out.begin(), out.end());
    return out;
}

std::string DosToPosixPath(std::string_view p) {
    std::string s(p);
    // Only separators change, so a drive letter such as "C:" is kept as it is.
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

File::~File() {
    Close();
}

File::File(File&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) {
    // The moved-from object gets -1, so its destructor does not close the descriptor now owned
    // here.
    o.fd_ = -1;
}

File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        // The current descriptor is closed before another is taken over. The self-move check keeps
        // it from closing its own.
        Close();
        fd_ = o.fd_;
        path_ = std::move(o.path_);
        o.fd_ = -1;
    }
    return *this;
}

int OpenRegularFile(const std::string& path, int posixFlags) {
    gLastRefusal.clear();
    // O_NONBLOCK: something that is not a file (a FIFO without a writer, a device) in the
    // place of one must never hold the open; it is refused below. O_NOCTTY: a terminal there
    // never becomes the controlling one.
    int fd = ::open(path.c_str(), posixFlags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        // ENXIO: a FIFO without a reader opened for writing, a socket, a device without its
        // hardware.
        if (errno == ENXIO || errno == EISDIR) {
            RefuseNonRegular(path, NonRegularKind(path));
            // Refusals surface as access denied (5), while the readable reason stays in
            // LastOpenRefusal.
            errno = EACCES;
        }
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // errno is saved across close, which may overwrite it.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    // fstat checks the object actually opened, not whatever the path names at a later moment.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        RefuseNonRegular(path, KindOfMode(st.st_mode));
        errno = EACCES;
        return -1;
    }
    // A regular file never blocks, but reads and writes are expected to complete whole.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int File::Open(const std::string& path, OpenMode mode) {
    Close();
    int flags = 0;
    switch (mode) {
    case OpenMode::Read:
        flags = O_RDONLY;
        break;
    case OpenMode::ReadWrite:
        flags = O_RDWR;
        break;
    case OpenMode::Create:
        flags = O_RDWR | O_CREAT | O_TRUNC;
        break;
    case OpenMode::Append:
        flags = O_WRONLY | O_CREAT | O_APPEND;
        break;
    }
    // Create reports its step before opening, because O_TRUNC empties the file during the open
    // itself.
    if (mode == OpenMode::Create) DurableStep("create", path);
    int fd = OpenRegularFile(path, flags);
    // Every mode except Read maps errors as writing.
    if (fd < 0) return NoteFileFailure(path, DosErrorFromErrno(errno, mode != OpenMode::Read));
    fd_ = fd;
    path_ = path;
    return 0;
}

int File::Close() {
    if (fd_ < 0) return 0;
    int r = ::close(fd_);
    fd_ = -1;
    // fd_ is cleared even when close fails, so close is never tried twice on the same number.
    return r == 0 ? 0 : NoteFileFailure(path_, DosErrorFromErrno(errno, true));
}

// Loops until n bytes are read or end of file. *got counts what arrived even when an error
// follows. On a closed File it returns 6.
int File::ReadSome(void* buf, std::size_t n, std::size_t* got) {
    *got = 0;
    if (fd_ < 0) return 6;
    auto* p = static_cast<char*>(buf);
    while (*got < n) {
        ssize_t r = ::read(fd_, p + *got, n - *got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return NoteFileFailure(path_, DosErrorFromErrno(errno, false));
        }
        if (r == 0) break;
        *got += static_cast<std::size_t>(r);
    }
    return 0;
}

int File::Read(void* buf, std::size_t n) {
    std::size_t got = 0;
    int e = ReadSome(buf, n, &got);
    if (e) return e;
    // A short read is error 100. For example, asking for 128 bytes with only 100 left gives 100.
    return got == n ? 0 : NoteFileFailure(path_, 100);
}

// A negative at writes at the current offset, which is the end for Append. Otherwise pwrite places
// each piece at at + done and leaves the descriptor's offset unchanged. DurableStep runs before
// every attempt.
int WriteAllTo(int fd, const std::string& path, const void* buf, std::size_t n, std::int64_t at) {
    auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        DurableStep("write", path);
        const ssize_t r = at < 0 ? ::write(fd, p + done, n - done)
                                 : ::pwrite(fd, p + done, n - done, static_cast<off_t>(at + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return NoteFileFailure(path, DosErrorFromErrno(errno, true));
        }
        // A zero-byte write is treated as error 101 rather than retried.
        if (r == 0) return NoteFileFailure(path, 101);
        done += static_cast<std::size_t>(r);
    }
    return 0;
}

int File::Write(const void* buf, std::size_t n) {
    if (fd_ < 0) return 6;
    return WriteAllTo(fd_, path_, buf, n);
}

int File::Seek(std::int64_t pos) {
    if (fd_ < 0) return 6;
    // Negative positions are refused before lseek. Both failures return 25, recorded with the
    // path.
    if (pos < 0 || ::lseek(fd_, pos, SEEK_SET) < 0) return NoteFileFailure(path_, 25);
    return 0;
}

// Returns -1 for a closed File, and also passes through lseek's own -1.
int64_t File::Tell() const {
    return fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_CUR);
}

int64_t File::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

int File::Truncate(std::int64_t size) {
    if (fd_ < 0) return 6;
    DurableStep("truncate", path_);
    return ::ftruncate(fd_, size) == 0 ? 0 : NoteFileFailure(path_, DosErrorFromErrno(errno, true));
}

int File::Sync() {
    if (fd_ < 0) return 6;
    DurableStep("sync", path_);
    return ::fsync(fd_) == 0 ? 0 : NoteFileFailure(path_, DosErrorFromErrno(errno, true));
}

// Reads in 64 KiB chunks until a call returns no bytes. Open or read failures give nullopt, with
// the cause kept in LastFileFailure.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    File f;
    if (f.Open(path, OpenMode::Read) != 0) return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        std::size_t got = 0;
        if (f.ReadSome(buf, sizeof buf, &got) != 0) return std::nullopt;
        if (got == 0) break;
        out.append(buf, got);
    }
    return out;
}

int WriteWholeFile(const std::string& path, std::string_view data) {
    File f;
    // Create truncates an existing file. Unlike AppendToFile, no Sync is done before closing.
    if (int e = f.Open(path, OpenMode::Create)) return e;
    if (int e = f.Write(data.data(), data.size())) return e;
    return f.Close();
}

int AppendToFile(const std::string& path, std::string_view data) {
    File f;
    if (int e = f.Open(path, OpenMode::Append)) return e;
    if (int e = f.Write(data.data(), data.size())) return e;
    // The appended data is synced before close, so a record that was reported written has reached
    // the disk.
    if (int e = f.Sync()) return e;
    return f.Close();
}

int RemoveFile(const std::string& path) {
    DurableStep("unlink", path);
    return ::unlink(path.c_str()) == 0 ? 0 : NoteFileFailure(path, DosErrorFromErrno(errno, true));
}

int MakeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0) return 0;
    // Mode 0755 is reduced by the umask. An existing entry gives 80, and this function records
    // none of its failures in LastFileFailure.
    return errno == EEXIST ? kFileExists : DosErrorFromErrno(errno, true);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // Same device and inode means the same file, even through different names or links. It is
    // false when either path cannot be stat'ed.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string CurrentDirectory() {
    char buf[4096];
    // Falls back to "./" when getcwd fails, for example when the path exceeds 4096 bytes or the
    // directory was removed.
    if (!::getcwd(buf, sizeof buf)) return "./";
    return WithSlash(buf);
}

} // namespace zv::platform
