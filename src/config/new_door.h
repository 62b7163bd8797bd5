// zavvote-config --new-door: a door directory made from the installed template (the default
// VADEVOZ.CFG, ENGLISH.VDL and a symbolic link to the installed door), all or nothing.
#pragma once

#include "platform/dirs.h"

#include <optional>
#include <string>

namespace zv {

// Where the template and the door binary are, found beside the tool that runs.
struct DoorTemplate {
    std::string Directory; // VADEVOZ.CFG and the language files, ends in "/"
    std::string Binary;    // the door the new directory links to
};

// The template of an installed tool (PREFIX/bin/zavvote-config -> PREFIX/share/zavvote/ and
// PREFIX/bin/zavvote), else of a build tree (BUILD/zavvote-config -> BUILD/door/ and
// BUILD/zavvote). `toolPath` is the tool's own file with links resolved. False when neither
// holds a template; *why then says where it looked.
bool FindDoorTemplate(const std::string& toolPath, DoorTemplate* found, std::string* why);

struct NewDoorResult {
    bool Ok = false;
    // What was made and how a BBS starts it, or why nothing was.
    std::string Message;
};

// Makes `dir` a door directory. An existing directory that holds a door is refused unless
// `force` (the configuration, language file and link are then written again; the database,
// log and lists stay; a configuration or language file that differs from the template is
// kept beside it as NAME.OLD, or NAME.YYYYMMDD-HHMMSS.OLD when that is taken). With `owner`
// the directory and every file in it are given to that user. Nothing is left half-made: new
// files are written under temporary names and renamed into place once all of them are there.
NewDoorResult MakeNewDoor(const std::string& dir, bool force, const DoorTemplate& from,
                          const std::optional<platform::Owner>& owner = std::nullopt);

// `s` quoted for a POSIX shell when it needs it.
std::string ShellQuoted(const std::string& s);

} // namespace zv
