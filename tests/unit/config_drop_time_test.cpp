// A drop file granting more minutes than 16 bits hold ("unlimited" time) leaves the caller the
// door's longest session, not a wrapped negative time that ends it at once.
#include "config/drop_files.h"
#include "config/settings.h"
#include "test_support.h"

#include <filesystem>
#include <string>

namespace zv {
namespace {

using DropTimeTest = test::DoorTest;

std::string DoorSysWithMinutes(const std::string& minutes) {
    std::string lines[20] = {"COM1:", "2400", "", "", "",   "", "", "", "",      "MARY JONES",
                             "",      "",     "", "", "50", "", "", "", minutes, "GR"};
    std::string out;
    for (const auto& l : lines)
        out += l + "\r\n";
    return out;
}

std::string DorInfoWithMinutes(const std::string& minutes) {
    return "Test BBS\r\nSAM\r\nSYSOP\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nMARY\r\nJONES\r\nHere\r\n"
           "1\r\n50\r\n" +
           minutes + "\r\n-1\r\n";
}

TEST_F(DropTimeTest, MinutesBeyondSixteenBitsGiveTheLongestSession) {
    struct Case {
        const char* File;
        std::string Text;
        int TimeLeft;
    };
    const Case cases[] = {
        {"DOOR.SYS", DoorSysWithMinutes("99999"), 999},
        {"DOOR.SYS", DoorSysWithMinutes("65600"), 999}, // would wrap to 64
        {"DOOR.SYS", DoorSysWithMinutes("-70000"), -32768},
        {"DORINFO1.DEF", DorInfoWithMinutes("99999"), 999},
        {"DORINFO1.DEF", DorInfoWithMinutes("65600"), 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File + (": " + c.Text.substr(c.Text.size() - 12)));
        test::ResetAllState();
        std::filesystem::remove(PathOf("DOOR.SYS"));
        std::filesystem::remove(PathOf("DORINFO1.DEF"));
        WriteFile(c.File, c.Text);
        Cfg.DropFilePath = Dir();
        ReadDropFile();
        EXPECT_EQ(Caller.UserName, "Mary Jones");
        EXPECT_EQ(Caller.TimeLeft, c.TimeLeft);
    }
}

} // namespace
} // namespace zv
