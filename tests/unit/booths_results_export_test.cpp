// The results export with every CP437 byte in the record texts: each format stays within its
// character set, and no byte of a record reaches a terminal as a control code. (The layouts
// themselves are checked byte for byte against golden files in the scenarios.)
#include "booths/results_export.h"

#include "config/settings.h"
#include "platform/cp437.h"
#include "test_support.h"
#include "votedb_files.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

using namespace test;

// Booth 1: every byte 1..255 spread over the title, the question lines, the creator and the
// 18 answers; booth 2 anonymous.
DatabaseFiles EveryByte() {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    BoothRecord b = MakeBooth("", 1);
    AnswerRecord a;
    a.AnswerCount = 18;
    std::string rest = all;
    auto take = [&](std::size_t n) {
        std::string part = rest.substr(0, n);
        rest.erase(0, part.size());
        return part;
    };
    b.Title = take(20);
    b.Question1 = take(48);
    b.Question2 = take(48);
    b.Creator = take(30);
    for (int k = 1; k <= 18; ++k) {
        a.Answer[static_cast<std::size_t>(k)] = take(30);
        a.Tally[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k);
    }
    EXPECT_TRUE(rest.empty());
    BoothRecord hidden = MakeBooth("Hidden", 2);
    hidden.Creator = "Nobody Knows";
    hidden.Options = 1u << kAnonymousCreator;
    DatabaseFiles f;
    f.Idx = BoothBytes({b, hidden});
    f.Asr = AnswerBytes({a, MakeAnswers("Yes", 1)});
    return f;
}

std::string Render(ResultsFormat format) {
    ResultsExport o;
    o.Format = format;
    std::vector<std::string> skipped;
    std::string out = RenderResults(EveryByte(), o, &skipped);
    EXPECT_TRUE(skipped.empty());
    return out;
}

class ResultsExportTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        Cfg.ColourFrame = 9;
        Cfg.ColourInput = 15;
        Cfg.ColourUpper = 15;
        Cfg.ColourLower = 7;
        Cfg.ColourDigit = 14;
        Cfg.ColourPunct = 3;
        Cfg.ColourOther = 7;
    }
};

TEST_F(ResultsExportTest, EachFormatKeepsToItsCharacterSet) {
    const std::string text = Render(ResultsFormat::Text);
    for (unsigned char c : text)
        ASSERT_TRUE(c == '\n' || (c >= 32 && c < 127)) << int(c);

    // The bulletin: control bytes only in its own SGR sequences and line ends.
    const std::string ansi = Render(ResultsFormat::Ansi);
    for (std::size_t i = 0; i < ansi.size(); ++i) {
        const auto c = static_cast<unsigned char>(ansi[i]);
        if (c == 27) {
            const std::size_t end = ansi.find('m', i);
            ASSERT_NE(end, std::string::npos);
            ASSERT_EQ(ansi.substr(i + 1, end - i).find_first_not_of("[0123456789;m"),
                      std::string::npos);
            i = end;
        } else if (c == '\r') {
            ASSERT_EQ(ansi[i + 1], '\n');
            ++i;
        } else {
            ASSERT_TRUE(c >= 32 && c != 127) << i << ": " << int(c);
        }
    }
    // Every high CP437 byte of the record reaches the bulletin as itself.
    EXPECT_NE(ansi.find("\x80\x81\x82\x83"), std::string::npos);

    for (ResultsFormat f :
         {ResultsFormat::Utf8, ResultsFormat::Csv, ResultsFormat::Json, ResultsFormat::Html}) {
        const std::string out = Render(f);
        for (std::size_t i = 0; i < out.size();)
            ASSERT_NE(DecodeUtf8(out, i), U'\uFFFD') << "not clean UTF-8 at " << i;
        for (unsigned char c : out)
            ASSERT_TRUE(c >= 32 || c == '\n' || c == '\r') << int(c);
        // The PC glyphs of the record's bytes, not the bytes.
        EXPECT_NE(out.find("ÇüéâäàåçêëèïîìÄÅ"), std::string::npos);
        EXPECT_EQ(out.find("Nobody Knows"), std::string::npos);
    }
    EXPECT_EQ(text.find("Nobody Knows"), std::string::npos);
    EXPECT_EQ(ansi.find("Nobody Knows"), std::string::npos);
}

TEST_F(ResultsExportTest, FormatNames) {
    ResultsFormat f = ResultsFormat::Text;
    EXPECT_TRUE(ParseResultsFormat("HTML", f));
    EXPECT_EQ(f, ResultsFormat::Html);
    EXPECT_TRUE(ParseResultsFormat("utf8", f));
    EXPECT_EQ(f, ResultsFormat::Utf8);
    EXPECT_FALSE(ParseResultsFormat("utf-8", f));
    EXPECT_FALSE(ParseResultsFormat("", f));
}

} // namespace
} // namespace zv
