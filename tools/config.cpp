// zavvote-config: compiles the readable configuration text into VADEVOZ.CFG and prints an
// existing VADEVOZ.CFG back as text.
//
//   zavvote-config SOURCE.TXT VADEVOZ.CFG   compile
//   zavvote-config --dump VADEVOZ.CFG       print as text
//   zavvote-config --help                   the format and every field

#include "config/config_file.h"
#include "config/config_text.h"
#include "platform/files.h"

#include <iostream>
#include <string>
#include <string_view>

namespace {

int Usage(std::ostream& out, int code) {
    out << "usage: zavvote-config SOURCE.TXT VADEVOZ.CFG   compile the text into the record\n"
           "       zavvote-config --dump VADEVOZ.CFG       print the record as text\n"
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

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        Usage(std::cout, 0);
        std::cout << "\n" << zv::ConfigTextHelp();
        return 0;
    }
    if (argc == 3 && std::string_view(argv[1]) == "--dump") return Dump(argv[2]);
    if (argc == 3 && argv[1][0] != '-') return Compile(argv[1], argv[2]);
    return Usage(std::cerr, 2);
}
