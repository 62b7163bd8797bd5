// Directories and links for the tools that set up a door directory: what an entry is, real
// paths, a private staging directory, links and renames. Errors come back as the system's own
// words (an empty string means success), since a person reads them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zv::platform {

enum class EntryKind { Missing, File, Directory, Other, BrokenLink };

// What `path` is once symbolic links are followed; BrokenLink when a link leads nowhere.
EntryKind KindOf(const std::string& path);
// The path with every link and "." / ".." resolved, when it exists.
std::optional<std::string> RealPath(const std::string& path);
// The running program's own file, links resolved.
std::string ExecutablePath();
// Whether this user may create entries in the directory.
bool CanWriteDirectory(const std::string& dir);

// A new, empty directory `prefix` + six random characters; its path, or nullopt with *error.
std::optional<std::string> MakeStagingDirectory(const std::string& prefix, std::string* error);
std::string MakeSymbolicLink(const std::string& target, const std::string& link);
std::string RenameEntry(const std::string& from, const std::string& to);
std::string SetMode(const std::string& path, unsigned mode);
// Writes a new file (it must not exist yet) with `mode`.
std::string WriteNewFile(const std::string& path, const std::string& data, unsigned mode);
// Removes a directory the caller made, with the plain files and links in it.
void RemoveFlatDirectory(const std::string& dir);
// Removes one file or link; a missing one is fine.
void RemoveEntry(const std::string& path);

// A user (and group) that files are given to.
struct Owner {
    unsigned Uid = 0;
    unsigned Gid = 0;
    std::string Name; // as the person wrote it, for messages
};
// "USER" (with that user's own group) or "USER:GROUP", by name or number; nullopt with *error
// when the user or group is unknown.
std::optional<Owner> LookUpOwner(const std::string& spec, std::string* error);
// Gives `path` to `owner`; a symbolic link itself is changed, not what it points to.
std::string ChangeOwner(const std::string& path, const Owner& owner);
// Whether the program runs with root's rights (only root can give files away).
bool RunningAsRoot();

} // namespace zv::platform
