// Fuzz target: the record file readers. The input is cut into the four vote database files
// (byte 0: the booth to delete; bytes 1-6: the lengths of .IDX, .ASR and .USR, 16 bits each;
// the rest: .CMT), which then go through every decoder, the consistency report, the comment
// compaction and the repair's salvage. None of them may read or write out of bounds,
// whatever the bytes; what the salvage keeps must pass the consistency check and be left as it
// is by a second salvage.
#include "votedb/records.h"
#include "votedb/db_repair.h"
#include "votedb/db_report.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zv::fuzz {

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

    for (std::size_t i = 0; i + kBoothRecordSize <= files.Idx->size(); i += kBoothRecordSize) {
        BoothRecord r;
        DecodeBooth(std::string_view(*files.Idx).substr(i), r);
        if (EncodeBooth(r).size() != kBoothRecordSize) std::abort();
    }
    for (std::size_t i = 0; i + kAnswerRecordSize <= files.Asr->size(); i += kAnswerRecordSize) {
        AnswerRecord r;
        DecodeAnswers(std::string_view(*files.Asr).substr(i), r);
        if (r.AnswerCount > kMaxAnswers) std::abort();
        for (int k = 1; k <= r.AnswerCount; ++k)
            if (r.Answer[static_cast<std::size_t>(k)].size() > 30) std::abort();
    }
    for (std::size_t i = 0; i + kUserRecordSize <= files.Usr->size(); i += kUserRecordSize) {
        UserRecord r;
        DecodeUser(std::string_view(*files.Usr).substr(i), r);
        if (EncodeUser(r).size() != kUserRecordSize) std::abort();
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
