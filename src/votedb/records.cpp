/*
 * Converts the vote database's booth, answer, user and comment records to and from fixed byte
 * layouts. ShortString fields are copied whole with their length byte, and integers are stored
 * little-endian at fixed offsets. Each decoder returns false without touching the record when the
 * input is shorter than the record size. Comments vary in length, each a fixed header followed by
 * TextLength bytes of text. CompactComments rewrites a stream of them in place to drop one booth's
 * comments and renumber later booths, and IsTornCommentTail recognises a trailing fragment that
 * looks like an unfinished comment.
 */
#include "votedb/records.h"

#include "door/text_routines.h"
#include "platform/bytes.h"

#include <cstring>

namespace zv {

namespace {

void PutU8(char* out, std::size_t at, std::uint8_t v) {
    out[at] = static_cast<char>(v);
}

std::uint8_t GetU8(std::string_view in, std::size_t at) {
    return static_cast<std::uint8_t>(in[at]);
}

template <std::size_t N> void PutString(char* out, std::size_t at, const ShortString<N>& s) {
    // Writes N+1 bytes, the length byte plus every character slot, whatever the length, so unused
    // slots go out as they stand in Raw.
    std::memcpy(out + at, s.Raw.data(), N + 1);
}

// Every byte of the field is kept; a length byte beyond the field is cut to its capacity so
// that nothing after the field is ever taken for text.
template <std::size_t N> void GetString(std::string_view in, std::size_t at, ShortString<N>& s) {
    std::memcpy(s.Raw.data(), in.data() + at, N + 1);
    // For example, a length byte of 200 in a 20-character field becomes 20.
    if (static_cast<unsigned char>(s.Raw[0]) > N) s.Raw[0] = static_cast<char>(N);
}

// Fields at byte offsets of a record.
void PutU16(char* out, std::size_t at, std::uint16_t v) {
    PutLe16(out + at, v);
}

void PutI32(char* out, std::size_t at, std::int32_t v) {
    PutLe32(out + at, static_cast<std::uint32_t>(v));
}

std::uint16_t GetU16(std::string_view in, std::size_t at) {
    return GetLe16(in.data() + at);
}

std::int32_t GetI32(std::string_view in, std::size_t at) {
    return static_cast<std::int32_t>(GetLe32(in.data() + at));
}

} // namespace

void EncodeBooth(const BoothRecord& r, char* out) {
    PutString(out, 0, r.Title);
    // Each offset follows the previous field's length byte and capacity; the gap from 21 to 70
    // gives Question1 49 bytes.
    PutString(out, 21, r.Question1);
    PutString(out, 70, r.Question2);
    PutString(out, 119, r.Creator);
    PutU8(out, 150, r.Options);
    PutI32(out, 151, r.Created);
    PutU8(out, 155, r.AnswerSlot);
    PutU8(out, 156, r.VotesPerCaller);
    PutU8(out, 157, r.Reserved);
}

bool DecodeBooth(std::string_view in, BoothRecord& r) {
    if (in.size() < kBoothRecordSize) return false;
    GetString(in, 0, r.Title);
    GetString(in, 21, r.Question1);
    GetString(in, 70, r.Question2);
    GetString(in, 119, r.Creator);
    r.Options = GetU8(in, 150);
    r.Created = GetI32(in, 151);
    r.AnswerSlot = GetU8(in, 155);
    r.VotesPerCaller = GetU8(in, 156);
    r.Reserved = GetU8(in, 157);
    return true;
}

void EncodeAnswers(const AnswerRecord& r, char* out) {
    PutU8(out, 0, r.AnswerCount);
    for (int k = 1; k <= kMaxAnswers; ++k) {
        PutU8(out, static_cast<std::size_t>(k), r.Tally[static_cast<std::size_t>(k)]);
        // Tally k is byte k, and answer k starts at 19 + 31(k-1): answer 1 at 19 and answer 3 at
        // 81, each a 31-byte ShortString<30>.
        PutString(out, 19 + 31 * static_cast<std::size_t>(k - 1),
                  r.Answer[static_cast<std::size_t>(k)]);
    }
}

bool DecodeAnswers(std::string_view in, AnswerRecord& r) {
    if (in.size() < kAnswerRecordSize) return false;
    r.AnswerCount = GetU8(in, 0);
    // A stored count above kMaxAnswers is clamped, so loops up to AnswerCount stay inside Tally
    // and Answer.
    if (r.AnswerCount > kMaxAnswers) r.AnswerCount = kMaxAnswers;
    // Slot 0 of the 1-based arrays is not stored and is cleared so that it holds no stale value.
    r.Tally[0] = 0;
    r.Answer[0] = ShortString<30>{};
    for (int k = 1; k <= kMaxAnswers; ++k) {
        r.Tally[static_cast<std::size_t>(k)] = GetU8(in, static_cast<std::size_t>(k));
        GetString(in, 19 + 31 * static_cast<std::size_t>(k - 1),
                  r.Answer[static_cast<std::size_t>(k)]);
    }
    return true;
}

void EncodeUser(const UserRecord& r, char* out) {
    PutString(out, 0, r.RealName);
    PutString(out, 31, r.Alias);
    for (int n = 1; n <= kVotedEntries; ++n)
        PutU8(out, 61 + static_cast<std::size_t>(n), r.Voted[static_cast<std::size_t>(n)]);
    PutString(out, 162, r.Language);
}

bool DecodeUser(std::string_view in, UserRecord& r) {
    if (in.size() < kUserRecordSize) return false;
    GetString(in, 0, r.RealName);
    GetString(in, 31, r.Alias);
    r.Voted[0] = 0;
    for (int n = 1; n <= kVotedEntries; ++n)
        r.Voted[static_cast<std::size_t>(n)] = GetU8(in, 61 + static_cast<std::size_t>(n));
    GetString(in, 162, r.Language);
    return true;
}

void EncodeCommentHeader(const CommentRecord& r, char* out) {
    PutU8(out, 0, r.BoothNo);
    PutString(out, 1, r.AuthorName);
    PutString(out, 32, r.AuthorAlias);
    PutI32(out, 63, r.Written);
    PutU8(out, 67, r.LineCount);
    PutU16(out, 68, r.TextLength);
    PutU8(out, 70, r.CommentFlags);
}

bool DecodeCommentHeader(std::string_view in, CommentRecord& r) {
    if (in.size() < kCommentHeaderSize) return false;
    r.BoothNo = GetU8(in, 0);
    GetString(in, 1, r.AuthorName);
    GetString(in, 32, r.AuthorAlias);
    r.Written = GetI32(in, 63);
    r.LineCount = GetU8(in, 67);
    r.TextLength = GetU16(in, 68);
    r.CommentFlags = GetU8(in, 70);
    return true;
}

// The tail counts as torn only if byte 0 is a booth number from 1 to kMaxBooths and the name
// length bytes at 1 and 32, where present, are at most 30. It must also be either a header cut
// short or a full header whose text, within kMaxCommentText, runs past the end. A tail as long as
// a maximal comment or longer is never torn.
bool IsTornCommentTail(std::string_view tail) {
    if (tail.empty() || tail.size() >= kCommentHeaderSize + kMaxCommentText) return false;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(tail[at]); };
    if (byte(0) == 0 || byte(0) > kMaxBooths) return false;
    if (tail.size() > 1 && byte(1) > 30) return false;
    if (tail.size() > 32 && byte(32) > 30) return false;
    CommentRecord c;
    if (!DecodeCommentHeader(tail, c)) return true; // the header itself cut short
    return c.TextLength <= kMaxCommentText && kCommentHeaderSize + c.TextLength > tail.size();
}

std::string EncodeComment(const CommentRecord& r) {
    CommentRecord h = r;
    // TextLength is 16 bits, so longer text is cut to 65535 bytes and only that much follows the
    // header.
    h.TextLength = static_cast<std::uint16_t>(r.Text.size() > 0xFFFF ? 0xFFFF : r.Text.size());
    std::string out(kCommentHeaderSize + h.TextLength, '\0');
    EncodeCommentHeader(h, out.data());
    std::memcpy(out.data() + kCommentHeaderSize, r.Text.data(), h.TextLength);
    return out;
}

// Walks the stream with separate read and write offsets, sliding kept records down over dropped
// ones. Booth n's comments and those flagged kCommentDeleted are dropped. Kept comments of later
// booths get their booth byte lowered by one, so with n = 3 booth 5's comments become booth 4's.
// The new size is returned.
std::size_t CompactComments(std::string& data, std::uint8_t n, std::size_t* firstChange) {
    std::size_t read = 0, write = 0;
    std::size_t changed = std::string::npos;
    auto moveTo = [&](std::size_t length) {
        if (write != read) {
            // memmove is used because the source and destination overlap once write trails read.
            std::memmove(data.data() + write, data.data() + read, length);
            if (changed > write) changed = write;
        }
    };
    while (read < data.size()) {
        const std::size_t left = data.size() - read;
        CommentRecord h;
        // An undecodable or truncated record and everything after it are kept as they are (moved
        // down if needed), and the walk stops.
        if (!DecodeCommentHeader(std::string_view(data).substr(read), h) ||
            left < kCommentHeaderSize + h.TextLength) {
            moveTo(left);
            write += left;
            break;
        }
        const std::size_t length = kCommentHeaderSize + h.TextLength;
        const bool drop = h.BoothNo == n || TestFlagBit(h.CommentFlags, kCommentDeleted);
        if (!drop) {
            moveTo(length);
            if (h.BoothNo > n) {
                data[write] = static_cast<char>(h.BoothNo - 1);
                if (changed > write) changed = write;
            }
            write += length;
        }
        read += length;
    }
    data.resize(write);
    // changed stays npos when nothing moved or was renumbered, and the new end is reported
    // instead. Dropping only the final record reports the offset where it began.
    if (firstChange) *firstChange = changed < write ? changed : write;
    return write;
}

std::string EncodeBooth(const BoothRecord& r) {
    // The string starts zero-filled, so bytes no field covers are written as zero.
    std::string out(kBoothRecordSize, '\0');
    EncodeBooth(r, out.data());
    return out;
}

std::string EncodeAnswers(const AnswerRecord& r) {
    std::string out(kAnswerRecordSize, '\0');
    EncodeAnswers(r, out.data());
    return out;
}

std::string EncodeUser(const UserRecord& r) {
    std::string out(kUserRecordSize, '\0');
    EncodeUser(r, out.data());
    return out;
}

} // namespace zv
