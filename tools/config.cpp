// zavvote-config: compiles the readable configuration text into VADEVOZ.CFG and prints an
// existing VADEVOZ.CFG back as text.
//
//   zavvote-config SOURCE.TXT VADEVOZ.CFG   compile
//   zavvote-config --dump VADEVOZ.CFG       print as text
//   zavvote-config --new-door DIR [--force] a door directory from the installed template
//   zavvote-config --help                   the format and every field

#include "config/config_file.h"
#include "config/config_text.h"
#include "config/new_door.h"
#include "platform/dirs.h"
#include "platform/files.h"

#include <iostream>
#include <string>
#include <string_view>

namespace {

int Usage(std::ostream& out, int code) {
    out << "usage: zavvote-config SOURCE.TXT VADEVOZ.CFG   compile the text into the record\n"
           "       zavvote-config --dump VADEVOZ.CFG       print the record as text\n"
           "       zavvote-config --new-door DIR [--force] make a door directory (default\n"
           "                                               configuration, ENGLISH.VDL, a link\n"
           "                                               to the installed zavvote)\n"
           "       zavvote-config --help                   the text format and every field\n";
    return code;
}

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
    // Frames alternate between ColourFrame and its bright form, ColourFrame + 8: from 8 on
    // one of the two blinks. Allowed, but rarely meant.
    if (record.ColourFrame >= 8)
        std::cerr << source << ": warning: ColourFrame " << int(record.ColourFrame)
                  << " makes every frame blink (frames alternate between the colour and "
                  << "the colour + 8); " << (record.ColourFrame & 7)
                  << " gives the same frames without blinking\n";
    zv::ConfigBytes bytes = zv::EncodeConfigRecord(record);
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

int NewDoor(const std::string& dir, bool force) {
    zv::DoorTemplate from;
    std::string why;
    if (!zv::FindDoorTemplate(zv::platform::ExecutablePath(), &from, &why)) {
        std::cerr << "zavvote-config: " << why << "\n";
        return 1;
    }
    zv::NewDoorResult r = zv::MakeNewDoor(dir, force, from);
    if (!r.Ok) {
        std::cerr << "zavvote-config: " << r.Message << "\n";
        return 1;
    }
    std::cout << r.Message;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        Usage(std::cout, 0);
        std::cout << "\n" << zv::ConfigTextHelp();
        return 0;
    }
    if (argc == 3 && std::string_view(argv[1]) == "--dump") return Dump(argv[2]);
    if ((argc == 3 || argc == 4) && std::string_view(argv[1]) == "--new-door") {
        if (argc == 4 && std::string_view(argv[3]) != "--force") return Usage(std::cerr, 2);
        return NewDoor(argv[2], argc == 4);
    }
    if (argc == 3 && argv[1][0] != '-') return Compile(argv[1], argv[2]);
    return Usage(std::cerr, 2);
}
