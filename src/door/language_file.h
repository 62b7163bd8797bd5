// The .VDL layout, byte for byte, and the checks a file must pass before the door uses it.
// Shared by the loader, the language tool and the fuzz target; no I/O here.
//
//   offset  size  field
//        0     1  version (2)
//        1    16  display name, length byte + 15 characters
//       17    21  not used by the door (kept by the tool)
//       38    16  hot-key letters
//       54   250  125 little-endian 16-bit offsets: string n starts at offset n
//      304   ...  text area (at most 5121 bytes); string 125 ends where the text ends
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

inline constexpr int kLanguageStrings = 125;
inline constexpr int kLanguageTextSize = 5121;
inline constexpr int kLanguageHeaderSize = 304;
inline constexpr int kLanguageNameOffset = 1;
inline constexpr int kLanguageUnusedOffset = 17;
inline constexpr int kLanguageUnusedSize = 21;
inline constexpr int kLanguageKeysOffset = 38;
inline constexpr int kLanguageOffsetsOffset = 54;
inline constexpr std::uint8_t kLanguageVersion = 2;
inline constexpr int kLanguageNameMax = 15;
inline constexpr int kLanguageStringMax = 255;
// Strings 1..102 follow the caller's language; 103 is unused and 104..125 stay in the default.
inline constexpr int kPersonalLast = 103;
// Never more than this is read from a language file.
inline constexpr int kLanguageFileMax = kLanguageHeaderSize + kLanguageTextSize;

// The language table as the door holds it in memory.
struct LanguageTable {
    std::string LanguageName;                                  // at most 15 characters (%L)
    std::array<char, 16> HotKeys{};                            // compared with upper-cased keys
    std::array<std::uint16_t, kLanguageStrings + 1> Offsets{}; // 1..125: start of string n
    std::array<char, kLanguageTextSize> Text{};
    std::uint16_t TextLength = 0; // bytes of text loaded: the end of string 125

    // The raw bytes of string n (1..125); "" for other numbers or offsets that do not hold.
    std::string_view String(int n) const;
};

enum class LanguageLoad {
    Ok,
    NotLanguage, // no version byte 2
    ShortFile,   // the header ends early
    Damaged,     // breaks the limits; the reason says how
};

// Takes a whole file (at most kLanguageFileMax bytes are looked at). On Ok `table` holds the
// file; otherwise it is unchanged and *reason (when given) says what is wrong.
LanguageLoad LoadWholeTable(std::string_view file, LanguageTable& table, std::string* reason);
// Puts strings 1..102, the name and the hot keys of `file` over a loaded table, keeping
// strings 104..125 (their text moves, their offsets follow) and leaving string 103 empty.
LanguageLoad LoadPersonalTable(std::string_view file, LanguageTable& table, std::string* reason);

// Everything a .VDL holds, as the tool reads and writes it.
struct LanguageImage {
    std::string Name;    // CP437, at most 15 characters
    std::string HotKeys; // 16 letters
    std::array<std::uint8_t, kLanguageUnusedSize> Unused{};
    std::array<std::string, kLanguageStrings + 1> Strings; // 1..125, CP437
};

// The file for an image, strings back to back from offset 0. The caller keeps the limits
// (CheckLanguageImage); longer pieces are cut so the layout always holds.
std::string EncodeLanguage(const LanguageImage& image);
// "" when the image keeps every limit, else what is wrong.
std::string CheckLanguageImage(const LanguageImage& image);
// The image of a file that loads whole (the bytes after the name's length are not kept).
LanguageLoad DecodeLanguage(std::string_view file, LanguageImage& image, std::string* reason);

} // namespace zv
