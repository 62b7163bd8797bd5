// Log entries of any century keep their columns: the message starts in column 19, right above
// its continuation lines, and no line passes column 79 (a full 80-column line would wrap on
// an 80-column screen).
#include "door/init_exit.h"
#include "door/log.h"
#include "platform/clock.h"
#include "test_support.h"

#include <filesystem>
#include <string>

namespace zv {
namespace {

using LogYearTest = test::DoorTest;

TEST_F(LogYearTest, MessageColumnIsTheSameInEveryCentury) {
    Door.DataPath = Dir();
    const std::string message(60, 'm');
    for (int year : {1996, 2000, 2026, 2099, 2126}) {
        SCOPED_TRACE(year);
        platform::SetClock({year, 5, 17, 21, 40, 0, 0, 0});
        std::filesystem::remove(PathOf("VADEVOZ.LOG"));
        WriteLog(message + " and more words");
        const std::string log = ReadFile("VADEVOZ.LOG");
        std::size_t first = log.find("\r\n\r\n") + 4;
        std::size_t firstEnd = log.find("\r\n", first);
        const std::string entry = log.substr(first, firstEnd - first);
        const std::string more =
            log.substr(firstEnd + 2, log.find("\r\n", firstEnd + 2) - firstEnd - 2);
        EXPECT_EQ(entry.find(message), 18u) << entry;
        EXPECT_EQ(more, std::string(18, ' ') + "and more words");
        EXPECT_LE(entry.size(), 79u);
        EXPECT_EQ(entry.substr(0, 9), "17-May-" + std::to_string(year % 100 + 100).substr(1));
    }
}

} // namespace
} // namespace zv
