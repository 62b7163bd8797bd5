// zavvote-lang: makes the door's language files (*.VDL) from readable sources and back.
//
//   zavvote-lang SOURCE.txt FILE.VDL     compile a source (UTF-8) into a language file
//   zavvote-lang --dump FILE.VDL         print a language file as source
//   zavvote-lang --check FILE            check that every string fits where the door shows it
//   zavvote-lang --version
#include "door/language_file.h"
#include "door/language_source.h"
#include "main/usage.h"
#include "platform/files.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using namespace zv;

// Prints the usage text to stderr and returns 2, the exit status main gives for bad arguments; for
// --help main prints it too but returns 0.
int Usage() {
    std::fputs("usage: zavvote-lang SOURCE.txt FILE.VDL   compile a language source\n"
               "       zavvote-lang --dump FILE.VDL       print a language file as source\n"
               "       zavvote-lang --check FILE          check string lengths against the "
               "screens\n"
               "       zavvote-lang --help | --version    this text | the version\n",
               stderr);
    return 2;
}

// On a failed read the path is reported and false is returned, which main turns into exit status
// 1; on success the whole file is moved into bytes.
bool ReadInput(const std::string& path, std::string& bytes) {
    auto data = platform::ReadWholeFile(path);
    if (!data) {
        std::fprintf(stderr, "zavvote-lang: cannot read %s\n", path.c_str());
        return false;
    }
    bytes = std::move(*data);
    return true;
}

// Only LanguageLoad::Ok counts as success; any other result prints the reason DecodeLanguage
// filled in.
bool DecodeFile(const std::string& path, const std::string& bytes, LanguageImage& image) {
    std::string reason;
    if (DecodeLanguage(bytes, image, &reason) == LanguageLoad::Ok) return true;
    std::fprintf(stderr, "zavvote-lang: %s: %s\n", path.c_str(), reason.c_str());
    return false;
}

// A positive error.Line gives the "path:line: message" form, so the failing source line can be
// found; otherwise only the path is shown.
bool CompileSource(const std::string& path, const std::string& bytes, LanguageImage& image) {
    SourceError error;
    if (CompileLanguageSource(bytes, image, error)) return true;
    if (error.Line > 0)
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), error.Line, error.Message.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.Message.c_str());
    return false;
}

// Lets --check take either form of a language: a compiled file is decoded, a source is compiled,
// and both end as the same image.
bool LoadImage(const std::string& path, LanguageImage& image) {
    std::string bytes;
    if (!ReadInput(path, bytes)) return false;
    // A language file starts with its version byte; anything else is taken as a source.
    if (!bytes.empty() && static_cast<unsigned char>(bytes[0]) == kLanguageVersion)
        return DecodeFile(path, bytes, image);
    return CompileSource(path, bytes, image);
}

// Returns 1 if any string does not fit and 0 otherwise; each problem is printed with kind in
// front.
int ReportPlaces(const std::string& path, const LanguageImage& image, const char* kind) {
    auto problems = CheckStringPlaces(image);
    for (const auto& p : problems)
        std::fprintf(stderr, "%s: %s: %s\n", path.c_str(), kind, p.c_str());
    return problems.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
        Usage();
        return 0;
    }
    if (first == "--version") {
        std::fputs(ToolVersionText("zavvote-lang").c_str(), stdout);
        return 0;
    }
    // --dump decodes only, so a source given here is rejected with the decoder's reason instead of
    // being compiled.
    if (first == "--dump") {
        if (argc != 3) return Usage();
        std::string bytes;
        if (!ReadInput(argv[2], bytes)) return 1;
        LanguageImage image;
        if (!DecodeFile(argv[2], bytes, image)) return 1;
        std::string source = DumpLanguageSource(image);
        std::fwrite(source.data(), 1, source.size(), stdout);
        return 0;
    }
    if (first == "--check") {
        if (argc != 3) return Usage();
        LanguageImage image;
        if (!LoadImage(argv[2], image)) return 1;
        return ReportPlaces(argv[2], image, "error");
    }
    // The compile form needs exactly two paths, and a first argument starting with '-' is an
    // unknown option, not a source name.
    if (argc != 3 || first.starts_with("-")) return Usage();
    std::string bytes;
    if (!ReadInput(argv[1], bytes)) return 1;
    LanguageImage image;
    if (!CompileSource(argv[1], bytes, image)) return 1;
    // Strings that do not fit are only warnings here: the file is still written and the exit
    // status stays 0.
    ReportPlaces(argv[1], image, "warning");
    if (platform::WriteWholeFile(argv[2], EncodeLanguage(image)) != 0) {
        std::fprintf(stderr, "zavvote-lang: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
