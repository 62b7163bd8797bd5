/*
 * Checks WriteLog's file format. The first entry creates the file with a banner, and every entry
 * carries date and time columns taken from the clock that platform::SetClock sets. Long messages
 * wrap into pieces of at most 61 characters under an 18-space indent. The tests also cover
 * continuation entries, the file's name and folder, and open failures that must not end the
 * program. Lines reads the log back split at CR LF.
 */
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/log.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "test_support.h"

#include <filesystem>
#include <sstream>
#include <vector>

namespace zv {
namespace {

class LogTest : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        Door.DataPath = Dir();
        // A fixed clock keeps the date and time columns of the expected lines constant.
        platform::SetClock({2026, 3, 7, 9, 5, 0, 0, 6});
    }

    // A trailing piece without CR LF fails the test and is dropped; an empty or absent file gives
    // no lines.
    std::vector<std::string> Lines(const std::string& name = "VADEVOZ.LOG") const {
        std::string all = ReadFile(name);
        std::vector<std::string> lines;
        std::size_t pos = 0;
        while (pos < all.size()) {
            std::size_t end = all.find("\r\n", pos);
            EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
            if (end == std::string::npos) break;
            lines.push_back(all.substr(pos, end - pos));
            pos = end + 2;
        }
        return lines;
    }
};

// Byte 0xF9, written between the time column and each message.
const std::string kDot(1, '\xf9');

// The banner and a blank line come before the first entry only, and an empty message gives an
// empty line without a date.
TEST_F(LogTest, FirstEntryCreatesTheFileWithItsBanner) {
    WriteLog("John Smith entered ZAV-Vote.");
    WriteLog("John Smith exited ZAV-Vote.");
    WriteLog("");
    const std::vector<std::string> expected = {
        "            ***  ZAV-Vote Log File was created on 07-Mar-126.  ***",
        "",
        "07-Mar-126 09:05a " + kDot + "John Smith entered ZAV-Vote.",
        "07-Mar-126 09:05a " + kDot + "John Smith exited ZAV-Vote.",
        "",
    };
    EXPECT_EQ(Lines(), expected);
}

TEST_F(LogTest, DateAndTimeColumns) {
    struct Case {
        platform::DateTime At;
        const char* Date;
        const char* Time;
    };
    // Years show as year minus 1900, so 2000 is 100 and 2026 is 126; hours run 12, 1 to 11 with a
    // or p, so 0:05 is 12:05a and 13:00 is 01:00p.
    const Case cases[] = {
        {{1996, 3, 7, 9, 5, 0, 0, 4}, "07-Mar-96", "09:05a"},
        {{1999, 12, 31, 12, 30, 0, 0, 5}, "31-Dec-99", "12:30p"},
        {{2000, 1, 1, 0, 5, 0, 0, 6}, "01-Jan-100", "12:05a"},
        {{2001, 1, 15, 23, 59, 0, 0, 1}, "15-Jan-101", "11:59p"},
        {{2026, 8, 9, 13, 0, 0, 0, 0}, "09-Aug-126", "01:00p"},
        {{2026, 8, 9, 11, 59, 59, 0, 0}, "09-Aug-126", "11:59a"},
    };
    for (const auto& c : cases) {
        platform::SetClock(c.At);
        EXPECT_EQ(LogDate(), c.Date);
        EXPECT_EQ(LogTime(), c.Time);
    }
}

TEST_F(LogTest, LongMessagesWrapWithAHangingIndent) {
    struct Case {
        std::string Message;
        std::vector<std::string> Pieces;
    };
    const std::string words =
        "Booth created: What is the best terminal program for calling bulletin boards in the "
        "evening? Answers follow on the lines below it.";
    // 130 characters need three pieces; a piece breaks after the last space that keeps it within
    // 61, and that space stays at its end.
    ASSERT_EQ(words.size(), 130u);
    const Case cases[] = {
        {words,
         {"Booth created: What is the best terminal program for calling ",
          "bulletin boards in the evening? Answers follow on the lines ", "below it."}},
        // No place to break: a hard cut after 61 characters.
        {std::string(70, 'W'), {std::string(61, 'W'), std::string(9, 'W')}},
        // "-", "." and "/" stay at the end of their piece.
        {std::string(50, 'a') + "-" + std::string(20, 'b'),
         {std::string(50, 'a') + "-", std::string(20, 'b')}},
        {"C:/" + std::string(55, 'd') + "/" + std::string(10, 'e'),
         {"C:/" + std::string(55, 'd') + "/", std::string(10, 'e')}},
        {std::string(60, 'f') + "." + std::string(5, 'g'),
         {std::string(60, 'f') + ".", std::string(5, 'g')}},
        // Exactly 61 stays on one line.
        {std::string(61, 'h'), {std::string(61, 'h')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        // Removing the log each round puts every message after a fresh banner, at lines[2].
        std::filesystem::remove(PathOf("VADEVOZ.LOG"));
        WriteLog(c.Message);
        auto lines = Lines();
        ASSERT_EQ(lines.size(), 2 + c.Pieces.size());
        EXPECT_EQ(lines[2], "07-Mar-126 09:05a " + kDot + c.Pieces[0]);
        for (std::size_t i = 1; i < c.Pieces.size(); ++i)
            EXPECT_EQ(lines[2 + i], std::string(18, ' ') + c.Pieces[i]);
    }
}

TEST_F(LogTest, EmptyAndContinuationMessages) {
    WriteLog("New booth: Pizza");
    // A leading NUL makes a continuation written as a space and the rest with no date; a lone NUL
    // gives a single space.
    WriteLog(std::string("\0Question: Which topping?", 25));
    WriteLog(std::string("\0", 1));
    WriteLog("");
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], " Question: Which topping?");
    EXPECT_EQ(lines[4], " ");
    EXPECT_EQ(lines[5], "");
}

TEST_F(LogTest, DisabledLoggingCreatesNothing) {
    Cfg.LoggingDisabled = true;
    WriteLog("nobody reads this");
    EXPECT_FALSE(Exists("VADEVOZ.LOG"));
}

// The existing lower-case log is appended to, no upper-case file is created, and LogFilePath
// reports the name found on disk.
TEST_F(LogTest, GoesToDataPathUnderTheBaseNameAndFindsItInAnyCase) {
    std::filesystem::create_directory(PathOf("door"));
    Door.DataPath = Dir() + "door/";
    Cfg.FileBaseName = "VOTES";
    WriteFile("door/votes.log", "older entries\r\n");
    WriteLog("appended");
    EXPECT_FALSE(Exists("door/VOTES.LOG"));
    EXPECT_EQ(ReadFile("door/votes.log"),
              "older entries\r\n07-Mar-126 09:05a " + kDot + "appended\r\n");
    EXPECT_EQ(LogFilePath(), Dir() + "door/votes.log");
}

TEST_F(LogTest, ALogThatCannotBeOpenedLosesTheEntrySilently) {
    // A directory where the log should be: every open fails.
    std::filesystem::create_directory(PathOf("VADEVOZ.LOG"));
    // Open failures leave the program running (-1) and create no directory.
    EXPECT_EQ(test::ExitCodeOf([] { WriteLog("lost"); }), -1);
    // A directory of the data path that does not exist.
    Door.DataPath = Dir() + "missing/";
    EXPECT_EQ(test::ExitCodeOf([] { WriteLog("lost too"); }), -1);
    EXPECT_FALSE(Exists("missing"));
}

TEST_F(LogTest, MessagesAreCutAt255) {
    // The 300 characters are cut to 255 before wrapping, so all pieces together hold 255.
    WriteLog(std::string(300, 'z'));
    auto lines = Lines();
    std::size_t total = 0;
    for (std::size_t i = 2; i < lines.size(); ++i)
        total += std::count(lines[i].begin(), lines[i].end(), 'z');
    EXPECT_EQ(total, 255u);
}

} // namespace
} // namespace zv
