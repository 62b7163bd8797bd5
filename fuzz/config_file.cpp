// Fuzz target: VADEVOZ.CFG and its readable text. The bytes are read as the binary record
// (when long enough) and applied to the settings, and as configuration text, which must
// either be refused with a line number or compile to a record that prints back to itself.
#include "config/config_file.h"
#include "config/config_text.h"
#include "config/settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace zv::fuzz {

int FuzzConfigFile(const std::uint8_t* data, std::size_t size) {
    if (size >= kConfigRecordSize) {
        std::span<const std::uint8_t, kConfigRecordSize> bytes(data, kConfigRecordSize);
        const ConfigRecord r = DecodeConfigRecord(bytes);
        ResetSettings();
        ApplyConfigRecord(r);
        if (Cfg.SysopName.size() > 26 || Cfg.BbsName.size() > 26 || Cfg.PauseSpinner.size() > 6 ||
            Cfg.DefaultLanguage.empty() || Cfg.DefaultLanguage.size() > 8)
            std::abort();
        if (Cfg.FossilKeepOpen && !Cfg.UseFossil) std::abort();
        if (DecodeConfigRecord(EncodeConfigRecord(r)).SysopName != r.SysopName) std::abort();
        (void)DumpConfigText(r);
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ConfigRecord compiled;
    ConfigTextError error;
    if (CompileConfigText(text, &compiled, &error)) {
        ConfigRecord again;
        if (!CompileConfigText(DumpConfigText(compiled), &again, &error)) std::abort();
        if (EncodeConfigRecord(again) != EncodeConfigRecord(compiled)) std::abort();
    } else if (error.Line < 1 || error.Reason.empty()) {
        std::abort();
    }
    return 0;
}

} // namespace zv::fuzz

#ifndef ZV_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zv::fuzz::FuzzConfigFile(data, size);
}
#endif
