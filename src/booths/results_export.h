// Booth results outside the door: the figures of the results screen written as an ANSI
// bulletin, plain ASCII or UTF-8 text, CSV, JSON or a web page, for zavvote-db results.
// Per cents, bars and leaders come from ComputeBoothResults (booths/results.h), the same code
// the results screen draws with. An anonymous booth's creator is never written.
#pragma once

#include "votedb/db_report.h"

#include <string>
#include <string_view>
#include <vector>

namespace zv {

enum class ResultsFormat { Ansi, Text, Utf8, Csv, Json, Html };

// "ansi", "text", "utf8", "csv", "json" or "html" (any case).
bool ParseResultsFormat(std::string_view name, ResultsFormat& format);

struct ResultsExport {
    ResultsFormat Format = ResultsFormat::Utf8;
    // Booth positions to write (any order, repeats allowed); empty means every booth.
    std::vector<int> Booths;
    // Last booth first, as the door's lists run with NewestFirst.
    bool NewestFirst = false;
};

// The export of the sound booths of a database. The colours (ansi, html) and the BBS name come
// from the settings in Cfg. A booth whose answer record is missing or belongs to an earlier
// booth is left out and named in *skipped. Chosen positions beyond the index are ignored here
// (the command refuses them first).
std::string RenderResults(const DatabaseFiles& files, const ResultsExport& options,
                          std::vector<std::string>* skipped);

// zavvote-db results [--format F] [--booth N]... [--newest-first] [--output FILE]
//                    [--base NAME] [DIRECTORY]
// args are the words after "results". Returns the exit status: 0 written, 1 written from a
// damaged database (the damage is on standard error), 2 bad arguments, no database, or the
// output could not be written.
int ResultsCommand(const std::vector<std::string>& args);

} // namespace zv
