// Fuzz target: the record file readers. The input is cut into the four vote database files
// (byte 0: the booth to delete; bytes 1-6: the lengths of .IDX, .ASR and .USR, 16 bits each;
// the rest: .CMT), which then go through every decoder, the consistency report, the comment
// compaction and the repair's salvage. None of them may read or write out of bounds, whatever
// the bytes; every record read and written back must read back the same (a record keeps its
// bytes, except a length or answer count beyond its field, which is cut to what the field
// holds); what the salvage keeps must pass the consistency check and be left as it is by a
// second salvage.
#include "votedb/records.h"
#include "votedb/db_repair.h"
#include "votedb/db_report.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace zv::fuzz {

namespace {

// The bytes as the encoder must write them back: the input with the length bytes at the given
// offsets cut to their capacities.
struct Clamp {
    std::size_t At;
    unsigned Max;
};
std::string Expected(std::string_view in, std::size_t size, const std::vector<Clamp>& clamps) {
    std::string out(in.substr(0, size));
    for (const Clamp& c : clamps)
        if (static_cast<unsigned char>(out[c.At]) > c.Max) out[c.At] = static_cast<char>(c.Max);
    return out;
}

template <std::size_t N> bool Same(const ShortString<N>& a, const ShortString<N>& b) {
    return a.Raw == b.Raw;
}

bool Same(const BoothRecord& a, const BoothRecord& b) {
    return Same(a.Title, b.Title) && Same(a.Question1, b.Question1) &&
           Same(a.Question2, b.Question2) && Same(a.Creator, b.Creator) && a.Options == b.Options &&
           a.Created == b.Created && a.AnswerSlot == b.AnswerSlot &&
           a.VotesPerCaller == b.VotesPerCaller && a.Reserved == b.Reserved;
}

bool Same(const AnswerRecord& a, const AnswerRecord& b) {
    if (a.AnswerCount != b.AnswerCount) return false;
    for (std::size_t k = 1; k <= kMaxAnswers; ++k)
        if (a.Tally[k] != b.Tally[k] || !Same(a.Answer[k], b.Answer[k])) return false;
    return true;
}

bool Same(const UserRecord& a, const UserRecord& b) {
    return Same(a.RealName, b.RealName) && Same(a.Alias, b.Alias) && Same(a.Language, b.Language) &&
           std::equal(a.Voted.begin() + 1, a.Voted.end(), b.Voted.begin() + 1);
}

bool Same(const CommentRecord& a, const CommentRecord& b) {
    return a.BoothNo == b.BoothNo && Same(a.AuthorName, b.AuthorName) &&
           Same(a.AuthorAlias, b.AuthorAlias) && a.Written == b.Written &&
           a.LineCount == b.LineCount && a.TextLength == b.TextLength &&
           a.CommentFlags == b.CommentFlags;
}

// Decode -> encode -> decode: the two records agree field by field, and the bytes written are
// the bytes read (with over-long lengths cut).
template <class R, class Decode, class Encode>
void RoundTrip(std::string_view in, std::size_t size, Decode decode, Encode encode,
               const std::vector<Clamp>& clamps) {
    R first;
    if (!decode(in, first)) std::abort();
    std::string bytes(size, '\0');
    encode(first, bytes.data());
    if (bytes != Expected(in, size, clamps)) std::abort();
    R second;
    if (!decode(std::string_view(bytes), second) || !Same(first, second)) std::abort();
    // Too short a record is refused, not read past its end.
    R cut;
    if (decode(in.substr(0, size - 1), cut)) std::abort();
}

const std::vector<Clamp> kBoothClamps = {{0, 20}, {21, 48}, {70, 48}, {119, 30}};
const std::vector<Clamp> kUserClamps = {{0, 30}, {31, 30}, {162, 8}};
const std::vector<Clamp> kCommentClamps = {{1, 30}, {32, 30}};
const std::vector<Clamp> kAnswerClamps = [] {
    std::vector<Clamp> c = {{0, kMaxAnswers}};
    for (std::size_t k = 1; k <= kMaxAnswers; ++k)
        c.push_back({19 + 31 * (k - 1), 30});
    return c;
}();

} // namespace

int FuzzRecords(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    if (in.size() < 7) return 0;
    const auto n = static_cast<std::uint8_t>(in[0]);
    std::size_t at = 7;
    auto take = [&](int i) {
        std::size_t len = static_cast<std::uint8_t>(in[1 + 2 * i]) |
                          (static_cast<std::size_t>(static_cast<std::uint8_t>(in[2 + 2 * i])) << 8);
        if (len > in.size() - at) len = in.size() - at;
        std::string part(in.substr(at, len));
        at += len;
        return part;
    };
    DatabaseFiles files;
    files.Idx = take(0);
    files.Asr = take(1);
    files.Usr = take(2);
    files.Cmt = std::string(in.substr(at));

    auto decodeBooth = [](std::string_view s, BoothRecord& r) { return DecodeBooth(s, r); };
    auto encodeBooth = [](const BoothRecord& r, char* out) { EncodeBooth(r, out); };
    for (std::size_t i = 0; i + kBoothRecordSize <= files.Idx->size(); i += kBoothRecordSize)
        RoundTrip<BoothRecord>(std::string_view(*files.Idx).substr(i), kBoothRecordSize,
                               decodeBooth, encodeBooth, kBoothClamps);

    auto decodeAnswers = [](std::string_view s, AnswerRecord& r) { return DecodeAnswers(s, r); };
    auto encodeAnswers = [](const AnswerRecord& r, char* out) { EncodeAnswers(r, out); };
    for (std::size_t i = 0; i + kAnswerRecordSize <= files.Asr->size(); i += kAnswerRecordSize) {
        std::string_view record = std::string_view(*files.Asr).substr(i);
        RoundTrip<AnswerRecord>(record, kAnswerRecordSize, decodeAnswers, encodeAnswers,
                                kAnswerClamps);
        AnswerRecord r;
        DecodeAnswers(record, r);
        if (r.AnswerCount > kMaxAnswers) std::abort();
        for (int k = 1; k <= r.AnswerCount; ++k)
            if (r.Answer[static_cast<std::size_t>(k)].size() > 30) std::abort();
    }

    auto decodeUser = [](std::string_view s, UserRecord& r) { return DecodeUser(s, r); };
    auto encodeUser = [](const UserRecord& r, char* out) { EncodeUser(r, out); };
    for (std::size_t i = 0; i + kUserRecordSize <= files.Usr->size(); i += kUserRecordSize)
        RoundTrip<UserRecord>(std::string_view(*files.Usr).substr(i), kUserRecordSize, decodeUser,
                              encodeUser, kUserClamps);

    // Every comment header, walked as the comment screen walks the file.
    auto decodeComment = [](std::string_view s, CommentRecord& r) {
        return DecodeCommentHeader(s, r);
    };
    auto encodeComment = [](const CommentRecord& r, char* out) { EncodeCommentHeader(r, out); };
    for (std::size_t i = 0; i + kCommentHeaderSize <= files.Cmt->size();) {
        std::string_view entry = std::string_view(*files.Cmt).substr(i);
        RoundTrip<CommentRecord>(entry, kCommentHeaderSize, decodeComment, encodeComment,
                                 kCommentClamps);
        CommentRecord h;
        DecodeCommentHeader(entry, h);
        i += kCommentHeaderSize + h.TextLength;
    }

    (void)DescribeDatabase(files);
    (void)CheckDatabase(files);

    const SalvageResult salvage = SalvageDatabase(files);
    if (!CheckDatabase(salvage.Files).empty()) std::abort();
    const SalvageResult again = SalvageDatabase(salvage.Files);
    if (!again.Dropped.empty() || again.Files.Idx != salvage.Files.Idx ||
        again.Files.Asr != salvage.Files.Asr || again.Files.Usr != salvage.Files.Usr ||
        again.Files.Cmt != salvage.Files.Cmt)
        std::abort();
    // Nothing is ever added: each file keeps at most the bytes it had.
    if (salvage.Files.Idx->size() > files.Idx->size() ||
        salvage.Files.Asr->size() > files.Asr->size() ||
        salvage.Files.Usr->size() > files.Usr->size() ||
        salvage.Files.Cmt->size() > files.Cmt->size())
        std::abort();

    std::string cmt = *files.Cmt;
    std::size_t first = 0;
    std::size_t len = CompactComments(cmt, n, &first);
    // Compaction only ever removes bytes, and reports a change inside what is left.
    if (len != cmt.size() || len > files.Cmt->size() || first > len) std::abort();
    return 0;
}

} // namespace zv::fuzz

#ifndef ZV_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zv::fuzz::FuzzRecords(data, size);
}
#endif
