/*
 * Walks Cfg.Arguments once, upper-cases each switch and acts on its second character, so a later
 * switch overrides an earlier one with the same letter. Values come from the rest of the argument,
 * read through ReadNumber or kept as text.
 */
#include "config/command_line.h"

#include "config/drop_files.h"
#include "config/settings.h"
#include "platform/files.h"
#include "platform/text.h"

#include <cstddef>
#include <string>

namespace zv {

void ParseCommandLine() {
    for (const std::string& raw : Cfg.Arguments) {
        // An argument shorter than two characters, or not starting with / or -, is skipped.
        if (raw.size() < 2 || (raw[0] != '/' && raw[0] != '-')) continue;
        const std::string arg = UpperAscii(raw);
        const char letter = arg[1];
        const std::string_view value = std::string_view(arg).substr(2);
        switch (letter) {
        case 'A':
            Cfg.RunMode = kRunAutoVote;
            // /A alone, or with a first digit outside 2-4, selects kRunAutoVote; /A3 sets RunMode
            // to 3.
            if (!value.empty() && value[0] >= '2' && value[0] <= '4')
                Cfg.RunMode = static_cast<std::uint8_t>(value[0] - '0');
            break;
        case 'B':
            Cfg.CommandLineBaud = ReadNumber(value);
            break;
        case 'C':
            // The number is narrowed to 8 bits, so /C257 becomes port 1.
            Caller.ComPort = static_cast<std::uint8_t>(ReadNumber(value));
            break;
        case 'F': {
            // Keeps the name before the first dot, cut to 8 characters: /Fvotes.dat becomes VOTES.
            std::string_view name = value.substr(0, value.find('.'));
            Cfg.FileBaseName = std::string(name.substr(0, 8));
            break;
        }
        case 'L':
            Cfg.LocalSwitch = true;
            break;
        case 'N':
            Caller.NodeNumber = static_cast<std::uint8_t>(ReadNumber(value));
            break;
        case 'P': {
            // A path keeps its case: upper-casing a POSIX path would point elsewhere.
            std::string path = platform::DosToPosixPath(std::string_view(raw).substr(2));
            // A trailing slash is added so file names can be appended; an empty result becomes
            // "/".
            if (path.empty() || path.back() != '/') path += '/';
            Cfg.DropFilePath = std::move(path);
            break;
        }
        case 'S':
            Caller.SecurityLevel = static_cast<std::uint16_t>(ReadNumber(value));
            break;
        case 'T':
            Cfg.TelnetMode = true;
            break;
        case 'U':
            Cfg.Utf8Mode = true;
            break;
        case 'V':
            Cfg.LocalDisplayOff = true;
            break;
        case 'W':
            Cfg.KeepNetworkDos = true;
            break;
        default:
            break;
        }
    }
}

} // namespace zv
