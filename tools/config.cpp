// zavvote-config: compiles the readable configuration text into VADEVOZ.CFG and prints an
// existing VADEVOZ.CFG back as text.
//
//   zavvote-config SOURCE.TXT VADEVOZ.CFG   compile
//   zavvote-config --dump VADEVOZ.CFG       print as text
//   zavvote-config --new-door DIR [--force] [--owner USER[:GROUP]]
//                                           a door directory from the installed template
//   zavvote-config --help                   the format and every field
//   zavvote-config --version

#include "config/config_file.h"
#include "config/config_text.h"
#include "config/config_warnings.h"
#include "config/new_door.h"
#include "main/usage.h"
#include "platform/dirs.h"
#include "platform/files.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The caller picks the stream and the exit code, so it can `return Usage(...)`: 2 on stderr for
// bad arguments, and 0 on stdout for help.
int Usage(std::ostream& out, int code) {
    out << "usage: zavvote-config SOURCE.TXT VADEVOZ.CFG   compile the text into the record\n"
           "       zavvote-config --dump VADEVOZ.CFG       print the record as text\n"
           "       zavvote-config --new-door DIR [--force] [--owner USER[:GROUP]]\n"
           "                                               make a door directory (default\n"
           "                                               configuration, ENGLISH.VDL, a link\n"
           "                                               to the installed zavvote); --force\n"
           "                                               writes them again in a door, keeping\n"
           "                                               changed ones as NAME.OLD; --owner\n"
           "                                               gives the directory and its files\n"
           "                                               to the BBS user (as root)\n"
           "       zavvote-config --help                   the text format and every field\n"
           "       zavvote-config --version                the version\n";
    return code;
}

// Any read, parse or write failure returns 1 after naming the file. Parse errors also give the
// source line. Warnings are printed but never stop the write.
int Compile(const std::string& source, const std::string& target) {
    auto text = zv::platform::ReadWholeFile(source);
    if (!text) {
        std::cerr << source << ": cannot be read\n";
        return 1;
    }
    zv::ConfigRecord record;
    zv::ConfigTextError error;
    if (!zv::CompileConfigText(*text, &record, &error)) {
        std::cerr << source << ":" << error.Line << ": " << error.Reason << "\n";
        return 1;
    }
    // The directory part of the target, trailing slash kept, is what the warnings are checked
    // against. For example, "/bbs/door/VADEVOZ.CFG" gives "/bbs/door/", and a bare "VADEVOZ.CFG"
    // gives "".
    const auto slash = target.rfind('/');
    const std::string doorDir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    for (const std::string& warning : zv::ConfigWarnings(record, doorDir))
        std::cerr << source << ": warning: " << warning << "\n";
    zv::ConfigBytes bytes = zv::EncodeConfigRecord(record);
    // The encoded bytes are viewed as characters for WriteWholeFile. Any nonzero result counts as
    // a failed write.
    if (zv::platform::WriteWholeFile(
            target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) !=
        0) {
        std::cerr << target << ": cannot be written\n";
        return 1;
    }
    return 0;
}

int Dump(const std::string& file) {
    auto data = zv::platform::ReadWholeFile(file);
    if (!data) {
        std::cerr << file << ": cannot be read\n";
        return 1;
    }
    // A file shorter than one record is refused with both sizes. A longer file is accepted, and
    // only its first kConfigRecordSize bytes are decoded.
    if (data->size() < zv::kConfigRecordSize) {
        std::cerr << file << ": " << data->size() << " bytes, a configuration has "
                  << zv::kConfigRecordSize << "\n";
        return 1;
    }
    std::span<const std::uint8_t, zv::kConfigRecordSize> bytes(
        reinterpret_cast<const std::uint8_t*>(data->data()), zv::kConfigRecordSize);
    std::cout << zv::DumpConfigText(zv::DecodeConfigRecord(bytes));
    return 0;
}

// The owner is looked up first, so a bad --owner fails before any template search or directory
// work. The template is located from this program's own path. MakeNewDoor's message goes to stdout
// on success and to stderr on failure.
int NewDoor(const std::string& dir, bool force, const std::string& ownerSpec) {
    std::optional<zv::platform::Owner> owner;
    if (!ownerSpec.empty()) {
        std::string why;
        owner = zv::platform::LookUpOwner(ownerSpec, &why);
        if (!owner) {
            std::cerr << "zavvote-config: --owner " << ownerSpec << ": " << why << "\n";
            return 1;
        }
    }
    zv::DoorTemplate from;
    std::string why;
    if (!zv::FindDoorTemplate(zv::platform::ExecutablePath(), &from, &why)) {
        std::cerr << "zavvote-config: " << why << "\n";
        return 1;
    }
    zv::NewDoorResult r = zv::MakeNewDoor(dir, force, from, owner);
    if (!r.Ok) {
        std::cerr << "zavvote-config: " << r.Message << "\n";
        return 1;
    }
    std::cout << r.Message;
    return 0;
}

} // namespace

// Dispatch depends on the argument count and the first argument. Compile is tried last and only
// when the first argument doesn't start with '-', so an unknown option falls through to usage with
// code 2.
int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        Usage(std::cout, 0);
        std::cout << "\n" << zv::ConfigTextHelp();
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << zv::ToolVersionText("zavvote-config");
        return 0;
    }
    if (argc == 3 && std::string_view(argv[1]) == "--dump") return Dump(argv[2]);
    if (argc >= 3 && std::string_view(argv[1]) == "--new-door") {
        bool force = false;
        std::string owner;
        // Options after DIR may each appear once. --owner consumes the next argument, which must
        // exist and be non-empty. A repeat, an unknown word or a missing owner gives usage with 2.
        for (int i = 3; i < argc; ++i) {
            const std::string_view a = argv[i];
            if (a == "--force" && !force)
                force = true;
            else if (a == "--owner" && owner.empty() && i + 1 < argc && argv[i + 1][0] != '\0')
                owner = argv[++i];
            else
                return Usage(std::cerr, 2);
        }
        return NewDoor(argv[2], force, owner);
    }
    if (argc == 3 && argv[1][0] != '-') return Compile(argv[1], argv[2]);
    return Usage(std::cerr, 2);
}
