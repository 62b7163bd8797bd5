/*
 * Sets up a door directory from a template: the configuration record and the English language file
 * are copied, and a symbolic link named zavvote points at the door binary. FindDoorTemplate looks
 * for the template beside the tool, first in an installed share directory, then in a build tree,
 * and its result feeds MakeNewDoor. MakeNewDoor reads the template whole into a plan of entries,
 * writes the plan into a hidden staging directory, optionally gives it to an owner, and only then
 * renames into place. For an existing directory the entries are renamed one by one, with the
 * sysop's changed files kept under backup names first; for a missing one the whole staged
 * directory is renamed to its final name.
 */
#include "config/new_door.h"

#include "config/file_names.h"
#include "platform/clock.h"
#include "platform/dirs.h"
#include "platform/files.h"

#include <cstdio>

#include <utility>
#include <vector>

namespace zv {

namespace {

// The names of the three entries a door gets; a template directory must hold the first two as
// regular files.
constexpr const char* kConfigName = kConfigFileName;
constexpr const char* kLanguageName = "ENGLISH.VDL";
constexpr const char* kLinkName = "zavvote";

// "/srv/door" gives "/srv", "/door" gives "/" and a bare "door" gives ".".
std::string Parent(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Trailing slashes go first so the last path part is the door's own name: "/srv/door//" becomes
// "/srv/door", while "/" stays as it is. A relative path gets the current directory as returned by
// CurrentDirectory in front of it.
std::string Absolute(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!path.empty() && path.front() == '/') return path;
    std::string cwd = platform::CurrentDirectory();
    return cwd + path;
}

// dir ends in a slash, so the names join straight on. All three must be regular files or found is
// left unchanged; the binary is stored as RealPath resolves it when that succeeds, so the link
// made later points at the binary itself rather than at another link.
bool TemplateAt(const std::string& dir, const std::string& binary, DoorTemplate* found) {
    if (platform::KindOf(dir + kConfigName) != platform::EntryKind::File ||
        platform::KindOf(dir + kLanguageName) != platform::EntryKind::File ||
        platform::KindOf(binary) != platform::EntryKind::File)
        return false;
    found->Directory = dir;
    found->Binary = platform::RealPath(binary).value_or(binary);
    return true;
}

// The names of door files already in `dir` (any case), for the refusal.
std::string DoorFilesIn(const std::string& dir) {
    std::string found;
    const std::string base = kDefaultFileBaseName;
    for (const std::string& pattern :
         {std::string(kConfigName), "*" + std::string(kLanguageExt), base + kBoothIndexExt,
          base + kUsersExt, std::string("zavvote")}) {
        for (const std::string& name : platform::FindFiles(dir + "/", pattern)) {
            if (!found.empty()) found += ", ";
            found += name;
        }
    }
    // When no pattern matched, an entry named zavvote of any kind, a broken link included, still
    // makes the directory count as holding a door.
    if (found.empty() && platform::KindOf(dir + "/" + kLinkName) != platform::EntryKind::Missing)
        found = kLinkName;
    return found;
}

// One entry of the plan, written into the staging directory under Name and later renamed into
// place.
struct Planned {
    std::string Name;
    std::string Data; // a file's bytes, or the link's target
    bool IsLink = false;
};

// Writes every entry of `plan` into the staging directory `stage`.
std::string WriteAll(const std::string& stage, const std::vector<Planned>& plan) {
    // Stops at the first entry that fails and returns its path with the reason; an empty string
    // means every entry was written. Files get mode 0644.
    for (const Planned& p : plan) {
        const std::string path = stage + "/" + p.Name;
        std::string why = p.IsLink ? platform::MakeSymbolicLink(p.Data, path)
                                   : platform::WriteNewFile(path, p.Data, 0644);
        if (!why.empty()) return path + ": " + why;
    }
    return {};
}

// The link's path, quoted for a shell only when it holds characters outside ShellQuoted's plain
// set.
std::string StartLine(const std::string& dir) {
    return ShellQuoted(dir + "/" + kLinkName);
}

// A free name beside `name` for the sysop's own version of it.
std::string BackupName(const std::string& dir, const std::string& name) {
    // With VADEVOZ.CFG.OLD free the backup is just that; otherwise the current time is stamped
    // into the name, and -2, -3 and so on are added until a name is missing from the directory.
    const std::string plain = name + ".OLD";
    if (platform::KindOf(dir + "/" + plain) == platform::EntryKind::Missing) return plain;
    const platform::DateTime t = platform::Now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second);
    std::string dated = name + "." + stamp + ".OLD";
    for (int n = 2; platform::KindOf(dir + "/" + dated) != platform::EntryKind::Missing; ++n)
        dated = name + "." + stamp + "-" + std::to_string(n) + ".OLD";
    return dated;
}

// Each file of `plan` that `dir` holds with other contents is kept under a backup name: the
// backups are put in front of the plan, so they are in place before the files are replaced.
// Returns what was kept, one line each.
std::string KeepChangedFiles(const std::string& dir, std::vector<Planned>& plan) {
    std::vector<Planned> backups;
    std::string kept;
    for (const Planned& p : plan) {
        // Links are never backed up, and a file that is absent or already equal to the template is
        // left alone.
        if (p.IsLink) continue;
        auto old = platform::ReadWholeFile(dir + "/" + p.Name);
        if (!old || *old == p.Data) continue;
        const std::string backup = BackupName(dir, p.Name);
        auto earlier = platform::ReadWholeFile(dir + "/" + p.Name + ".OLD");
        // If the plain .OLD already holds exactly the sysop's version, no second copy is made; the
        // file is still replaced.
        if (earlier && *earlier == *old) {
            kept += "  " + p.Name + " differed from the shipped one; it is already kept as " +
                    p.Name + ".OLD\n";
            continue;
        }
        kept += "  " + p.Name + " differed from the shipped one: yours is kept as " + backup + "\n";
        backups.push_back({backup, std::move(*old), false});
    }
    // Backups go first, so when entries are renamed in plan order each backup lands before the
    // file it preserves is overwritten.
    plan.insert(plan.begin(), backups.begin(), backups.end());
    return kept;
}

// Gives the directory and the entries of `plan` in it to `owner`.
std::string GiveAway(const std::string& dir, const std::vector<Planned>& plan,
                     const platform::Owner& owner) {
    // The directory first, then each planned entry, backups included, stopping at the first
    // failure with the path that failed.
    std::string why = platform::ChangeOwner(dir, owner);
    if (!why.empty()) return dir + ": " + why;
    for (const Planned& p : plan) {
        why = platform::ChangeOwner(dir + "/" + p.Name, owner);
        if (!why.empty()) return dir + "/" + p.Name + ": " + why;
    }
    return {};
}

// again is true when the directory already held door files. The runuser prefix uses the owner name
// up to its first colon, so "bbs:bbs" gives "bbs".
std::string Success(const std::string& dir, const DoorTemplate& from, bool again,
                    const std::string& kept, const std::optional<platform::Owner>& owner) {
    std::string m =
        (again ? "Wrote the door files again in " : "Made the door directory ") + dir + ":\n";
    m += "  VADEVOZ.CFG   the default configuration (to make it yours: zavvote-config --dump\n"
         "                it > board.txt, edit board.txt, zavvote-config board.txt VADEVOZ.CFG)\n";
    m += "  ENGLISH.VDL   the language file (other languages in " + from.Directory + ")\n";
    m += "  zavvote       a link to " + from.Binary + "\n";
    if (!kept.empty()) m += "Kept beside them:\n" + kept;
    if (owner)
        m += "The directory and its files belong to " + owner->Name + ".\n";
    else if (platform::RunningAsRoot())
        m += "They belong to root. Give them to the BBS user that runs doors (BBSUSER), or\n"
             "make the door with --owner BBSUSER:\n"
             "  chown -R BBSUSER: " +
             ShellQuoted(dir) + "\n";
    else
        m += "Give the BBS user that runs doors write access to it.\n";
    m += "The BBS starts the door with (NODEDIR: the directory the BBS writes the drop file to):\n";
    m += "  " + StartLine(dir) + " /PNODEDIR\n";
    // Tried as the BBS user, so the files the session makes are that user's too.
    const std::string as =
        owner ? "runuser -u " + ShellQuoted(owner->Name.substr(0, owner->Name.find(':'))) + " -- "
              : "";
    m += "Try it on this terminal first: cd " + ShellQuoted(dir) + " && " + as + "./zavvote /L\n";
    return m;
}

NewDoorResult Fail(std::string why) {
    return {false, std::move(why)};
}

} // namespace

// Strings of letters, digits and / . _ - + : = pass unchanged; anything else, the empty string
// included, is wrapped in single quotes, each quote inside written as '\'' so it's becomes
// 'it'\''s'.
std::string ShellQuoted(const std::string& s) {
    bool plain = !s.empty();
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ':' || c == '=';
        if (!ok) plain = false;
    }
    if (plain) return s;
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// For a tool at /usr/bin/zavvote-config, bin is /usr/bin, the installed template is
// /usr/share/zavvote/ and the binary /usr/bin/zavvote; the build-tree fallback is /usr/bin/door/.
// why is optional and filled only when both fail.
bool FindDoorTemplate(const std::string& toolPath, DoorTemplate* found, std::string* why) {
    const std::string bin = Parent(toolPath);
    const std::string installed = Parent(bin) + "/share/zavvote/";
    if (TemplateAt(installed, bin + "/zavvote", found)) return true;
    if (TemplateAt(bin + "/door/", bin + "/zavvote", found)) return true;
    if (why)
        *why = "no door template: neither " + installed + " (an installed zavvote) nor " + bin +
               "/door/ (a build tree) holds VADEVOZ.CFG and ENGLISH.VDL beside the zavvote binary";
    return false;
}

NewDoorResult MakeNewDoor(const std::string& dirArg, bool force, const DoorTemplate& from,
                          const std::optional<platform::Owner>& owner) {
    if (dirArg.empty()) return Fail("--new-door needs the directory to make");
    const std::string dir = Absolute(dirArg);

    // The template is read whole first: an unreadable one stops everything before a write.
    std::vector<Planned> plan;
    // Reading the template first means a missing or unreadable file fails before any staging entry
    // is made.
    for (const char* name : {kConfigName, kLanguageName}) {
        auto data = platform::ReadWholeFile(from.Directory + name);
        if (!data) return Fail("the template file " + from.Directory + name + " cannot be read");
        plan.push_back({name, std::move(*data), false});
    }
    plan.push_back({kLinkName, from.Binary, true});

    // An existing directory is updated in place; a missing path goes on to be created below;
    // anything else is refused.
    switch (platform::KindOf(dir)) {
    case platform::EntryKind::BrokenLink:
        return Fail(dir + " is a symbolic link to nothing that exists; remove it or make what it "
                          "points to first");
    case platform::EntryKind::File:
    case platform::EntryKind::Other:
        return Fail(dir + " exists and is not a directory");
    case platform::EntryKind::Directory: {
        // Work happens on the resolved path, so a directory reached through a symbolic link is
        // filled at its target.
        const std::string real = platform::RealPath(dir).value_or(dir);
        const std::string held = DoorFilesIn(real);
        // With force, only the planned entries are written; nothing else in the directory is
        // removed.
        if (!held.empty() && !force)
            return Fail(dir + " already holds a door (" + held +
                        "); --force writes its configuration, language file and link again "
                        "and keeps its database, log and lists");
        const std::string link = real + "/" + kLinkName;
        // Refused before anything is staged, since the link's rename could not replace a
        // directory.
        if (platform::KindOf(link) == platform::EntryKind::Directory)
            return Fail(link + " is a directory; the door's link cannot take its place");
        if (!platform::CanWriteDirectory(real)) return Fail(dir + " is not writable for this user");
        // Staged inside the directory itself, so each rename into place is atomic.
        std::string why;
        auto stage = platform::MakeStagingDirectory(real + "/.zavvote-new-", &why);
        if (!stage) return Fail(dir + ": " + why + "; nothing was written");
        // Backups are decided before writing so they are staged with the rest of the plan.
        const std::string kept = KeepChangedFiles(real, plan);
        why = WriteAll(*stage, plan);
        if (why.empty() && owner) why = GiveAway(*stage, plan, *owner);
        // Up to here only the staging directory has been touched, so removing it leaves the door
        // directory as it was.
        if (!why.empty()) {
            platform::RemoveFlatDirectory(*stage);
            return Fail(why + "; nothing was written");
        }
        for (const Planned& p : plan) {
            why = platform::RenameEntry(*stage + "/" + p.Name, real + "/" + p.Name);
            // A failure partway leaves the entries already renamed in place, so this message does
            // not say nothing was written.
            if (!why.empty()) {
                platform::RemoveFlatDirectory(*stage);
                return Fail(real + "/" + p.Name + ": " + why);
            }
        }
        platform::RemoveFlatDirectory(*stage);
        if (owner) {
            // The rest of the directory too: files a trial session run as root left behind.
            why = platform::ChangeOwner(real, *owner);
            // Every entry FindFiles lists under "*", database and log included; each ChangeOwner
            // runs only while no earlier one failed, and the message notes the door files are
            // already written.
            for (const std::string& name : platform::FindFiles(real + "/", "*"))
                if (why.empty()) why = platform::ChangeOwner(real + "/" + name, *owner);
            if (!why.empty()) return Fail(real + ": " + why + " (the door files are written)");
        }
        return {true, Success(dir, from, !held.empty(), kept, owner)};
    }
    case platform::EntryKind::Missing:
        break;
    }

    // dir is absolute here, so the part after its last slash below is the door's own name.
    const std::string parent = Parent(dir);
    switch (platform::KindOf(parent)) {
    case platform::EntryKind::Directory:
        break;
    case platform::EntryKind::Missing:
    case platform::EntryKind::BrokenLink:
        return Fail("cannot make " + dir + ": the parent directory " + parent +
                    " does not exist; make it first (mkdir -p " + ShellQuoted(parent) + ")");
    default:
        return Fail("cannot make " + dir + ": " + parent + " is not a directory");
    }
    if (!platform::CanWriteDirectory(parent))
        return Fail("cannot make " + dir + ": the parent directory " + parent +
                    " is not writable for this user");
    // The whole directory is made under a hidden name and renamed into place at the end.
    const std::string base = dir.substr(dir.rfind('/') + 1);
    std::string why;
    // The stage sits in the parent under a dot name built from the door's name, so the final
    // rename stays within one directory.
    auto stage = platform::MakeStagingDirectory(parent + "/." + base + ".new-", &why);
    if (!stage) return Fail(parent + ": " + why + "; nothing was written");
    why = WriteAll(*stage, plan);
    // The staging directory gets mode 0755 before it takes the door's name.
    if (why.empty()) why = platform::SetMode(*stage, 0755);
    if (why.empty() && owner) why = GiveAway(*stage, plan, *owner);
    // The whole staged directory is renamed last, so dir appears only with every entry in it; any
    // earlier failure removes the stage and leaves nothing at dir.
    if (why.empty()) why = platform::RenameEntry(*stage, dir);
    if (!why.empty()) {
        platform::RemoveFlatDirectory(*stage);
        return Fail(why + "; nothing was written");
    }
    return {true, Success(dir, from, false, {}, owner)};
}

} // namespace zv
