// Small builders for vote database files in the tests' door directory.
#pragma once

#include "votedb/records.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace zv::test {

inline BoothRecord MakeBooth(std::string_view title, std::uint8_t slot,
                             std::int32_t created = 2461000) {
    // The question is the title plus "?" (for example "Pets" asks "Pets?") and the creator is
    // fixed, so booths differ only by title, answer slot and created value.
    BoothRecord b;
    b.Title = title;
    b.Question1 = std::string(title) + "?";
    b.Creator = "Creator";
    b.Created = created;
    b.AnswerSlot = slot;
    return b;
}

// An answer record with these answers and tallies, in order.
inline AnswerRecord MakeAnswerRecord(const std::vector<std::pair<std::string, int>>& answers) {
    AnswerRecord a;
    // The count is the list's size cast to one byte, and each tally is cast to one byte as well.
    a.AnswerCount = static_cast<std::uint8_t>(answers.size());
    // Answer i of the list is stored at index i + 1, so the first answer is at index 1 and index 0
    // keeps its default.
    for (std::size_t i = 0; i < answers.size(); ++i) {
        a.Answer[i + 1] = answers[i].first;
        a.Tally[i + 1] = static_cast<std::uint8_t>(answers[i].second);
    }
    return a;
}

// An answer record told apart by its first answer's text.
inline AnswerRecord MakeAnswers(std::string_view tag, std::uint8_t votes = 0) {
    // Always two answers: the tag with its votes, then "Other" with 0; for example
    // MakeAnswers("A1", 3) gives Answer[1] "A1" with tally 3 and Answer[2] "Other", with
    // AnswerCount 2.
    return MakeAnswerRecord({{std::string(tag), votes}, {"Other", 0}});
}

inline UserRecord MakeUser(std::string_view name, std::string_view alias,
                           std::initializer_list<std::pair<int, int>> voted = {}) {
    UserRecord u;
    u.RealName = name;
    u.Alias = alias;
    // Each pair (n, v) sets Voted[n] to v, so {{1, 1}, {3, 1}} sets entries 1 and 3 and leaves the
    // rest at their defaults.
    for (auto [n, v] : voted)
        u.Voted[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(v);
    return u;
}

// A comment entry; lines are separated by CR in the text.
inline CommentRecord MakeCommentRecord(std::uint8_t booth, std::string_view author,
                                       std::string_view alias, std::string_view text,
                                       std::uint8_t lines = 1, std::uint8_t flags = 0,
                                       std::int32_t written = 2461000) {
    CommentRecord c;
    c.BoothNo = booth;
    c.AuthorName = author;
    c.AuthorAlias = alias;
    c.Written = written;
    c.LineCount = lines;
    c.CommentFlags = flags;
    c.Text = std::string(text);
    return c;
}

// The bytes of a one-line comment under the author's own name.
inline std::string MakeComment(std::uint8_t booth, std::string_view author, std::string_view text,
                               std::uint8_t flags = 0) {
    // The author's name is used for the alias too, and the line count is 1.
    return EncodeComment(MakeCommentRecord(booth, author, author, text, 1, flags));
}

template <class R, class Enc> std::string Concat(const std::vector<R>& records, Enc encode) {
    std::string out;
    // Encoded records are appended back to back with no separator, in vector order; an empty
    // vector gives an empty string.
    for (const R& r : records)
        out += encode(r);
    return out;
}

inline std::string BoothBytes(const std::vector<BoothRecord>& v) {
    return Concat(v, [](const BoothRecord& r) { return EncodeBooth(r); });
}
inline std::string AnswerBytes(const std::vector<AnswerRecord>& v) {
    return Concat(v, [](const AnswerRecord& r) { return EncodeAnswers(r); });
}
inline std::string UserBytes(const std::vector<UserRecord>& v) {
    return Concat(v, [](const UserRecord& r) { return EncodeUser(r); });
}

template <class R, class Dec>
std::vector<R> Split(const std::string& bytes, std::size_t size, Dec decode) {
    std::vector<R> out;
    // Only whole records are decoded: trailing bytes shorter than size are dropped, so bytes worth
    // 2.5 records give 2 records.
    for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
        R r;
        decode(std::string_view(bytes).substr(at, size), r);
        out.push_back(r);
    }
    return out;
}

inline std::vector<BoothRecord> ReadBooths(const std::string& bytes) {
    return Split<BoothRecord>(bytes, kBoothRecordSize,
                              [](std::string_view s, BoothRecord& r) { return DecodeBooth(s, r); });
}
inline std::vector<AnswerRecord> ReadAnswers(const std::string& bytes) {
    return Split<AnswerRecord>(bytes, kAnswerRecordSize, [](std::string_view s, AnswerRecord& r) {
        return DecodeAnswers(s, r);
    });
}
inline std::vector<UserRecord> ReadUsers(const std::string& bytes) {
    return Split<UserRecord>(bytes, kUserRecordSize,
                             [](std::string_view s, UserRecord& r) { return DecodeUser(s, r); });
}

} // namespace zv::test
