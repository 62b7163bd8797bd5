// Fuzz target: language files and language sources. The input goes through the whole load,
// the personal load over a table already holding a language, and the source compiler. None
// may read or write out of bounds; whatever loads must hold only strings inside the text
// area, and whatever compiles must come back the same through a dump.
#include "door/language_file.h"
#include "door/language_source.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zv::fuzz {

namespace {

void CheckTable(const LanguageTable& t) {
    if (t.TextLength > kLanguageTextSize || t.LanguageName.size() > kLanguageNameMax) std::abort();
    for (int n = 1; n <= kLanguageStrings; ++n) {
        std::string_view s = t.String(n);
        if (s.size() > kLanguageStringMax) std::abort();
        if (!s.empty() &&
            (s.data() < t.Text.data() || s.data() + s.size() > t.Text.data() + t.TextLength))
            std::abort();
    }
}

} // namespace

int FuzzLanguageFile(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    LanguageTable whole;
    if (LoadWholeTable(in, whole, nullptr) == LanguageLoad::Ok) {
        CheckTable(whole);
        // The personal load over itself keeps every string it replaces or keeps.
        LanguageTable personal = whole;
        if (LoadPersonalTable(in, personal, nullptr) == LanguageLoad::Ok) {
            CheckTable(personal);
            for (int n = 1; n <= kLanguageStrings; ++n)
                if (n != kPersonalLast && personal.String(n) != whole.String(n)) std::abort();
        }
        LanguageImage image;
        if (DecodeLanguage(in, image, nullptr) != LanguageLoad::Ok) std::abort();
        LanguageImage again;
        SourceError error;
        if (CompileLanguageSource(DumpLanguageSource(image), again, error)) {
            for (int n = 1; n <= kLanguageStrings; ++n)
                if (again.Strings[static_cast<std::size_t>(n)] !=
                    image.Strings[static_cast<std::size_t>(n)])
                    std::abort();
        } else if (error.Message.empty()) {
            std::abort();
        }
    }
    // Over a table holding a language of its own, as a caller's language is loaded.
    LanguageTable over;
    over.TextLength = 300;
    for (int n = 1; n <= kLanguageStrings; ++n)
        over.Offsets[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(2 * (n - 1));
    if (LoadPersonalTable(in, over, nullptr) == LanguageLoad::Ok) CheckTable(over);

    LanguageImage compiled;
    SourceError error;
    if (CompileLanguageSource(in, compiled, error)) {
        std::string bytes = EncodeLanguage(compiled);
        LanguageImage back;
        if (DecodeLanguage(bytes, back, nullptr) != LanguageLoad::Ok) std::abort();
        if (EncodeLanguage(back) != bytes) std::abort();
        (void)CheckStringPlaces(compiled);
    } else if (error.Message.empty() || error.Line < 0) {
        std::abort();
    }
    return 0;
}

} // namespace zv::fuzz

#ifndef ZV_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zv::fuzz::FuzzLanguageFile(data, size);
}
#endif
