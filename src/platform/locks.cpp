#include "platform/locks.h"
#include "platform/files.h"
#include "platform/state.h"
#include "platform/system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zv::platform {
namespace {

// A whole-file OFD lock request.
struct flock WholeFile(short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    fl.l_pid = 0; // must be 0 for OFD locks
    return fl;
}

std::int64_t RealMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Tests may cap every lock wait (negative: no cap).
int gLockWaitCapMs = -1;
void ResetLockWaitCap() {
    gLockWaitCapMs = -1;
}
const bool kRegistered = RegisterStateReset(&ResetLockWaitCap);

// The deadline of a blocking lock wait: a CLOCK_MONOTONIC timer whose signal (with a handler
// that does nothing, installed without SA_RESTART) interrupts F_OFD_SETLKW. The clock cannot
// be stepped, so setting the system time neither ends the wait early nor stretches it. After
// its first expiry the timer fires again every few ms: a signal that came just before the
// fcntl began is not lost, the next one ends the wait. A timer belongs to the process that
// made it (a fork has none), so it is made anew in each process.
class LockWaitTimer {
  public:
    LockWaitTimer() {
        static pid_t owner = 0;
        static timer_t timer{};
        if (owner != ::getpid()) {
            struct sigaction sa {};
            sa.sa_handler = [](int) {};
            sigemptyset(&sa.sa_mask);
            if (::sigaction(Signal(), &sa, nullptr) != 0) return;
            struct sigevent ev {};
            ev.sigev_notify = SIGEV_THREAD_ID;
            ev.sigev_signo = Signal();
            ev._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
            if (::timer_create(CLOCK_MONOTONIC, &ev, &timer) != 0) return;
            owner = ::getpid();
        }
        timer_ = &timer;
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, Signal());
        ::sigprocmask(SIG_UNBLOCK, &set, &oldMask_);
    }
    ~LockWaitTimer() {
        if (!timer_) return;
        Arm(0);
        ::sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
    }
    LockWaitTimer(const LockWaitTimer&) = delete;
    LockWaitTimer& operator=(const LockWaitTimer&) = delete;
    bool Ready() const { return timer_ != nullptr; }
    // Fires after ms (then every kRefireMs); 0 disarms.
    void Arm(std::int64_t ms) {
        itimerspec when{};
        if (ms > 0) {
            when.it_value = {static_cast<time_t>(ms / 1000),
                             static_cast<long>(ms % 1000) * 1000000L};
            when.it_interval = {0, kRefireMs * 1000000L};
        }
        ::timer_settime(*timer_, 0, &when, nullptr);
    }

  private:
    static constexpr long kRefireMs = 5;
    static int Signal() { return SIGRTMIN + 2; }
    timer_t* timer_ = nullptr;
    sigset_t oldMask_{};
};

struct StepHook {
    long killAt = 0;
    const char* trace = nullptr;
    long count = 0;
    bool active = false;
};

StepHook& Hook() {
    static StepHook hook = [] {
        StepHook h;
        if (auto k = GetEnv("ZAVVOTE_KILL_AT")) h.killAt = std::atol(k->c_str());
        static std::string trace = GetEnv("ZAVVOTE_TRACE_WRITES").value_or("");
        h.trace = trace.empty() ? nullptr : trace.c_str();
        h.active = h.killAt > 0 || h.trace;
        return h;
    }();
    return hook;
}

} // namespace

void DurableStep(const char* op, const std::string& path) {
    StepHook& h = Hook();
    if (!h.active) return;
    ++h.count;
    if (h.trace) {
        // Written straight with open/write so that tracing adds no step of its own.
        int fd = ::open(h.trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            std::string line = std::to_string(h.count) + " " + op + " " + path + "\n";
            [[maybe_unused]] ssize_t w = ::write(fd, line.data(), line.size());
            ::close(fd);
        }
    }
    if (h.killAt > 0 && h.count == h.killAt) ::kill(::getpid(), SIGKILL);
}

void KillAtDurableStep(long n) {
    StepHook& h = Hook();
    h.killAt = n > 0 ? h.count + n : 0;
    h.active = h.killAt > 0 || h.trace;
}

LockFile::~LockFile() {
    Close();
}

LockFile::LockFile(LockFile&& o) noexcept : fd_(o.fd_), held_(o.held_), path_(std::move(o.path_)) {
    o.fd_ = -1;
    o.held_ = false;
}

LockFile& LockFile::operator=(LockFile&& o) noexcept {
    if (this != &o) {
        Close();
        fd_ = o.fd_;
        held_ = o.held_;
        path_ = std::move(o.path_);
        o.fd_ = -1;
        o.held_ = false;
    }
    return *this;
}

int LockFile::Open(const std::string& path, bool create) {
    Close();
    int fd = OpenRegularFile(path, O_RDWR | (create ? O_CREAT : 0));
    if (fd < 0) return NoteFileFailure(path, DosErrorFromErrno(errno, create));
    fd_ = fd;
    path_ = path;
    return 0;
}

void LockFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    held_ = false;
}

bool LockFile::TryLock(LockKind kind) {
    if (fd_ < 0) return false;
    struct flock fl = WholeFile(kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK);
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return false;
    }
    held_ = true;
    return true;
}

bool LockFile::LockWithin(LockKind kind, int timeoutMs) {
    if (gLockWaitCapMs >= 0 && timeoutMs > gLockWaitCapMs) timeoutMs = gLockWaitCapMs;
    if (TryLock(kind)) return true;
    if (fd_ < 0 || timeoutMs <= 0) return false;
    // The kernel queues the waiter and wakes it the moment the holder lets go (or dies).
    const std::int64_t deadline = RealMs() + timeoutMs;
    LockWaitTimer timer;
    if (!timer.Ready()) return false;
    struct flock fl = WholeFile(kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK);
    for (;;) {
        // Any other signal interrupts the wait too: it goes on for what is left of the time.
        const std::int64_t left = deadline - RealMs();
        if (left <= 0) return false;
        timer.Arm(left);
        if (::fcntl(fd_, F_OFD_SETLKW, &fl) == 0) {
            held_ = true;
            return true;
        }
        if (errno != EINTR) return false;
    }
}

void CapLockWaits(int ms) {
    gLockWaitCapMs = ms;
}

void LockFile::Unlock() {
    if (fd_ < 0 || !held_) return;
    struct flock fl = WholeFile(F_UNLCK);
    ::fcntl(fd_, F_OFD_SETLK, &fl);
    held_ = false;
}

bool LockFile::StillNamed() const {
    if (fd_ < 0) return false;
    struct stat mine {
    }, named{};
    if (::fstat(fd_, &mine) != 0 || ::stat(path_.c_str(), &named) != 0) return false;
    return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

int LockFile::ReadAll(std::string* out) const {
    out->clear();
    if (fd_ < 0) return 6;
    char buf[4096];
    off_t pos = 0;
    for (;;) {
        ssize_t r = ::pread(fd_, buf, sizeof buf, pos);
        if (r < 0) {
            if (errno == EINTR) continue;
            return DosErrorFromErrno(errno, false);
        }
        if (r == 0) return 0;
        out->append(buf, static_cast<std::size_t>(r));
        pos += r;
    }
}

int LockFile::Rewrite(std::string_view data) {
    if (fd_ < 0) return 6;
    DurableStep("truncate", path_);
    if (::ftruncate(fd_, 0) != 0) return NoteFileFailure(path_, DosErrorFromErrno(errno, true));
    return WriteAllTo(fd_, path_, data.data(), data.size(), 0);
}

int LockFile::Sync() {
    if (fd_ < 0) return 6;
    DurableStep("sync", path_);
    return ::fsync(fd_) == 0 ? 0 : NoteFileFailure(path_, DosErrorFromErrno(errno, true));
}

bool IsLockedByOther(const std::string& path) {
    int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return false;
    struct flock fl = WholeFile(F_WRLCK);
    bool locked = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

int SyncFile(const std::string& path) {
    int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return NoteFileFailure(path, DosErrorFromErrno(errno, false));
    DurableStep("sync", path);
    int r = ::fsync(fd);
    int err = errno;
    ::close(fd);
    return r == 0 ? 0 : NoteFileFailure(path, DosErrorFromErrno(err, true));
}

int SyncDirectory(const std::string& dir) {
    std::string d = dir.empty() ? "." : dir;
    int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return NoteFileFailure(d, DosErrorFromErrno(errno, false));
    DurableStep("syncdir", d);
    int r = ::fsync(fd);
    int err = errno;
    ::close(fd);
    // Some file systems cannot sync a directory; that is no reason to fail the change.
    return r == 0 || err == EINVAL ? 0 : NoteFileFailure(d, DosErrorFromErrno(err, true));
}

std::string DirectoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string TemporaryNameFor(const std::string& path) {
    return path + ".NEW";
}

int CopyOwnerAndMode(const std::string& like, const std::string& path) {
    struct stat st {
    }, mine{};
    if (::stat(like.c_str(), &st) != 0) return 0;
    if (::stat(path.c_str(), &mine) != 0)
        return NoteFileFailure(path, DosErrorFromErrno(errno, true));
    // chown first: it may clear the set-id bits that chmod then puts back.
    if ((mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) &&
        ::chown(path.c_str(), st.st_uid, st.st_gid) != 0)
        return NoteFileFailure(like, kOwnerNotKept);
    if (::chmod(path.c_str(), st.st_mode & 07777) != 0)
        return NoteFileFailure(path, DosErrorFromErrno(errno, true));
    return 0;
}

std::string LinkTarget(const std::string& path) {
    std::string at = path;
    // A chain of links is followed to its end (a loop gives up and keeps the path).
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        char buf[4096];
        const ssize_t n = ::readlink(at.c_str(), buf, sizeof buf - 1);
        if (n <= 0) return at;
        std::string target(buf, static_cast<std::size_t>(n));
        at = target.front() == '/' ? target : DirectoryOf(at) + target;
    }
    return path;
}

int RenameFile(const std::string& from, const std::string& to) {
    DurableStep("rename", to);
    if (::rename(from.c_str(), to.c_str()) != 0)
        return NoteFileFailure(to, DosErrorFromErrno(errno, true));
    return SyncDirectory(DirectoryOf(to));
}

int ReplaceFileAtomically(const std::string& given, std::string_view data) {
    // Through a symbolic link the target is replaced, and the link stays.
    const std::string path = LinkTarget(given);
    const std::string temp = TemporaryNameFor(path);
    int e = 0;
    {
        File f;
        if ((e = f.Open(temp, OpenMode::Create))) return e;
        if (!(e = f.Write(data.data(), data.size())) && !(e = f.Sync())) e = f.Close();
    }
    if (!e) e = CopyOwnerAndMode(path, temp);
    if (!e) e = RenameFile(temp, path);
    // Nothing half-made stays beside the file: the old contents are all there is.
    if (e) ::unlink(temp.c_str());
    return e;
}

} // namespace zv::platform
