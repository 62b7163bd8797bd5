/*
 * Reads, checks, writes and converts the .VDL byte layout described in language_file.h.
 * LoadWholeTable checks a complete file and copies it into a LanguageTable. LoadPersonalTable lays
 * a second file's strings 1-102, name and hot keys over a table that already holds a whole file,
 * and moves the kept strings 104-125 so they follow the new text. Both loaders finish every check
 * before they touch the table, so a failing file leaves the table as it was. EncodeLanguage and
 * DecodeLanguage convert between a LanguageImage and file bytes; DecodeLanguage goes through
 * LoadWholeTable, so it accepts only files the door would load.
 */
#include "door/language_file.h"

#include "platform/bytes.h"

#include <algorithm>
#include <cstring>

namespace zv {

namespace {

// Offset n is the little-endian word at 54 + 2(n-1): string 1 at byte 54, string 125 at bytes
// 302-303, the last two bytes of the 304-byte header; callers check the file's length before
// reading.
std::uint16_t FileOffset(std::string_view file, int n) {
    return GetLe16(file.data() + kLanguageOffsetsOffset + 2 * static_cast<std::size_t>(n - 1));
}

// A null reason means the caller wants no message, so the text is dropped.
void SetReason(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
}

// Offsets first..last must not go backwards, must stay within `end`, and no string may be
// longer than a ShortString; string `last` ends at `end`.
bool CheckStrings(const std::array<std::uint16_t, kLanguageStrings + 1>& offsets, int first,
                  int last, int end, std::string* reason) {
    // Each string runs from its own offset to the next one, and the last checked string runs to
    // end. Example with end 40 and three strings: offsets 0, 10, 40 pass with lengths 10, 30 and
    // 0. Offsets 0, 50 fail as running past the end, and 10, 5 fail as out of order. Equal offsets
    // give an empty string, which is allowed.
    for (int n = first; n <= last; ++n) {
        int start = offsets[static_cast<std::size_t>(n)];
        int stop = n == last ? end : offsets[static_cast<std::size_t>(n + 1)];
        if (start > end || stop > end) {
            SetReason(reason, "string " + std::to_string(n) + " runs past the end of the text");
            return false;
        }
        if (stop < start) {
            SetReason(reason, "offsets out of order at string " + std::to_string(n));
            return false;
        }
        if (stop - start > kLanguageStringMax) {
            SetReason(reason, "string " + std::to_string(n) + " is longer than 255 bytes");
            return false;
        }
    }
    return true;
}

std::string NameFromRecord(std::string_view file) {
    // The length byte is cut to 15, so a larger value cannot pull in bytes from the fields after
    // the name.
    std::size_t len = std::min<std::size_t>(static_cast<unsigned char>(file[kLanguageNameOffset]),
                                            kLanguageNameMax);
    return std::string(file.substr(kLanguageNameOffset + 1, len));
}

void CopyKeys(std::string_view file, std::array<char, 16>& keys) {
    std::memcpy(keys.data(), file.data() + kLanguageKeysOffset, keys.size());
}

} // namespace

// Relies on no earlier check, so it still returns a bounded view if the offsets are wrong: the end
// is clamped to the text array, the length is clamped to 255, and a start at or past the end gives
// an empty view.
std::string_view LanguageTable::String(int n) const {
    if (n < 1 || n > kLanguageStrings) return {};
    std::size_t start = Offsets[static_cast<std::size_t>(n)];
    std::size_t stop =
        n == kLanguageStrings ? TextLength : Offsets[static_cast<std::size_t>(n + 1)];
    stop = std::min<std::size_t>(stop, Text.size());
    if (start >= stop) return {};
    return std::string_view(Text.data() + start,
                            std::min<std::size_t>(stop - start, kLanguageStringMax));
}

LanguageLoad LoadWholeTable(std::string_view file, LanguageTable& table, std::string* reason) {
    // At most 304 + 5121 bytes are looked at, so the text copied below always fits Text; anything
    // after that in the file is ignored.
    file = file.substr(0, std::min<std::size_t>(file.size(), kLanguageFileMax));
    if (file.empty() || static_cast<unsigned char>(file[0]) != kLanguageVersion) {
        SetReason(reason, "not a version 2 language file");
        return LanguageLoad::NotLanguage;
    }
    if (file.size() < static_cast<std::size_t>(kLanguageHeaderSize)) {
        SetReason(reason, "the header ends early");
        return LanguageLoad::ShortFile;
    }
    std::array<std::uint16_t, kLanguageStrings + 1> offsets{};
    for (int n = 1; n <= kLanguageStrings; ++n)
        offsets[static_cast<std::size_t>(n)] = FileOffset(file, n);
    std::string_view text = file.substr(kLanguageHeaderSize);
    // The end is the text size, so string 125 runs from its offset to the end of the file's text,
    // and every offset must lie within the text.
    if (!CheckStrings(offsets, 1, kLanguageStrings, static_cast<int>(text.size()), reason))
        return LanguageLoad::Damaged;

    table.LanguageName = NameFromRecord(file);
    CopyKeys(file, table.HotKeys);
    table.Offsets = offsets;
    // Zeroing first leaves none of an earlier language's bytes behind the new text.
    table.Text.fill(0);
    std::memcpy(table.Text.data(), text.data(), text.size());
    table.TextLength = static_cast<std::uint16_t>(text.size());
    return LanguageLoad::Ok;
}

// Needs a table that already holds a whole language, because it keeps that table's strings 104-125
// and their offsets.
LanguageLoad LoadPersonalTable(std::string_view file, LanguageTable& table, std::string* reason) {
    file = file.substr(0, std::min<std::size_t>(file.size(), kLanguageFileMax));
    if (file.empty() || static_cast<unsigned char>(file[0]) != kLanguageVersion) {
        SetReason(reason, "not a version 2 language file");
        return LanguageLoad::NotLanguage;
    }
    // Name, unused bytes, keys and offsets 1..103 are all that is read of the header.
    if (file.size() < static_cast<std::size_t>(kLanguageOffsetsOffset + 2 * kPersonalLast)) {
        SetReason(reason, "the header ends early");
        return LanguageLoad::ShortFile;
    }
    std::array<std::uint16_t, kLanguageStrings + 1> offsets{};
    for (int n = 1; n <= kPersonalLast; ++n)
        offsets[static_cast<std::size_t>(n)] = FileOffset(file, n);
    // The length check above asks only for 54 + 2*103 = 260 bytes, fewer than the 304-byte header,
    // so a short file can have no text at all. In that case available is 0, and any string 1-102
    // that is not empty fails below.
    int available = static_cast<int>(file.size()) - kLanguageHeaderSize;
    if (available < 0) available = 0;
    // Strings 1..102 end where string 103 starts.
    if (!CheckStrings(offsets, 1, kPersonalLast - 1, offsets[kPersonalLast], reason))
        return LanguageLoad::Damaged;
    // newEnd is the size of the new strings 1-102, and also the place where the kept strings move
    // to.
    const int newEnd = offsets[kPersonalLast];
    if (newEnd > available) {
        SetReason(reason, "string 102 ends past the end of the text");
        return LanguageLoad::Damaged;
    }
    // The kept strings are the table's 104-125, from the start of string 104 to TextLength.
    // Example: a 4000-byte default text with string 104 at 3200 keeps 800 bytes. A personal file
    // whose string 103 starts at 2900 moves them to 2900, and the text becomes 3700 bytes long.
    const int keptStart = table.Offsets[kPersonalLast + 1];
    const int keptEnd = table.TextLength;
    const int kept = keptEnd > keptStart ? keptEnd - keptStart : 0;
    // The size check comes before any move, so a file that does not fit changes nothing.
    if (newEnd + kept > kLanguageTextSize) {
        SetReason(reason, "strings 1-102 do not fit beside the default language's 104-125");
        return LanguageLoad::Damaged;
    }

    // The kept strings move to where string 103 now starts; their offsets follow.
    std::memmove(table.Text.data() + newEnd, table.Text.data() + keptStart,
                 static_cast<std::size_t>(kept));
    // Each kept offset shifts by newEnd - keptStart; in the example, an offset of 3350 becomes
    // 3050. The max keeps every shifted offset at or after newEnd.
    for (int n = kPersonalLast + 1; n <= kLanguageStrings; ++n) {
        int moved = table.Offsets[static_cast<std::size_t>(n)] - keptStart + newEnd;
        table.Offsets[static_cast<std::size_t>(n)] =
            static_cast<std::uint16_t>(std::max(moved, newEnd));
    }
    // Offset 103 becomes newEnd, the same as the shifted offset 104, so string 103 is empty.
    for (int n = 1; n <= kPersonalLast; ++n)
        table.Offsets[static_cast<std::size_t>(n)] = offsets[static_cast<std::size_t>(n)];
    table.TextLength = static_cast<std::uint16_t>(newEnd + kept);
    // The new text is copied only after the memmove. When keptStart is below newEnd, copying first
    // would overwrite kept bytes before they had moved.
    std::memcpy(table.Text.data(), file.data() + kLanguageHeaderSize,
                static_cast<std::size_t>(newEnd));
    // Clears everything past the new end, including the tail left behind when the kept strings
    // moved down.
    std::fill(table.Text.begin() + table.TextLength, table.Text.end(), '\0');
    table.LanguageName = NameFromRecord(file);
    CopyKeys(file, table.HotKeys);
    return LanguageLoad::Ok;
}

std::string CheckLanguageImage(const LanguageImage& image) {
    // Checks the same limits that EncodeLanguage enforces by cutting, so an image that passes is
    // encoded without any cut.
    if (image.Name.size() > static_cast<std::size_t>(kLanguageNameMax))
        return "the name is longer than 15 characters";
    if (image.HotKeys.size() != 16) return "there must be 16 hot keys";
    for (char c : image.HotKeys)
        if (c < 'A' || c > 'Z') return "hot keys must be upper-case letters A-Z";
    std::size_t total = 0;
    for (int n = 1; n <= kLanguageStrings; ++n) {
        std::size_t len = image.Strings[static_cast<std::size_t>(n)].size();
        if (len > static_cast<std::size_t>(kLanguageStringMax))
            return "string " + std::to_string(n) + " is longer than 255 bytes";
        total += len;
    }
    if (total > static_cast<std::size_t>(kLanguageTextSize))
        return "the strings need " + std::to_string(total) + " bytes; the text area holds 5121";
    return {};
}

std::string EncodeLanguage(const LanguageImage& image) {
    // The header starts all zero, so if there are fewer than 16 hot keys, the rest of the key
    // field stays zero.
    std::string out(kLanguageHeaderSize, '\0');
    out[0] = static_cast<char>(kLanguageVersion);
    std::string name = image.Name.substr(0, kLanguageNameMax);
    out[kLanguageNameOffset] = static_cast<char>(name.size());
    std::memcpy(out.data() + kLanguageNameOffset + 1, name.data(), name.size());
    std::memcpy(out.data() + kLanguageUnusedOffset, image.Unused.data(), image.Unused.size());
    for (std::size_t i = 0; i < 16 && i < image.HotKeys.size(); ++i)
        out[kLanguageKeysOffset + i] = image.HotKeys[i];
    std::string text;
    // Offsets count from the start of the text area. A string that no longer fits is cut to the
    // room left; once 5121 bytes are used, every later string gets offset 5121 and no bytes. The
    // offsets therefore never go backwards, and the file still loads.
    for (int n = 1; n <= kLanguageStrings; ++n) {
        std::size_t at = kLanguageOffsetsOffset + 2 * static_cast<std::size_t>(n - 1);
        std::string_view s = image.Strings[static_cast<std::size_t>(n)];
        s = s.substr(0, std::min<std::size_t>(s.size(), kLanguageStringMax));
        if (text.size() + s.size() > static_cast<std::size_t>(kLanguageTextSize))
            s = s.substr(0, kLanguageTextSize - text.size());
        PutLe16(&out[at], static_cast<std::uint16_t>(text.size()));
        text += s;
    }
    return out + text;
}

LanguageLoad DecodeLanguage(std::string_view file, LanguageImage& image, std::string* reason) {
    // Loading into a scratch table leaves image untouched when the file fails.
    LanguageTable table;
    LanguageLoad result = LoadWholeTable(file, table, reason);
    if (result != LanguageLoad::Ok) return result;
    image.Name = table.LanguageName;
    image.HotKeys.assign(table.HotKeys.data(), table.HotKeys.size());
    // The load succeeded, so the file is at least 304 bytes long and the 21 unused bytes at offset
    // 17 are there to copy.
    std::memcpy(image.Unused.data(), file.data() + kLanguageUnusedOffset, image.Unused.size());
    for (int n = 1; n <= kLanguageStrings; ++n)
        image.Strings[static_cast<std::size_t>(n)] = std::string(table.String(n));
    return LanguageLoad::Ok;
}

} // namespace zv
