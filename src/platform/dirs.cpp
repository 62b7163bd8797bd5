/*
 * Wraps the POSIX calls used to build a directory: it tells what kind of entry a path is, resolves
 * real paths, makes a private staging directory, writes new files with exact modes, makes links,
 * renames and removes entries, and turns a "USER[:GROUP]" spec into ids for lchown. The functions
 * that change things return an empty string on success and strerror text on failure. The
 * optional-returning ones fill *error only when the pointer is non-null. The removal functions
 * report nothing.
 */
#include "platform/dirs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::platform {

namespace {

// Reads errno at the moment it is called, so callers call it straight after the failing system
// call and before close or unlink can overwrite errno.
std::string Why() {
    return std::strerror(errno);
}

} // namespace

EntryKind KindOf(const std::string& path) {
    struct stat st {};
    // stat follows links. When it fails, lstat checks whether the path itself is a symlink. That
    // separates a link to a missing target, or a link loop, from no entry at all.
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
        if (S_ISREG(st.st_mode)) return EntryKind::File;
        return EntryKind::Other;
    }
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return EntryKind::BrokenLink;
    return EntryKind::Missing;
}

std::optional<std::string> RealPath(const std::string& path) {
    // With a null buffer, realpath allocates the result with malloc, so it is copied into the
    // string before free. Any missing component gives nullopt.
    char* p = ::realpath(path.c_str(), nullptr);
    if (p == nullptr) return std::nullopt;
    std::string out(p);
    std::free(p);
    return out;
}

std::string ExecutablePath() {
    // On Linux, /proc/self/exe is a link to the running binary. An empty string means it could not
    // be resolved.
    return RealPath("/proc/self/exe").value_or("");
}

bool CanWriteDirectory(const std::string& dir) {
    // Creating an entry needs both write and search permission on the directory. access checks the
    // real ids, not the effective ones.
    return ::access(dir.c_str(), W_OK | X_OK) == 0;
}

std::optional<std::string> MakeStagingDirectory(const std::string& prefix, std::string* error) {
    // mkdtemp replaces the six trailing X's in place and creates the directory with mode 0700. For
    // example, prefix "/srv/door/.stage-" becomes something like "/srv/door/.stage-Ab3xQ9".
    std::string tmpl = prefix + "XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
        if (error) *error = Why();
        return std::nullopt;
    }
    return tmpl;
}

std::string MakeSymbolicLink(const std::string& target, const std::string& link) {
    return ::symlink(target.c_str(), link.c_str()) == 0 ? std::string() : Why();
}

std::string RenameEntry(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::string() : Why();
}

std::string SetMode(const std::string& path, unsigned mode) {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0 ? std::string() : Why();
}

std::string WriteNewFile(const std::string& path, const std::string& data, unsigned mode) {
    // With O_EXCL the open fails when anything already has that name, a symlink included, so an
    // existing file is never overwritten or followed.
    int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return Why();
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // A signal before any byte is written is retried. A zero-byte write on a non-empty request
        // counts as failure, so the loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The partly written file is unlinked, so no truncated file is left under the final
            // name.
            std::string why = n < 0 ? Why() : "short write";
            ::close(fd);
            ::unlink(path.c_str());
            return why;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data is forced to disk before the mode is set. A failure here also removes the file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string why = Why();
        ::unlink(path.c_str());
        return why;
    }
    // The umask may have taken bits away; the door directory's files have fixed modes.
    return SetMode(path, mode);
}

// It only unlinks, so it suits directories holding files and links. Failures at every step are
// ignored.
void RemoveFlatDirectory(const std::string& dir) {
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            ::unlink((dir + "/" + name).c_str());
        }
        ::closedir(d);
    }
    ::rmdir(dir.c_str());
}

void RemoveEntry(const std::string& path) {
    ::unlink(path.c_str());
}

namespace {

// A whole decimal number, for a user or group given by its id.
std::optional<unsigned> IdNumber(const std::string& s) {
    // Allowing nine digits at most keeps v below 10^9, so it cannot overflow a 32-bit unsigned.
    // Signs, spaces and empty text are rejected.
    if (s.empty() || s.size() > 9) return std::nullopt;
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v;
}

} // namespace

std::optional<Owner> LookUpOwner(const std::string& spec, std::string* error) {
    const auto colon = spec.find(':');
    // With no colon, substr(0, npos) takes the whole spec. "door:users" gives user "door" and
    // group "users". "1001" gives user "1001" and no group. "door:" gives an empty group, which is
    // treated as none.
    const std::string user = spec.substr(0, colon);
    const std::string groupName =
        colon == std::string::npos ? std::string() : spec.substr(colon + 1);
    Owner o;
    o.Name = spec;
    // The name is tried before the number, so a user whose name is all digits resolves by name.
    // The group defaults to that user's primary group.
    if (const passwd* pw = ::getpwnam(user.c_str())) {
        o.Uid = pw->pw_uid;
        o.Gid = pw->pw_gid;
    } else if (auto id = IdNumber(user)) {
        o.Uid = *id;
        const passwd* byId = ::getpwuid(*id);
        if (byId == nullptr && groupName.empty()) {
            if (error)
                *error =
                    "user " + user + " has no entry, so no group; name one (" + user + ":GROUP)";
            return std::nullopt;
        }
        if (byId) o.Gid = byId->pw_gid;
    } else {
        if (error)
            *error =
                "no user " + (user.empty() ? std::string("(empty)") : user) + " on this system";
        return std::nullopt;
    }
    // An explicit group replaces the primary group. It too is looked up by name first, then as a
    // number.
    if (!groupName.empty()) {
        if (const struct group* gr = ::getgrnam(groupName.c_str())) {
            o.Gid = gr->gr_gid;
        } else if (auto id = IdNumber(groupName)) {
            o.Gid = *id;
        } else {
            if (error) *error = "no group " + groupName + " on this system";
            return std::nullopt;
        }
    }
    return o;
}

std::string ChangeOwner(const std::string& path, const Owner& owner) {
    // lchown changes a symlink's own ownership rather than its target's.
    return ::lchown(path.c_str(), static_cast<uid_t>(owner.Uid), static_cast<gid_t>(owner.Gid)) == 0
               ? std::string()
               : Why();
}

bool RunningAsRoot() {
    // The effective uid decides this, so a setuid-root binary counts as root.
    return ::geteuid() == 0;
}

} // namespace zv::platform
