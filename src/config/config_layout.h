// The layout of VADEVOZ.CFG as one table: each field's name, place in the record, range,
// default, help text and the door-wide setting it fills. Encoding, decoding, filling Cfg,
// zavvote-config's text form and its warnings all walk this table, so a new setting is a row
// here plus its members in ConfigRecord and Settings.
#pragma once

#include "config/config_file.h"
#include "config/settings.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zv {

enum class ConfigKind {
    Text,   // ShortString: a length byte, then at most Max characters
    Flag,   // one byte, 0 = off
    Number, // little-endian integer of Width bytes
    Char,   // one byte shown as a character
};

struct ConfigField {
    const char* Name;
    ConfigKind Kind;
    std::size_t Offset; // in the record
    std::size_t Width;  // bytes in the record
    std::int64_t Min;   // the range the text form accepts; a text's capacity is Max
    std::int64_t Max;
    std::int64_t Default; // what a record starts with (a text starts empty)
    const char* Help;
    // The record's member: exactly one is set.
    std::string ConfigRecord::*Str = nullptr;
    std::uint8_t ConfigRecord::*U8 = nullptr;
    std::uint16_t ConfigRecord::*U16 = nullptr;
    std::int32_t ConfigRecord::*I32 = nullptr;
    // The door-wide setting of the same name: exactly one is set.
    std::string Settings::*CfgStr = nullptr;
    bool Settings::*CfgFlag = nullptr;
    std::uint8_t Settings::*CfgU8 = nullptr;
    std::uint16_t Settings::*CfgU16 = nullptr;
    std::int32_t Settings::*CfgI32 = nullptr;
    // A byte older files left undefined: only the value 1 reads as yes.
    bool OnlyOneIsOn = false;
    // A text colour drawn on the black background (black would be unreadable).
    bool TextColour = false;
};

// Every field after Version, in record order.
std::span<const ConfigField> ConfigFields();

// The record's value of a numeric, flag or character field.
std::int64_t FieldNumber(const ConfigField& f, const ConfigRecord& r);
void SetFieldNumber(const ConfigField& f, std::int64_t n, ConfigRecord* r);

// A record holding every field's default.
ConfigRecord DefaultConfigRecord();

} // namespace zv
