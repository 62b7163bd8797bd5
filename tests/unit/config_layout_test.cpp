// The table that describes VADEVOZ.CFG: a row put at the wrong place, of the wrong width or
// on the wrong member would corrupt neighbouring settings in every file written or read.

#include "config/config_layout.h"
#include "config/config_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zv {
namespace {

TEST(ConfigLayoutTest, RowsTileTheRecordAndLeaveTheReservedBytesAlone) {
    std::vector<int> owner(kConfigRecordSize, -1);
    owner[0] = -2; // Version
    std::set<std::string> names;
    std::size_t previousEnd = 1;
    int row = 0;
    for (const ConfigField& f : ConfigFields()) {
        SCOPED_TRACE(f.Name);
        EXPECT_TRUE(names.insert(f.Name).second) << "name given twice";
        EXPECT_GE(f.Offset, previousEnd) << "rows out of record order or overlapping";
        ASSERT_LE(f.Offset + f.Width, kConfigRecordSize);
        previousEnd = f.Offset + f.Width;
        for (std::size_t i = f.Offset; i < f.Offset + f.Width; ++i)
            owner[i] = row;
        const int members =
            (f.Str != nullptr) + (f.U8 != nullptr) + (f.U16 != nullptr) + (f.I32 != nullptr);
        const int settings = (f.CfgStr != nullptr) + (f.CfgFlag != nullptr) + (f.CfgU8 != nullptr) +
                             (f.CfgU16 != nullptr) + (f.CfgI32 != nullptr);
        EXPECT_EQ(members, 1);
        EXPECT_EQ(settings, 1);
        // The width in the record is the width of the member the row reads into.
        const std::size_t memberWidth = f.Str   ? static_cast<std::size_t>(f.Max) + 1
                                        : f.U16 ? 2
                                        : f.I32 ? 4
                                                : 1;
        EXPECT_EQ(f.Width, memberWidth);
        EXPECT_GE(f.Default, f.Min);
        EXPECT_LE(f.Default, f.Max);
        EXPECT_NE(std::string(f.Help), "");
        ++row;
    }
    for (std::size_t reserved : {66, 84, 85, 86, 87})
        EXPECT_EQ(owner[reserved], -1) << "byte " << reserved;
    for (std::size_t i = 122; i < kConfigRecordSize; ++i)
        EXPECT_EQ(owner[i], -1) << "byte " << i;
}

// Each setting at its largest value lands in its own bytes only and reads back as written.
TEST(ConfigLayoutTest, EachFieldAtItsLargestStaysInItsOwnBytes) {
    for (const ConfigField& f : ConfigFields()) {
        SCOPED_TRACE(f.Name);
        ConfigRecord r = DefaultConfigRecord();
        if (f.Str)
            r.*f.Str = std::string(static_cast<std::size_t>(f.Max), 'x');
        else
            SetFieldNumber(f, f.Max, &r);
        const ConfigBytes b = EncodeConfigRecord(r);
        for (std::size_t i = 1; i < kConfigRecordSize; ++i)
            if (i < f.Offset || i >= f.Offset + f.Width) {
                EXPECT_EQ(b[i], 0) << "byte " << i;
            }
        EXPECT_NE(b[f.Offset], 0);
        EXPECT_EQ(DumpConfigText(DecodeConfigRecord(b)), DumpConfigText(r));
    }
}

TEST(ConfigLayoutTest, ADefaultRecordIsWhatEmptyTextCompilesTo) {
    ConfigRecord compiled;
    ConfigTextError e;
    ASSERT_TRUE(CompileConfigText("", &compiled, &e));
    EXPECT_EQ(EncodeConfigRecord(compiled), EncodeConfigRecord(DefaultConfigRecord()));
    for (const ConfigField& f : ConfigFields())
        EXPECT_NE(ConfigTextHelp().find(std::string("  ") + f.Name + " ("), std::string::npos)
            << f.Name;
}

} // namespace
} // namespace zv
