/*
 * Checks a record that the text form accepted for values the door will take literally but that
 * usually signal a mistake, and returns one sentence per finding. ConfigWarnings runs a fixed list
 * of checks on levels, names, the idle limit, the locked rate, colours and brackets. It then calls
 * CheckLanguage, which looks in the door directory for the language files. Nothing is changed or
 * refused here; each message says what the door will do with the value.
 */
#include "config/config_warnings.h"
#include "config/config_layout.h"

#include "platform/dirs.h"
#include "platform/fdlink.h"
#include "platform/files.h"

namespace zv {

namespace {

// Below this an idle limit throws callers out while they read a results screen.
constexpr int kShortestSensibleTimeout = 30;

// e.g. A.VDL and B.VDL give "A.VDL, B.VDL".
std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

void CheckLanguage(const ConfigRecord& r, const std::string& doorDir,
                   std::vector<std::string>& out) {
    // doorDir is used as a prefix, so it must end in / or be empty, as the header requires.
    const std::vector<std::string> files = platform::FindFiles(doorDir, "*.VDL");
    // A directory without language files or the door is not a door directory (yet).
    if (files.empty() && platform::KindOf(doorDir + "zavvote") == platform::EntryKind::Missing)
        return;
    // With exactly one language file the door uses it whatever the setting says.
    if (files.size() == 1) return;
    // An empty setting means DEFAULT, matching the field's help.
    const std::string name = r.DefaultLanguage.empty() ? "DEFAULT" : r.DefaultLanguage;
    if (!platform::FindFiles(doorDir, name + ".VDL").empty()) return;
    // Only reached when the wanted file is missing and the directory holds either no language
    // files beside the door's link, or several.
    const std::string where = doorDir.empty() ? "the current directory" : doorDir;
    out.push_back("DefaultLanguage " + name + ": there is no " + name + ".VDL in " + where +
                  (files.empty() ? "" : " (it holds " + Joined(files) + ")") +
                  "; a caller without a language of their own cannot start the door");
}

} // namespace

std::vector<std::string> ConfigWarnings(const ConfigRecord& r, const std::string& doorDir) {
    std::vector<std::string> out;
    if (r.SysopLevel == 0)
        out.push_back("SysopLevel 0 makes every caller the sysop (booth deletion, lock-outs, "
                      "the log); give the level your BBS gives its sysop");
    if (r.SysopName.empty())
        out.push_back("SysopName is empty: the main screens show no sysop and a local session "
                      "(/L) has a caller without a name");
    if (r.BbsName.empty())
        out.push_back("BbsName is empty: callers read \"Returning To \" with no name when they "
                      "leave");
    // Zero means no limit and is not warned; 1 to 29 are, e.g. 10 reads "10 seconds" and 1 reads
    // "1 second".
    if (r.InactivityTimeout > 0 && r.InactivityTimeout < kShortestSensibleTimeout)
        out.push_back("InactivityTimeout " + std::to_string(r.InactivityTimeout) +
                      " throws a caller out after " + std::to_string(r.InactivityTimeout) +
                      " second" + (r.InactivityTimeout == 1 ? "" : "s") +
                      " without a key, even while reading; 0 means no limit, 300 is usual");
    // A positive rate is compared with what the platform would round it to; any difference is
    // reported with that rate.
    if (r.LockedBaud < 0)
        out.push_back("LockedBaud " + std::to_string(r.LockedBaud) +
                      " is no rate; 0 uses the drop file's rate");
    else if (r.LockedBaud > 0 && platform::TtyNearestStandardRate(r.LockedBaud) != r.LockedBaud)
        out.push_back("LockedBaud " + std::to_string(r.LockedBaud) +
                      " is no line rate; the door would open the line at " +
                      std::to_string(platform::TtyNearestStandardRate(r.LockedBaud)) +
                      " (0 uses the drop file's rate)");
    // Frames alternate between ColourFrame and its bright form, ColourFrame + 8: from 8 on
    // one of the two blinks. Allowed, but rarely meant.
    if (r.ColourFrame >= 8)
        out.push_back("ColourFrame " + std::to_string(r.ColourFrame) +
                      " makes every frame blink (frames alternate between the colour and the "
                      "colour + 8); " +
                      std::to_string(r.ColourFrame & 7) +
                      " gives the same frames without blinking");
    // Text colours are drawn on the black background: black is invisible.
    for (const ConfigField& f : ConfigFields())
        if (f.TextColour && (FieldNumber(f, r) & 15) == 0)
            out.push_back(std::string(f.Name) + " " + std::to_string(FieldNumber(f, r)) +
                          " is black on the black background: that text cannot be read");
    // Only the low three bits of each colour are compared and a bright foreground passes: fore 4
    // on back 4 is warned, 12 on 4 is not, and 20 (4 with blink) on 4 is warned.
    if ((r.ColourBarFore & 7) == (r.ColourBarBack & 7) && (r.ColourBarFore & 8) == 0)
        out.push_back("ColourBarFore " + std::to_string(r.ColourBarFore) + " on ColourBarBack " +
                      std::to_string(r.ColourBarBack) +
                      ": the selection bar's text is the colour of the bar");
    if (r.BracketLeft == 0 || r.BracketRight == 0)
        out.push_back("BracketLeft or BracketRight is character 0: the answer boxes lose a side");
    // Run last, so a language warning ends the list.
    CheckLanguage(r, doorDir, out);
    return out;
}

} // namespace zv
