/*
 * Loads the door's configuration. LoadConfiguration resets the settings that switches can change,
 * parses the command line, and looks for the configuration file in the working directory and then
 * the program directory. It checks the version byte and reads one fixed-size record.
 * DecodeConfigRecord turns the bytes into a ConfigRecord by walking the ConfigFields table,
 * EncodeConfigRecord does the reverse through the same table, and ApplyConfigRecord copies the
 * fields into Cfg. Each failure is noted for the sysop and shown locally before the program ends.
 */
#include "config/config_file.h"

#include "config/command_line.h"
#include "config/config_layout.h"
#include "config/drop_files.h"
#include "config/file_names.h"
#include "config/settings.h"
#include "config/sysop_notice.h"
#include "localscreen/local_screen.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/exit.h"

#include "platform/files.h"
#include <algorithm>

namespace zv {

namespace {

using Bytes = std::span<const std::uint8_t, kConfigRecordSize>;

// A stored length beyond the field's capacity is cut to the capacity.
std::string GetString(Bytes b, std::size_t at, std::size_t capacity) {
    // A length byte is followed by the characters: a length byte of 40 in a 30-character field
    // gives 30 characters.
    std::size_t len = std::min<std::size_t>(b[at], capacity);
    return std::string(reinterpret_cast<const char*>(b.data() + at + 1), len);
}

// Writes the length and at most capacity characters; the bytes after them keep their old values,
// which are zero in a fresh record.
void PutString(ConfigBytes& b, std::size_t at, std::size_t capacity, const std::string& s) {
    std::size_t len = std::min(s.size(), capacity);
    b[at] = static_cast<std::uint8_t>(len);
    for (std::size_t i = 0; i < len; ++i)
        b[at + 1 + i] = static_cast<std::uint8_t>(s[i]);
}

// The configuration is read before the port is open: the sysop alone sees these. Whether
// the caller is on the standard streams is not known yet, so only a local session (/L) may
// take the controlling terminal.
[[noreturn]] void ConfigurationFailure(std::string_view lines, int pauseMs) {
    // The message is shown, held on screen for pauseMs, and the program then ends with exit code
    // 0.
    Screen().Write(lines);
    PresentToSysop(!Cfg.LocalSwitch);
    platform::SleepMs(pauseMs);
    platform::EndProgram(0);
}

} // namespace

ConfigRecord DecodeConfigRecord(Bytes b) {
    ConfigRecord r;
    r.Version = b[0];
    for (const ConfigField& f : ConfigFields()) {
        const std::uint8_t* at = &b[f.Offset];
        if (f.Str) {
            r.*f.Str = GetString(b, f.Offset, static_cast<std::size_t>(f.Max));
        } else if (f.OnlyOneIsOn) {
            // Only a stored 1 counts as on; any other byte reads as 0.
            SetFieldNumber(f, *at == 1 ? 1 : 0, &r);
        } else {
            // The field's width picks a little-endian 32-bit or 16-bit value or a single byte.
            SetFieldNumber(f,
                           f.Width == 4   ? static_cast<std::int32_t>(GetLe32(at))
                           : f.Width == 2 ? GetLe16(at)
                                          : *at,
                           &r);
        }
    }
    return r;
}

ConfigBytes EncodeConfigRecord(const ConfigRecord& r) {
    ConfigBytes b{};
    b[0] = r.Version;
    for (const ConfigField& f : ConfigFields()) {
        std::uint8_t* at = &b[f.Offset];
        // A number is cut to its field's width: 300 stored in a one-byte field reads back as 44.
        const auto n = static_cast<std::uint32_t>(FieldNumber(f, r));
        if (f.Str)
            PutString(b, f.Offset, static_cast<std::size_t>(f.Max), r.*f.Str);
        else if (f.Width == 4)
            PutLe32(at, n);
        else if (f.Width == 2)
            PutLe16(at, static_cast<std::uint16_t>(n));
        else
            *at = static_cast<std::uint8_t>(n);
    }
    return b;
}

void ApplyConfigRecord(const ConfigRecord& r) {
    for (const ConfigField& f : ConfigFields()) {
        // A field may feed several Cfg targets. Strings are cut to the field's Max once more.
        if (f.CfgStr) Cfg.*f.CfgStr = (r.*f.Str).substr(0, static_cast<std::size_t>(f.Max));
        if (f.CfgFlag) Cfg.*f.CfgFlag = FieldNumber(f, r) != 0;
        if (f.CfgU8) Cfg.*f.CfgU8 = static_cast<std::uint8_t>(FieldNumber(f, r));
        if (f.CfgU16) Cfg.*f.CfgU16 = static_cast<std::uint16_t>(FieldNumber(f, r));
        if (f.CfgI32) Cfg.*f.CfgI32 = static_cast<std::int32_t>(FieldNumber(f, r));
    }
    if (Cfg.DefaultLanguage.empty()) Cfg.DefaultLanguage = "DEFAULT";
    // Keeping the link open turns UseFossil on, whatever the file says for it.
    if (Cfg.FossilKeepOpen) Cfg.UseFossil = true;
}

void LoadConfiguration() {
    // These defaults are set before ParseCommandLine so that the switches can change them.
    Cfg.FileBaseName = kDefaultFileBaseName;
    Caller.SecurityLevel = 0;
    Caller.ComPort = 0;
    Cfg.MaxTimeLeft = 999;
    Cfg.KeepNetworkDos = false;
    Cfg.LocalDisplayOff = false;
    Cfg.LocalSwitch = false;
    Cfg.CommandLineBaud = 0;

    ParseCommandLine();

    // The door only reads the file, so it is opened for reading: a write-protected
    // configuration is still found.
    platform::File file;
    const std::string here = platform::ResolvePath("", kConfigFileName);
    std::string path = here;
    // First the working directory, then Cfg.ProgramDir.
    if (file.Open(path, platform::OpenMode::Read) != 0) {
        path = platform::ResolvePath(Cfg.ProgramDir, kConfigFileName);
        if (file.Open(path, platform::OpenMode::Read) != 0) {
            // One that is there but cannot be opened is not missing: say which.
            if (platform::IsRegularFile(here) || platform::IsRegularFile(path)) {
                // The note names whichever of the two files exists, the working-directory one
                // first.
                const std::string& there = platform::IsRegularFile(here) ? here : path;
                NoteForSysop(FullPath(there) +
                             " cannot be read; give the user the door runs as read access to it");
            } else {
                const std::string where =
                    FullPath(here) == FullPath(path)
                        ? FullPath(path) + " does not exist"
                        : "neither " + FullPath(here) + " nor " + FullPath(path) + " exists";
                NoteForSysop("no configuration: " + where +
                             "; make one with zavvote-config (zavvote-config --new-door DIR "
                             "makes a whole door directory)");
            }
            ConfigurationFailure("\aERROR!  Unable to locate " + path +
                                     "!\r\nPlease run zavvote-config to create a new one.\r\n",
                                 2000);
        }
    }

    const std::string rewrite = "; write it again with zavvote-config SOURCE.TXT " +
                                FullPath(path) +
                                " (zavvote-config --dump prints a good one as text)";
    std::uint8_t version = 0;
    // The version byte is read on its own first, so an empty, unreadable or wrong-version file
    // gets its own message.
    if (const int readError = file.Read(&version, 1); readError != 0 || version != kConfigVersion) {
        std::string what;
        if (file.Size() == 0)
            what = " is empty";
        else if (readError != 0)
            what = " cannot be read (error " + std::to_string(readError) + ")";
        else
            what = " is not a version " + std::to_string(kConfigVersion) +
                   " configuration (version byte " + std::to_string(version) + ")";
        NoteForSysop(FullPath(path) + what + rewrite);
        ConfigurationFailure("\aERROR!  An invalid version of VADEVOZ.CFG is being used!\r\n\r\n"
                             "Please run zavvote-config and the configuration file will be "
                             "updated.\r\n",
                             2300);
    }

    ConfigBytes bytes{};
    // The record starts with the version byte, so reading restarts at offset 0. A file shorter
    // than kConfigRecordSize makes the read fail.
    int err = file.Seek(0);
    if (err == 0) err = file.Read(bytes.data(), bytes.size());
    if (err != 0) {
        // The size is clamped to 0 so a negative Size result does not show up in the note.
        NoteForSysop(FullPath(path) + " is " +
                     std::to_string(std::max<std::int64_t>(file.Size(), 0)) +
                     " bytes, a configuration has " + std::to_string(kConfigRecordSize) + rewrite);
        ConfigRunError(err);
    }
    file.Close();

    ApplyConfigRecord(DecodeConfigRecord(bytes));
    // A /B rate takes the place of the locked rate from the file.
    if (Cfg.CommandLineBaud != 0) Cfg.LockedBaud = Cfg.CommandLineBaud;

    // The port table always gets these values, whatever the file holds.
    Cfg.PortTable = {PortEntry{0x3F8, 4}, PortEntry{0x2F8, 3}, PortEntry{0x3E8, 4},
                     PortEntry{0x2E8, 3}};
    Caller.LocalMode = Cfg.LocalSwitch;
}

} // namespace zv
