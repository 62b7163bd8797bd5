// The readable form of VADEVOZ.CFG that the sysop edits: one "Name = value" line per field of
// ConfigRecord, compiled to the binary record and printed back from it (zavvote-config).
#pragma once

#include <string>
#include <string_view>

#include "config/config_file.h"

namespace zv {

struct ConfigTextError {
    int Line = 0; // 1-based; 0 when the error is not on one line
    std::string Reason;
};

// Compiles UTF-8 text into a record. Returns false and fills *error on the first bad line.
bool CompileConfigText(std::string_view text, ConfigRecord* record, ConfigTextError* error);
// Prints a record as text that CompileConfigText reads back to the same settings.
std::string DumpConfigText(const ConfigRecord& record);
// The format, with every field and its range.
std::string ConfigTextHelp();

} // namespace zv
