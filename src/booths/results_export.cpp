/*
 * Turns the door's booth database into a results export for a command-line tool. ResultsCommand
 * parses the arguments, reads the database files and the door configuration into the global Cfg,
 * and hands them to RenderResults. RenderResults has ChooseBooths decode each chosen booth whose
 * answer slot is sound into an ExportedBooth, with figures from ComputeBoothResults, and then
 * writes the booths in one of six formats. The three bulletin formats share one 78-column CP437
 * layout built by Bulletin, which is then converted to ANSI, ASCII or UTF-8. CSV, JSON and HTML
 * convert each text to UTF-8 and escape it for their own syntax. The configuration must be loaded
 * before rendering because the heading and colours read Cfg, and damage is reported only after the
 * write, so a damaged database still gets an export.
 */
#include "booths/results_export.h"

#include "booths/results.h"
#include "config/config_file.h"
#include "config/file_names.h"
#include "config/settings.h"
#include "door/output.h"
#include "door/run_error.h"
#include "door/text_routines.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/text.h"
#include "platform/timestamp.h"
#include "votedb/journal.h"
#include "votedb/prompts.h"
#include "votedb/records.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <set>
#include <utility>

namespace zv {

namespace {

// One booth as it is exported.
struct ExportedBooth {
    // The booth's 1-based place in the index, set once in ChooseBooths and kept when
    // --newest-first reverses the list, so every format numbers booths as the door does.
    int Position = 0;
    BoothRecord Booth;
    AnswerRecord Answers;
    BoothResults Results;

    // Reads the anonymous-creator bit of the booth's options; Creator, Summary and the JSON
    // anonymous field all follow it.
    bool Anonymous() const { return TestFlagBit(Booth.Options, kAnonymousCreator); }
    std::string Creator() const { return Anonymous() ? std::string() : Booth.Creator.Str(); }
    // A stored 0 or 1 both mean one vote per caller, so the exports never show fewer than one.
    int VotesPerCaller() const { return Booth.VotesPerCaller < 2 ? 1 : Booth.VotesPerCaller; }
    // Both lines of the question as the results screen joins them.
    std::string Question() const {
        std::string q = Booth.Question1.Str();
        if (!Booth.Question2.empty()) q += " " + Booth.Question2.Str();
        return q;
    }
    // Callers pass answer numbers counted from 1, and the number is used as the array index as
    // given.
    std::string AnswerText(int k) const {
        return Answers.Answer[static_cast<std::size_t>(k)].Str();
    }
};

std::string Num(long long v) {
    return std::to_string(v);
}

// Formats a day number as zero-padded YYYY-MM-DD for CSV, JSON and HTML; 40 bytes hold any year
// the long long cast can produce.
std::string IsoDate(std::int32_t dayNumber) {
    const CalendarDate d = DateOfDayNumber(dayNumber);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(d.Year), d.Month,
                  d.Day);
    return buf;
}

// Only exactly one takes the singular: 1 gives "1 vote", while 0 gives "0 votes".
std::string Plural(long long n, const char* one, const char* many) {
    return Num(n) + " " + (n == 1 ? one : many);
}

// The booths to write, in the order they are written.
std::vector<ExportedBooth> ChooseBooths(const DatabaseFiles& files, const ResultsExport& o,
                                        std::vector<std::string>* skipped) {
    const std::vector<BoothRecord> booths = DatabaseBooths(files);
    // Counts whole answer records only, so a trailing partial record, or a missing answer file,
    // puts those slots out of range.
    const std::size_t answerRecords = files.Asr ? files.Asr->size() / kAnswerRecordSize : 0;
    // An empty --booth list means every booth is chosen.
    std::set<int> chosen(o.Booths.begin(), o.Booths.end());
    // Slots are claimed for every booth, chosen or not, so a booth left out by --booth still
    // claims its slot ahead of later booths.
    std::set<int> slotsSeen;
    std::vector<ExportedBooth> out;
    for (std::size_t i = 0; i < booths.size(); ++i) {
        const int position = static_cast<int>(i + 1);
        const BoothRecord& b = booths[i];
        // A slot shared with an earlier booth holds that booth's answers, not this one's.
        const bool sound = b.AnswerSlot != 0 && b.AnswerSlot <= answerRecords &&
                           slotsSeen.insert(b.AnswerSlot).second;
        if (!chosen.empty() && !chosen.count(position)) continue;
        // Skips are reported only for booths that were asked for; unsound booths outside the
        // selection pass silently.
        if (!sound) {
            if (skipped)
                skipped->push_back("booth " + Num(position) + " (" + b.Title.Str() +
                                   ") left out: its answer record is missing or not its own");
            continue;
        }
        ExportedBooth e;
        e.Position = position;
        e.Booth = b;
        // Slots count from 1, so slot 3 starts at byte 2 × kAnswerRecordSize of the answer file;
        // soundness guarantees the file is present and the record lies inside it.
        DecodeAnswers(std::string_view(*files.Asr).substr((b.AnswerSlot - 1) * kAnswerRecordSize),
                      e.Answers);
        e.Results = ComputeBoothResults(e.Answers);
        out.push_back(e);
    }
    // Booths are selected in index order and reversed after filtering, so the order of the --booth
    // options never matters.
    if (o.NewestFirst) std::reverse(out.begin(), out.end());
    return out;
}

// Reads Cfg, so the configuration must be loaded before any render.
std::string Heading() {
    return Cfg.BbsName.empty() ? std::string("Poll Results") : "Poll Results - " + Cfg.BbsName;
}

// The summary under a booth: votes, votes per caller and creator.
std::string Summary(const ExportedBooth& e) {
    // Example: 7 votes, up to 3 per caller, not anonymous gives "7 votes, up to 3 per caller, by "
    // followed by the creator.
    std::string s = Plural(e.Results.Figures.VoteSum, "vote", "votes");
    if (e.VotesPerCaller() > 1) s += ", up to " + Num(e.VotesPerCaller()) + " per caller";
    if (!e.Anonymous()) s += ", by " + e.Booth.Creator.Str();
    return s;
}

// ---- the bulletin: ansi, text and utf8 share one layout of 78 columns ----

constexpr int kWidth = 78;

// A bulletin line by line in CP437, with or without the door's colours.
class Bulletin {
  public:
    // With colour false, no escape codes are written and lines end in LF; with colour true, colour
    // changes become escape sequences and lines end in CR LF.
    explicit Bulletin(bool colour) : colour_(colour) {}

    // Masking to 31 keeps the colour bits together with the bright bit 8 and the blink bit 16 that
    // SetColour reads.
    void Frame(std::string_view s) { Put(s, Cfg.ColourFrame & 31); }
    void Input(std::string_view s) { Put(s, Cfg.ColourInput & 31); }
    // Coloured by character class, as ColourPrint does on the door's screens.
    void Classed(std::string_view s) {
        for (char c : s) {
            const char p = Printable(c);
            // A negative class colour leaves the current colour unchanged for that character.
            const int colour = ClassColour(static_cast<std::uint8_t>(p));
            if (colour >= 0) SetColour(colour & 31);
            out_ += p;
            ++column_;
        }
    }
    void Put(std::string_view s, int colour) {
        // A run of only spaces shows no foreground, so it sets no colour and writes no escape
        // code.
        if (s.find_first_not_of(' ') != std::string_view::npos) SetColour(colour);
        for (char c : s)
            out_ += Printable(c);
        // Columns are counted in bytes, one CP437 byte per screen column, which is why text stays
        // CP437 until the bulletin is finished.
        column_ += static_cast<int>(s.size());
    }
    void Spaces(int n) {
        if (n <= 0) return;
        out_.append(static_cast<std::size_t>(n), ' ');
        column_ += n;
    }
    int Column() const { return column_; }
    void EndLine() {
        out_ += colour_ ? "\r\n" : "\n";
        column_ = 0;
    }
    std::string Finish() {
        // Resets the attributes at the end so the reader's terminal is not left coloured.
        if (colour_) out_ += "\x1b[0m";
        return out_;
    }

  private:
    // Control bytes in a record would act on the reader's terminal.
    static char Printable(char c) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes below 32 and byte 127 become '?', while bytes from 128 are CP437 glyphs and pass
        // through unchanged.
        return b < 32 || b == 127 ? '?' : c;
    }
    void SetColour(int attribute) {
        // Skipping an unchanged attribute keeps the output short; current_ starts at -1, so the
        // first colour is always written.
        if (!colour_ || attribute == current_) return;
        static constexpr const char* kCode[8] = {"30", "34", "32", "36", "31", "35", "33", "37"};
        // Each code begins with a reset, so bold or blink from the previous attribute cannot carry
        // over; bit 8 adds bold, bit 16 adds blink, and the low three bits pick the entry of
        // kCode.
        out_ += "\x1b[0;";
        if (attribute & 8) out_ += "1;";
        if (attribute & 16) out_ += "5;";
        out_ += kCode[attribute & 7];
        out_ += 'm';
        current_ = attribute;
    }

    bool colour_;
    int current_ = -1;
    int column_ = 0;
    std::string out_;
};

// Draws one booth as a box exactly kWidth columns wide: a title rule, the question lines, a
// divider, one row per answer and a summary rule.
void BulletinBooth(Bulletin& w, const ExportedBooth& e) {
    const BoothRecord& b = e.Booth;
    // ┌─┤ Booth 1: Title ├──────────┤ 10-Dec-96 ├─┐
    const std::string label = "Booth " + Num(e.Position) + ":";
    const std::string title = b.Title.Str();
    const std::string date = FormatDayNumber(b.Created);
    w.Frame("┌─┤ "_cp);
    w.Classed(label);
    w.Spaces(1);
    w.Input(title);
    w.Frame(" ├"_cp);
    // The fill leaves room for "┤ " (2 columns), the date and " ├─┐" (4), hence the 6. With the
    // column at 30 and a 9-character date the fill is 78-30-6-9 = 33, and 30+33+2+9+4 = 78.
    w.Frame(FrameLine(kWidth - w.Column() - 6 - static_cast<int>(date.size())));
    w.Frame("┤ "_cp);
    w.Input(date);
    w.Frame(" ├─┐"_cp);
    w.EndLine();

    // An empty second question line is left out rather than drawn as a blank row.
    for (const std::string& line : {b.Question1.Str(), b.Question2.Str()}) {
        if (line.empty()) continue;
        w.Frame("│"_cp);
        w.Spaces(1);
        w.Classed(line);
        // Padding to column 77 puts the closing bar in the 78th and last column.
        w.Spaces(kWidth - 1 - w.Column());
        w.Frame("│"_cp);
        w.EndLine();
    }
    w.Frame(std::string("├"_cp) + FrameLine(kWidth - 2) + std::string("┤"_cp));
    w.EndLine();

    // The answer rows of the results screen: tally, answer, per cent, bar.
    const int width = e.Results.Figures.AnswerWidth;
    for (std::size_t i = 0; i < e.Results.Answers.size(); ++i) {
        const AnswerResult& r = e.Results.Answers[i];
        std::string tally = Num(r.Tally);
        // Right-aligns the tally in three columns, so 7 becomes "  7"; a uint8_t tally never
        // exceeds three digits.
        tally.insert(0, tally.size() < 3 ? 3 - tally.size() : 0, ' ');
        w.Frame("│"_cp);
        w.Spaces(1);
        // The answer rows use fixed attributes rather than the configured colours.
        w.Put(tally, 14);
        w.Spaces(1);
        w.Put(PadRight(e.AnswerText(static_cast<int>(i + 1)), width), 11);
        w.Spaces(1);
        w.Put(r.PercentText + "%", 12);
        w.Spaces(1);
        std::string bar;
        // Leaders get the double line and their own colour; the bar length itself comes from
        // ComputeBoothResults.
        for (int n = 0; n < r.Bar; ++n)
            bar += r.Leader ? "═"_cp : "─"_cp;
        w.Put(bar, r.Leader ? 13 : 5);
        w.Spaces(kWidth - 1 - w.Column());
        w.Frame("│"_cp);
        w.EndLine();
    }

    // └─┤ 7 votes, by Sam Sysop ├────┘
    std::string summary = Summary(e);
    w.Frame("└─┤ "_cp);
    w.Classed(summary);
    w.Frame(" ├"_cp);
    // Fills up to column 77 so the corner lands in the last column, whatever the summary's length.
    w.Frame(FrameLine(kWidth - 1 - w.Column()));
    w.Frame("┘"_cp);
    w.EndLine();
}

std::string RenderBulletin(const std::vector<ExportedBooth>& booths, bool colour) {
    Bulletin w(colour);
    const std::string heading = Heading();
    // Centres the heading: the 12-character "Poll Results" gets (78-12)/2 = 33 spaces, and an odd
    // remainder leaves the heading one column left of centre.
    w.Spaces((kWidth - static_cast<int>(heading.size())) / 2);
    w.Classed(heading);
    w.EndLine();
    for (const ExportedBooth& e : booths) {
        // A blank line goes before each booth, the first included, which separates it from the
        // heading.
        w.EndLine();
        BulletinBooth(w, e);
    }
    return w.Finish();
}

// Plain ASCII for each CP437 byte from 128 on: letters lose their accents, lines and corners
// become - = | +, shades and blocks #. One character each, so the columns stay.
constexpr std::string_view kAsciiHigh = "CueaaaaceeeiiiAA"
                                        "EaAooouuyOUcLYPf"
                                        "aiounNao?--?"
                                        "?!<>"
                                        "###|++++++|+++++"
                                        "++++-++++++++=++"
                                        "+++++++++++#####"
                                        "asGpSsmtFTOd8fen"
                                        "=+><()/~o..vn2# ";
// The table needs exactly one character for each byte from 128 to 255, because ToAscii indexes it
// with b - 128.
static_assert(kAsciiHigh.size() == 128);

std::string ToAscii(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes below 128 are copied unchanged, and every byte maps to exactly one character, so
        // the bulletin keeps its width.
        out += b >= 128 ? kAsciiHigh[b - 128] : c;
    }
    return out;
}

// ---- csv, json, html: UTF-8 ----

std::string Utf8(std::string_view cp437) {
    return Cp437ToUtf8(cp437, false);
}

std::string CsvField(const std::string& utf8) {
    // Fields are quoted only when they hold a comma, quote, CR or LF; inside quotes each quote is
    // doubled, so a"b becomes "a""b".
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string RenderCsv(const std::vector<ExportedBooth>& booths) {
    // Every row, the header included, ends in CR LF.
    std::string out = "booth,title,question,created,creator,votes_per_caller,answer,answer_text,"
                      "tally,percent,vote_sum,leader\r\n";
    for (const ExportedBooth& e : booths) {
        // The booth's columns are repeated on each answer row, so a booth with no answers writes
        // no row at all.
        const std::string common = Num(e.Position) + "," + CsvField(Utf8(e.Booth.Title)) + "," +
                                   CsvField(Utf8(e.Question())) + "," + IsoDate(e.Booth.Created) +
                                   "," + CsvField(Utf8(e.Creator())) + "," +
                                   Num(e.VotesPerCaller());
        for (std::size_t i = 0; i < e.Results.Answers.size(); ++i) {
            const AnswerResult& r = e.Results.Answers[i];
            out += common + "," + Num(static_cast<long long>(i + 1)) + "," +
                   CsvField(Utf8(e.AnswerText(static_cast<int>(i + 1)))) + "," + Num(r.Tally) +
                   "," + Num(r.Percent) + "," + Num(e.Results.Figures.VoteSum) + "," +
                   (r.Leader ? "1" : "0") + "\r\n";
        }
    }
    return out;
}

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 32) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", b);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string RenderJson(const std::vector<ExportedBooth>& booths) {
    // Written by hand with fixed indentation; separators go before every element but the first, so
    // no trailing comma appears.
    std::string out = "{\n  \"bbs\": " + JsonString(Utf8(Cfg.BbsName)) + ",\n  \"booths\": [";
    for (std::size_t n = 0; n < booths.size(); ++n) {
        const ExportedBooth& e = booths[n];
        out += n == 0 ? "\n" : ",\n";
        out += "    {\n";
        out += "      \"booth\": " + Num(e.Position) + ",\n";
        out += "      \"title\": " + JsonString(Utf8(e.Booth.Title)) + ",\n";
        out += "      \"question\": " + JsonString(Utf8(e.Question())) + ",\n";
        out += "      \"created\": \"" + IsoDate(e.Booth.Created) + "\",\n";
        out += "      \"creator\": " + JsonString(Utf8(e.Creator())) + ",\n";
        out += "      \"anonymous\": " + std::string(e.Anonymous() ? "true" : "false") + ",\n";
        out += "      \"votes_per_caller\": " + Num(e.VotesPerCaller()) + ",\n";
        out += "      \"vote_sum\": " + Num(e.Results.Figures.VoteSum) + ",\n";
        out += "      \"answers\": [";
        for (std::size_t i = 0; i < e.Results.Answers.size(); ++i) {
            const AnswerResult& r = e.Results.Answers[i];
            out += i == 0 ? "\n" : ",\n";
            out += "        {\"answer\": " + Num(static_cast<long long>(i + 1)) +
                   ", \"text\": " + JsonString(Utf8(e.AnswerText(static_cast<int>(i + 1)))) +
                   ", \"tally\": " + Num(r.Tally) + ", \"percent\": " + Num(r.Percent) +
                   ", \"leader\": " + (r.Leader ? "true" : "false") + "}";
        }
        // An empty answer list closes on the same line as its "[", giving [] instead of a bracket
        // on a line of its own.
        out += e.Results.Answers.empty() ? "]\n" : "\n      ]\n";
        out += "    }";
    }
    // With no booths the document ends with "booths": [] in the same way.
    out += booths.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

// Escapes the five characters that matter in text and quoted attribute values; every other byte,
// UTF-8 included, passes through.
std::string HtmlText(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The PC colour of an attribute as CSS (blink is dropped).
std::string CssColour(int attribute) {
    static constexpr const char* kPalette[16] = {
        "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
        "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
    // Only the low four bits index the palette, so the blink bit 16 is dropped.
    return kPalette[attribute & 15];
}

std::string RenderHtml(const std::vector<ExportedBooth>& booths) {
    const std::string heading = HtmlText(Utf8(Heading()));
    // Frames on the door alternate between ColourFrame and its bright form; the dark one of
    // the two (dark blue as shipped) all but vanishes on the black page, so the bright one.
    const std::string frame = CssColour((Cfg.ColourFrame & 7) | 8);
    // The page records when it was made, both as a machine-readable value and as shown text.
    const platform::Timestamp made = platform::CurrentTimestamp();
    std::string input = CssColour(Cfg.ColourInput);
    // A black input colour would vanish on the black page, so it is replaced with white.
    if ((Cfg.ColourInput & 15) == 0) input = CssColour(15);
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<title>" +
                      heading +
                      "</title>\n<style>\n"
                      "body{margin:0;padding:1em;background:#000;color:#aaa;"
                      "font:16px/1.4 \"DejaVu Sans Mono\",Menlo,Consolas,monospace}\n"
                      "main{max-width:50em;margin:0 auto}\n"
                      "h1{color:#fff;font-size:1.3em;text-align:center;margin:.2em 0 1em}\n"
                      "section{border:2px solid " +
                      frame +
                      ";border-radius:4px;margin:0 0 1.5em;padding:.6em .8em}\n"
                      "h2{margin:0 0 .3em;font-size:1.1em;color:" +
                      input +
                      "}\n"
                      "h2 .no{color:#fff;margin-right:.4em}\n"
                      ".q{margin:0 0 .6em;color:#fff;overflow-wrap:break-word}\n"
                      ".made{text-align:center;font-size:.9em;margin:-.6em 0 1.2em}\n"
                      "table{width:100%;border-collapse:collapse}\n"
                      "th{font-weight:normal;color:#888;text-align:left;padding:.1em .3em}\n"
                      "td{padding:.15em .3em;vertical-align:middle}\n"
                      ".t{color:#ff5;text-align:right;width:3em}\n"
                      ".a{color:#5ff;overflow-wrap:anywhere}\n"
                      ".p{color:#f55;text-align:right;width:3.5em;white-space:nowrap}\n"
                      ".b{width:40%}\n"
                      ".bar{display:block;height:.8em;background:#a0a;min-width:1px}\n"
                      "tr.lead .bar{background:#f5f}\n"
                      "tr.lead .a{font-weight:bold}\n"
                      ".meta{margin:.5em 0 0;font-size:.9em}\n"
                      "@media (max-width:32em){body{padding:.5em;font-size:15px}.b{width:30%}}\n"
                      "</style>\n</head>\n<body>\n<main>\n<h1>" +
                      heading + "</h1>\n<p class=\"made\">Generated at <time datetime=\"" +
                      made.Iso + "\">" + made.Shown + "</time></p>\n";
    for (const ExportedBooth& e : booths) {
        out += "<section id=\"booth-" + Num(e.Position) + "\">\n";
        out += "<h2><span class=\"no\">Booth " + Num(e.Position) + ":</span>" +
               HtmlText(Utf8(e.Booth.Title)) + "</h2>\n";
        // One sentence as the results screen joins it: the browser wraps it at its own width
        // (a forced break after the first line leaves a ragged stub on a phone).
        out += "<p class=\"q\">" + HtmlText(Utf8(e.Question()));
        out += "</p>\n<table>\n<thead><tr><th class=\"t\">Votes</th><th>Answer</th>"
               "<th class=\"p\">%</th><th></th></tr></thead>\n<tbody>\n";
        for (std::size_t i = 0; i < e.Results.Answers.size(); ++i) {
            const AnswerResult& r = e.Results.Answers[i];
            out += r.Leader ? "<tr class=\"lead\">" : "<tr>";
            out += "<td class=\"t\">" + Num(r.Tally) + "</td><td class=\"a\">" +
                   HtmlText(Utf8(e.AnswerText(static_cast<int>(i + 1)))) + "</td><td class=\"p\">" +
                   Num(r.Percent) + "%</td><td class=\"b\">";
            // Rows with no bar get an empty cell rather than a zero-width span.
            if (r.Bar > 0) {
                // The bar's share of the leader's, in tenths of a per cent of the cell.
                const int tenths = (r.Bar * 1000 + r.FullBar / 2) / r.FullBar;
                out += "<span class=\"bar\" style=\"width:" + Num(tenths / 10) + "." +
                       Num(tenths % 10) + "%\"></span>";
            }
            out += "</td></tr>\n";
        }
        out += "</tbody>\n</table>\n<p class=\"meta\">" + HtmlText(Utf8(Summary(e))) +
               ", created " + IsoDate(e.Booth.Created) + "</p>\n</section>\n";
    }
    // An empty selection still produces a whole page.
    if (booths.empty()) out += "<p>No booths.</p>\n";
    out += "</main>\n</body>\n</html>\n";
    return out;
}

// ---- the command ----

void Complain(const std::string& text) {
    // Messages hold CP437 text from the records, so they are converted before going to standard
    // error.
    std::string utf8 = "zavvote-db: " + Cp437ToUtf8(text, true) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

constexpr const char* kUsage =
    "usage: zavvote-db results [--format ansi|text|utf8|csv|json|html] [--booth N]...\n"
    "                          [--newest-first] [--output FILE] [--base NAME] [DIRECTORY]\n";

// Bad arguments exit with status 2, as the help text lists.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

void Help() {
    std::fputs(kUsage, stdout);
    std::fputs(
        "\n"
        "Writes the results of the door's booths: votes, per cents and bars as the results\n"
        "screen shows them. DIRECTORY is the door directory (default: the current one); its\n"
        "VADEVOZ.CFG gives the BBS name and the colours. The files are only read.\n"
        "\n"
        "  --format ansi    a bulletin in CP437 with the door's colours, 80 columns, CR LF\n"
        "           text    the same as 7-bit ASCII, for message bases and e-mail\n"
        "           utf8    the same in UTF-8 (the default)\n"
        "           csv     one row per answer (RFC 4180, UTF-8)\n"
        "           json    one document with a \"booths\" array (UTF-8)\n"
        "           html    one self-contained web page (UTF-8)\n"
        "  --booth N        only booth N (repeatable); default every booth\n"
        "  --newest-first   the last booth first\n"
        "  --output FILE    write FILE whole (a temporary file beside it, then a rename)\n"
        "                   instead of standard output; never into the door directory\n"
        "  --base NAME      the database's base name (default VADEVOZ)\n"
        "\n"
        "Exit status: 0 written; 1 written from a damaged database (the damage is listed on\n"
        "standard error, the unsound booths are left out); 2 bad arguments, no database, or\n"
        "the output could not be written.\n",
        stdout);
}

bool ParseBoothNumber(const std::string& text, int& n) {
    // At most three digits, so stoi cannot overflow; leading zeros are accepted (007 is 7), and 0
    // passes here but is rejected by the caller.
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = std::stoi(text);
    return true;
}

// VADEVOZ.CFG from the door directory into Cfg, for the colours and the BBS name.
bool LoadDoorConfiguration(const std::string& dir) {
    const std::string path = platform::ResolvePath(dir, kConfigFileName);
    const std::optional<std::string> data = platform::ReadWholeFile(path);
    // The file must hold at least one whole record and begin with the expected version byte; bytes
    // after the record are ignored, and on failure Cfg is left untouched.
    if (!data || data->size() < kConfigRecordSize ||
        static_cast<unsigned char>((*data)[0]) != kConfigVersion)
        return false;
    std::array<std::uint8_t, kConfigRecordSize> bytes{};
    std::copy_n(data->begin(), kConfigRecordSize, bytes.begin());
    ApplyConfigRecord(DecodeConfigRecord(bytes));
    return true;
}

// The colours of the VADEVOZ.CFG the door ships with.
void UseShippedColours() {
    // Only the colours are set; the BBS name is left as it is.
    Cfg.ColourUpper = 15;
    Cfg.ColourLower = 7;
    Cfg.ColourDigit = 14;
    Cfg.ColourPunct = 3;
    Cfg.ColourOther = 7;
    Cfg.ColourFrame = 9;
    Cfg.ColourInput = 15;
}

} // namespace

// Matching ignores case, so json, Json and JSON all select the JSON format; an unknown name leaves
// format unchanged.
bool ParseResultsFormat(std::string_view name, ResultsFormat& format) {
    static constexpr std::pair<std::string_view, ResultsFormat> kNames[] = {
        {"ANSI", ResultsFormat::Ansi}, {"TEXT", ResultsFormat::Text},
        {"UTF8", ResultsFormat::Utf8}, {"CSV", ResultsFormat::Csv},
        {"JSON", ResultsFormat::Json}, {"HTML", ResultsFormat::Html}};
    for (const auto& [n, f] : kNames)
        if (SameIgnoringCase(name, n)) {
            format = f;
            return true;
        }
    return false;
}

std::string RenderResults(const DatabaseFiles& files, const ResultsExport& options,
                          std::vector<std::string>* skipped) {
    // Booth selection, slot checks and skip reports happen once, before the format is chosen, so
    // all six formats agree.
    const std::vector<ExportedBooth> booths = ChooseBooths(files, options, skipped);
    switch (options.Format) {
    case ResultsFormat::Ansi:
        return RenderBulletin(booths, true);
    case ResultsFormat::Text:
        // Text and UTF-8 are rendered without colour and converted afterwards, so their columns
        // match the ANSI bulletin.
        return ToAscii(RenderBulletin(booths, false));
    case ResultsFormat::Utf8:
        return Cp437ToUtf8(RenderBulletin(booths, false), true);
    case ResultsFormat::Csv:
        return RenderCsv(booths);
    case ResultsFormat::Json:
        return RenderJson(booths);
    case ResultsFormat::Html:
        return RenderHtml(booths);
    }
    // Reached only for a value outside the enumeration.
    return {};
}

int ResultsCommand(const std::vector<std::string>& args) {
    ResultsExport options;
    std::string dir, output, base = kDefaultFileBaseName;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but comes last falls through to the checks below, where its
        // leading '-' makes it a usage error.
        const bool more = i + 1 < args.size();
        if (a == "--format" && more) {
            if (!ParseResultsFormat(args[++i], options.Format)) {
                Complain("unknown format " + args[i] + " (ansi, text, utf8, csv, json or html)");
                return 2;
            }
        } else if (a == "--booth" && more) {
            int n = 0;
            if (!ParseBoothNumber(args[++i], n) || n < 1) {
                Complain("--booth takes a booth number from 1 on, not " + args[i]);
                return 2;
            }
            options.Booths.push_back(n);
        } else if (a == "--newest-first") {
            options.NewestFirst = true;
        } else if (a == "--output" && more) {
            output = args[++i];
        } else if (a == "--base" && more) {
            base = args[++i];
        } else if (a == "-h" || a == "--help") {
            Help();
            return 0;
        } else if (a.empty() || a[0] == '-' || !dir.empty()) {
            return Usage();
        } else {
            dir = a;
        }
    }
    // An empty directory stays empty and means the current one, both in messages and in the calls
    // below.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    const std::string where = dir.empty() ? "the current directory" : dir;

    // Results hold no comments: the comment file, often the largest, is never read.
    const DatabaseFiles files = ReadDatabaseSteadily(dir, base, false);
    // The command fails only when none of the three files exists; a partial database is still
    // exported.
    if (!files.Idx && !files.Asr && !files.Usr) {
        Complain("no " + base + ".IDX, .ASR or .USR in " + where);
        return 2;
    }
    const std::size_t booths = DatabaseBooths(files).size();
    // Booth numbers are checked against the index before anything is written, so a wrong number
    // produces no file.
    for (int n : options.Booths)
        if (static_cast<std::size_t>(n) > booths) {
            Complain("there is no booth " + Num(n) + " (the index holds " +
                     Plural(static_cast<long long>(booths), "booth", "booths") + ")");
            return 2;
        }
    if (!output.empty()) {
        // The output's directory is the part up to the last slash, or "." for a bare name, and
        // SameFile compares it with the door directory.
        const auto slash = output.rfind('/');
        const std::string outDir = slash == std::string::npos ? "." : output.substr(0, slash + 1);
        if (platform::SameFile(outDir, dir.empty() ? "." : dir)) {
            Complain("will not write " + output + " into the door directory " + where +
                     " (a BBS or web server should read it from a directory of its own)");
            return 2;
        }
    }
    // A missing or unusable configuration is only a warning: rendering goes on with the shipped
    // colours, and the exit status does not change.
    if (!LoadDoorConfiguration(dir)) {
        Complain("no usable VADEVOZ.CFG in " + where +
                 ": the export has no BBS name and the shipped colours");
        UseShippedColours();
    }

    std::vector<std::string> skipped;
    const std::string text = RenderResults(files, options, &skipped);
    if (output.empty()) {
        // Both the write and the flush are checked, so a full disk or a closed pipe gives status
        // 2.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0) {
            Complain("cannot write to standard output");
            return 2;
        }
    } else if (int err = platform::ReplaceFileAtomically(output, text)) {
        Complain("cannot write " + output + ": " + std::string(RunErrorText(err)) +
                 " (the previous file, if any, is unchanged)");
        return 2;
    }

    // Damage is reported after the output is written, so a damaged database still gets an export,
    // with status 1.
    std::vector<std::string> problems = CheckDatabase(files);
    for (const std::string& p : problems)
        Complain("damaged database: " + p);
    for (const std::string& s : skipped)
        Complain(s);
    // Waited for in vain: a session still making a change, or one that ended during it.
    if (platform::IsRegularFile(platform::ResolvePath(dir, base + kJournalExt))) {
        Complain("a change to the database is unfinished (" + base +
                 ".JNL): the results may be from the middle of it; the next start of the door, "
                 "or zavvote-db in " +
                 where + ", finishes it");
        // The unfinished journal counts as a problem, which makes the exit status 1.
        problems.push_back(base + kJournalExt);
    }
    return problems.empty() && skipped.empty() ? 0 : 1;
}

} // namespace zv
