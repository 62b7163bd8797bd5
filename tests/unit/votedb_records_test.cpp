// The record layouts byte for byte, and what decoding does with damaged bytes.
#include "votedb/records.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace zv {
namespace {

std::uint8_t At(const std::string& s, std::size_t i) {
    return static_cast<std::uint8_t>(s[i]);
}

TEST(RecordLayout, BoothFieldsAtTheirOffsets) {
    BoothRecord b;
    b.Title = "T";
    b.Question1 = "Q1";
    b.Question2 = "Q22";
    b.Creator = "Cr";
    b.Options = 0x05;
    b.Created = -2; // signed, little-endian
    b.AnswerSlot = 7;
    b.VotesPerCaller = 4;
    std::string s = EncodeBooth(b);
    ASSERT_EQ(s.size(), 158u);
    EXPECT_EQ(s.substr(0, 2), std::string("\x01T"));
    EXPECT_EQ(s.substr(21, 3), std::string("\x02Q1"));
    EXPECT_EQ(s.substr(70, 4), std::string("\x03Q22"));
    EXPECT_EQ(s.substr(119, 3), std::string("\x02"
                                            "Cr"));
    EXPECT_EQ(At(s, 150), 0x05);
    EXPECT_EQ(s.substr(151, 4), std::string("\xFE\xFF\xFF\xFF"));
    EXPECT_EQ(At(s, 155), 7);
    EXPECT_EQ(At(s, 156), 4);
    EXPECT_EQ(At(s, 157), 0);
}

TEST(RecordLayout, AnswerFieldsAtTheirOffsets) {
    AnswerRecord a;
    a.AnswerCount = 18;
    a.Tally[1] = 11;
    a.Tally[18] = 255;
    a.Answer[1] = "First";
    a.Answer[18] = std::string(30, 'z');
    std::string s = EncodeAnswers(a);
    ASSERT_EQ(s.size(), 577u);
    EXPECT_EQ(At(s, 0), 18);
    EXPECT_EQ(At(s, 1), 11);
    EXPECT_EQ(At(s, 18), 255);
    EXPECT_EQ(s.substr(19, 6), std::string("\x05"
                                           "First"));
    EXPECT_EQ(At(s, 19 + 31 * 17), 30);
    EXPECT_EQ(s.substr(19 + 31 * 17 + 1), std::string(30, 'z')); // ends the record
}

TEST(RecordLayout, UserFieldsAtTheirOffsets) {
    UserRecord u;
    u.RealName = "John Smith";
    u.Alias = "JS";
    u.Voted[1] = 3;
    u.Voted[96] = 9;
    u.Voted[100] = 1;
    u.Language = "DEUTSCH";
    std::string s = EncodeUser(u);
    ASSERT_EQ(s.size(), 171u);
    EXPECT_EQ(s.substr(0, 11), std::string("\x0AJohn Smith"));
    EXPECT_EQ(s.substr(31, 3), std::string("\x02JS"));
    EXPECT_EQ(At(s, 62), 3);
    EXPECT_EQ(At(s, 61 + 96), 9);
    EXPECT_EQ(At(s, 161), 1);
    EXPECT_EQ(s.substr(162), std::string("\x07"
                                         "DEUTSCH\0",
                                         9));
}

TEST(RecordLayout, CommentHeaderAndText) {
    CommentRecord c;
    c.BoothNo = 12;
    c.AuthorName = "Ann";
    c.AuthorAlias = "Annie";
    c.Written = 0x01020304;
    c.LineCount = 2;
    c.CommentFlags = 1;
    c.Text = "one\rtwo";
    std::string s = EncodeComment(c);
    ASSERT_EQ(s.size(), 71u + 7u);
    EXPECT_EQ(At(s, 0), 12);
    EXPECT_EQ(s.substr(1, 4), std::string("\x03"
                                          "Ann"));
    EXPECT_EQ(s.substr(32, 6), std::string("\x05"
                                           "Annie"));
    EXPECT_EQ(s.substr(63, 4), std::string("\x04\x03\x02\x01"));
    EXPECT_EQ(At(s, 67), 2);
    EXPECT_EQ(At(s, 68), 7); // TextLength, low byte first
    EXPECT_EQ(At(s, 69), 0);
    EXPECT_EQ(At(s, 70), 1);
    EXPECT_EQ(s.substr(71), "one\rtwo");
}

// Each record type: bytes from a file decode and encode back to exactly the same bytes,
// including whatever lies after each string's length.
struct RoundTrip {
    const char* Name;
    std::size_t Size;
    std::vector<std::size_t> LengthBytes; // offsets of string length bytes and their limits
    std::vector<unsigned> Limits;
    std::function<std::string(std::string_view)> DecodeEncode;
};

TEST(RecordLayout, DecodeEncodeKeepsEveryByte) {
    std::vector<std::size_t> answerLengths;
    for (std::size_t k = 0; k < 18; ++k)
        answerLengths.push_back(19 + 31 * k);
    const std::vector<RoundTrip> cases = {
        {"booth",
         158,
         {0, 21, 70, 119},
         {20, 48, 48, 30},
         [](std::string_view in) {
             BoothRecord r;
             EXPECT_TRUE(DecodeBooth(in, r));
             return EncodeBooth(r);
         }},
        {"answers", 577, answerLengths, std::vector<unsigned>(18, 30),
         [](std::string_view in) {
             AnswerRecord r;
             EXPECT_TRUE(DecodeAnswers(in, r));
             return EncodeAnswers(r);
         }},
        {"user",
         171,
         {0, 31, 162},
         {30, 30, 8},
         [](std::string_view in) {
             UserRecord r;
             EXPECT_TRUE(DecodeUser(in, r));
             return EncodeUser(r);
         }},
        {"comment header",
         71,
         {1, 32},
         {30, 30},
         [](std::string_view in) {
             CommentRecord r;
             EXPECT_TRUE(DecodeCommentHeader(in, r));
             std::string out(71, '\0');
             EncodeCommentHeader(r, out.data());
             return out;
         }},
    };
    std::mt19937 rng(8);
    for (const auto& c : cases) {
        for (int round = 0; round < 20; ++round) {
            std::string bytes(c.Size, '\0');
            for (char& b : bytes)
                b = static_cast<char>(rng());
            for (std::size_t i = 0; i < c.LengthBytes.size(); ++i)
                bytes[c.LengthBytes[i]] = static_cast<char>(rng() % (c.Limits[i] + 1));
            if (std::string_view(c.Name) == "answers") bytes[0] = static_cast<char>(rng() % 19);
            EXPECT_EQ(c.DecodeEncode(bytes), bytes) << c.Name;
        }
    }
}

TEST(RecordLayout, DamagedValuesAreCutToWhatTheFieldHolds) {
    // A title claiming 200 characters reads as its 20, and is written back as 20.
    std::string booth = EncodeBooth(BoothRecord{});
    booth.replace(1, 20, std::string(20, 'x'));
    booth[0] = static_cast<char>(200);
    BoothRecord b;
    ASSERT_TRUE(DecodeBooth(booth, b));
    EXPECT_EQ(b.Title.View(), std::string(20, 'x'));
    EXPECT_EQ(At(EncodeBooth(b), 0), 20);
    // The rest of the record is not disturbed by the bad length.
    EXPECT_EQ(EncodeBooth(b).substr(1), booth.substr(1));

    std::string answers(577, '\0');
    answers[0] = static_cast<char>(250);
    AnswerRecord a;
    ASSERT_TRUE(DecodeAnswers(answers, a));
    EXPECT_EQ(a.AnswerCount, 18);

    // Too few bytes: nothing is read.
    UserRecord u;
    EXPECT_FALSE(DecodeUser(std::string(170, '\0'), u));
    CommentRecord c;
    EXPECT_FALSE(DecodeCommentHeader(std::string(70, '\0'), c));
}

TEST(ShortString, AssignmentCutsAndKeepsTheRestOfTheField) {
    ShortString<8> s;
    s = "ABCDEFGHIJ";
    EXPECT_EQ(s.View(), "ABCDEFGH");
    s = "xy";
    EXPECT_EQ(s.View(), "xy");
    // The old characters after the new length stay, as a record written back keeps them.
    EXPECT_EQ(std::string(s.Raw.data() + 3, 6), "CDEFGH");
}

// The comment compaction as a byte routine (DeleteBooth works it on the file).
TEST(CompactComments, DropsLowersAndKeepsADamagedTail) {
    auto entry = [](std::uint8_t booth, std::string_view text, std::uint8_t flags = 0) {
        CommentRecord c;
        c.BoothNo = booth;
        c.AuthorName = "A";
        c.LineCount = 1;
        c.CommentFlags = flags;
        c.Text = std::string(text);
        return EncodeComment(c);
    };
    const std::string kept1 = entry(1, "keep one");
    const std::string tail = entry(5, "cut off").substr(0, 75); // text runs past the end
    std::string data =
        kept1 + entry(3, "gone") + entry(4, "lowered") + entry(2, "deleted", 1) + tail;
    std::size_t first = 0;
    std::size_t len = CompactComments(data, 3, &first);
    std::string lowered = entry(3, "lowered");
    EXPECT_EQ(data, kept1 + lowered + tail);
    EXPECT_EQ(len, data.size());
    EXPECT_EQ(first, kept1.size()); // nothing before the first dropped entry changes

    // Nothing to drop and nothing above n: unchanged, first change at the end.
    std::string same = kept1 + entry(2, "two");
    std::string before = same;
    EXPECT_EQ(CompactComments(same, 3, &first), before.size());
    EXPECT_EQ(same, before);
    EXPECT_EQ(first, before.size());

    // A header cut short is kept as it is.
    std::string cut = kept1 + std::string("\x03\x01", 2);
    CompactComments(cut, 1, &first);
    EXPECT_EQ(cut, std::string("\x03\x01", 2));
}

} // namespace
} // namespace zv
