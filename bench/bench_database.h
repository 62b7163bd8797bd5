// Shared by the vote database benchmarks: a door directory's record files written from a list
// of booths, each with four answers ("Answer 1" ... "Answer 4", no votes) in its own answer
// record, no callers and no comments.
#pragma once

#include "platform/files.h"
#include "votedb/records.h"

#include <string>
#include <vector>

namespace zv::bench {

inline void WriteDatabase(const std::string& dir, std::vector<BoothRecord> booths) {
    std::string idx, asr;
    for (std::size_t n = 1; n <= booths.size(); ++n) {
        BoothRecord& b = booths[n - 1];
        b.AnswerSlot = static_cast<std::uint8_t>(n);
        idx += EncodeBooth(b);
        AnswerRecord a;
        a.AnswerCount = 4;
        for (std::size_t k = 1; k <= 4; ++k)
            a.Answer[k] = "Answer " + std::to_string(k);
        asr += EncodeAnswers(a);
    }
    platform::WriteWholeFile(dir + "VADEVOZ.IDX", idx);
    platform::WriteWholeFile(dir + "VADEVOZ.ASR", asr);
    platform::WriteWholeFile(dir + "VADEVOZ.USR", "");
    platform::WriteWholeFile(dir + "VADEVOZ.CMT", "");
}

} // namespace zv::bench
