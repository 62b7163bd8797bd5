// Fuzz target: the telnet and UTF-8 layer of the caller's link. The first byte picks the modes
// (bit 0 telnet, bit 1 UTF-8); the rest is fed both as the caller's raw stream and as what the
// door sends. Whatever the bytes: answers are whole IAC WILL/WONT/DO/DONT triples and never
// more than one per command received, a control key only comes from that byte itself (or, in
// UTF-8 mode, Backspace from 127), in UTF-8 mode the output is valid UTF-8, and in telnet mode
// every 0xFF sent goes out doubled.
#include "comm/link_filter.h"
#include "platform/cp437.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zv::fuzz {

namespace {

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "link_filter: %s\n", what);
    std::abort();
}

bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();)
        if (DecodeUtf8(s, i) == 0xFFFD) return false;
    return true;
}

} // namespace

int FuzzLinkFilter(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    ResetLinkFilter();
    Filter.Telnet = (data[0] & 1) != 0;
    Filter.Utf8 = (data[0] & 2) != 0;
    const std::string greeting = Filter.Telnet ? TelnetGreeting() : std::string();
    Check(greeting.size() % 3 == 0, "greeting");

    std::string replies;
    std::size_t commands = 0;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0xFF) ++commands;
        FilterIncoming(data[i], replies);
    }
    Check(replies.size() % 3 == 0, "answers are not whole triples");
    Check(replies.size() / 3 <= commands, "more answers than commands");
    for (std::size_t i = 0; i < replies.size(); i += 3) {
        Check(static_cast<std::uint8_t>(replies[i]) == kTelnetIac, "answer without IAC");
        const auto c = static_cast<std::uint8_t>(replies[i + 1]);
        Check(c >= kTelnetWill && c <= kTelnetDont, "answer is no negotiation");
    }
    if (!Filter.Telnet) Check(replies.empty(), "answers without telnet mode");
    // A control key only ever comes from that very byte on the link (a PC glyph typed in
    // UTF-8, such as U+263A, must not turn into Ctrl-A).
    bool seen[256] = {};
    for (std::size_t i = 1; i < size; ++i)
        seen[data[i]] = true;
    // The one translation: a UTF-8 terminal's 127 is its Backspace.
    if (Filter.Utf8 && seen[127]) seen[8] = true;
    for (std::uint8_t k : Filter.Keys)
        if (k < 32 || k == 127) Check(seen[k], "a control key nobody typed");

    std::string out;
    for (std::size_t i = 1; i < size; ++i)
        FilterOutgoing(data[i], out);
    if (Filter.Utf8) Check(ValidUtf8(out), "output is not UTF-8");
    if (Filter.Telnet && !Filter.Utf8) {
        std::size_t ffIn = 0, ffOut = 0;
        for (std::size_t i = 1; i < size; ++i)
            ffIn += data[i] == 0xFF;
        for (char c : out)
            ffOut += static_cast<std::uint8_t>(c) == 0xFF;
        Check(ffOut == 2 * ffIn, "0xFF not doubled");
    }
    return 0;
}

} // namespace zv::fuzz

#ifndef ZV_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zv::fuzz::FuzzLinkFilter(data, size);
}
#endif
