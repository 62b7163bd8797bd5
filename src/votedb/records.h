// The vote database's record layouts, byte for byte: the booth index (.IDX, 158-byte
// records), the answers (.ASR, 577), the callers (.USR, 171) and the comment entries (.CMT, a
// 71-byte header followed by the text). Integers are little-endian. A string field keeps all
// of its bytes as read, so a record written back carries the bytes after the string's length
// unchanged; only the length byte is mended when it claims more than the field holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

// A length-prefixed string field of at most N characters, N + 1 bytes in a record.
template <std::size_t N> struct ShortString {
    static_assert(N > 0 && N < 256);
    static constexpr std::size_t Capacity = N;
    // Raw[0] is the length (never above N once decoded or assigned), Raw[1..N] the characters.
    std::array<char, N + 1> Raw{};

    std::size_t size() const {
        auto len = static_cast<unsigned char>(Raw[0]);
        return len > N ? N : len;
    }
    bool empty() const { return size() == 0; }
    std::string_view View() const { return std::string_view(Raw.data() + 1, size()); }
    std::string Str() const { return std::string(View()); }
    operator std::string_view() const { return View(); }
    // Text longer than N is cut. Bytes past the new length are left as they were.
    void Set(std::string_view s) {
        std::size_t n = s.size() > N ? N : s.size();
        Raw[0] = static_cast<char>(n);
        for (std::size_t i = 0; i < n; ++i)
            Raw[i + 1] = s[i];
    }
    ShortString& operator=(std::string_view s) {
        Set(s);
        return *this;
    }
    friend bool operator==(const ShortString& a, std::string_view b) { return a.View() == b; }
    friend bool operator==(const ShortString& a, const ShortString& b) {
        return a.View() == b.View();
    }
};

inline constexpr std::size_t kBoothRecordSize = 158;
inline constexpr std::size_t kAnswerRecordSize = 577;
inline constexpr std::size_t kUserRecordSize = 171;
inline constexpr std::size_t kCommentHeaderSize = 71;

inline constexpr int kMaxBooths = 96;
inline constexpr int kMaxAnswers = 18;
inline constexpr int kVotedEntries = 100; // only 1..96 are used
inline constexpr int kMaxCommentText = 369;

// Bit numbers of BoothRecord::Options (for TestFlagBit / SetFlagBit / ClearFlagBit).
inline constexpr int kAnonymousCreator = 0;
inline constexpr int kAnswersOpen = 1;
inline constexpr int kMustVote = 2;
// Bit number of CommentRecord::CommentFlags.
inline constexpr int kCommentDeleted = 0;

struct BoothRecord {
    ShortString<20> Title;
    ShortString<48> Question1;
    ShortString<48> Question2; // empty when the question has one line
    ShortString<30> Creator;
    std::uint8_t Options = 0;
    std::int32_t Created = 0;    // day number
    std::uint8_t AnswerSlot = 0; // 1-based record in .ASR; 0 = none assigned yet
    std::uint8_t VotesPerCaller = 0;
    std::uint8_t Reserved = 0;
};

struct AnswerRecord {
    std::uint8_t AnswerCount = 0; // 0..18
    // 1-based like the answers they count: Tally[1..18], Answer[1..18]; index 0 is unused.
    std::array<std::uint8_t, kMaxAnswers + 1> Tally{};
    std::array<ShortString<30>, kMaxAnswers + 1> Answer{};
};

struct UserRecord {
    ShortString<30> RealName;
    ShortString<30> Alias;
    // Voted[n] for booth position n, 1..100; index 0 is unused.
    std::array<std::uint8_t, kVotedEntries + 1> Voted{};
    ShortString<8> Language;
};

// One comment entry: the 71-byte header and the text after it.
struct CommentRecord {
    std::uint8_t BoothNo = 0;
    ShortString<30> AuthorName;
    ShortString<30> AuthorAlias;
    std::int32_t Written = 0; // day number
    std::uint8_t LineCount = 0;
    std::uint16_t TextLength = 0;
    std::uint8_t CommentFlags = 0;
    std::string Text; // not part of the header; TextLength bytes follow it in the file
};

// Encoders write exactly the record's size into out. Decoders read exactly the record's
// size from in (which must hold at least that many bytes; false otherwise) and never fail on
// bad values: a string length above its capacity is cut to the capacity, an AnswerCount
// above 18 to 18.
void EncodeBooth(const BoothRecord& r, char* out);
bool DecodeBooth(std::string_view in, BoothRecord& r);
void EncodeAnswers(const AnswerRecord& r, char* out);
bool DecodeAnswers(std::string_view in, AnswerRecord& r);
void EncodeUser(const UserRecord& r, char* out);
bool DecodeUser(std::string_view in, UserRecord& r);
// The header only (71 bytes); r.Text is neither read nor written.
void EncodeCommentHeader(const CommentRecord& r, char* out);
bool DecodeCommentHeader(std::string_view in, CommentRecord& r);
// Header followed by r.Text; TextLength is taken from the text.
std::string EncodeComment(const CommentRecord& r);

// Compacts the bytes of a comment file in place for the deletion of booth n: entries of booth
// n and entries marked Deleted are dropped, BoothNo above n is lowered by one, and the kept
// entries close up from the start. A damaged entry at the end (a cut header, or text running
// past the end) stops the walk and is kept byte for byte after the kept entries. Returns the
// new length; *firstChange receives the offset of the first byte that differs from the input
// (the new length when none does).
std::size_t CompactComments(std::string& data, std::uint8_t n, std::size_t* firstChange);

// Convenience forms returning the bytes.
std::string EncodeBooth(const BoothRecord& r);
std::string EncodeAnswers(const AnswerRecord& r);
std::string EncodeUser(const UserRecord& r);

// Walks the entries of a comment file's bytes in order, calling visit(header, offset) for
// each entry the bytes hold whole. Returns where the walk stopped: the end, or the start of
// an entry cut short (a header, or text running past the end).
template <class Visit> std::size_t WalkComments(std::string_view data, Visit visit) {
    std::size_t at = 0;
    while (at < data.size()) {
        if (data.size() - at < kCommentHeaderSize) return at;
        CommentRecord c;
        DecodeCommentHeader(data.substr(at, kCommentHeaderSize), c);
        if (c.TextLength > data.size() - at - kCommentHeaderSize) return at;
        visit(c, at);
        at += kCommentHeaderSize + c.TextLength;
    }
    return at;
}

// Whether the bytes after the last whole entry of a comment file (WalkComments) are the
// start of one entry cut short, as an append cut off by a crash leaves it: a booth number in
// range, author strings within their capacity, a text length a comment can have. Anything
// else is damage, left for the repair tool (it may hide whole entries behind it).
bool IsTornCommentTail(std::string_view tail);

} // namespace zv
