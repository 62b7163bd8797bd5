// Benchmark: the local screen's hot paths. Every byte sent to the caller is also drawn on the
// local screen through the ANSI interpreter, so ANSI art (a display file) is timed through it,
// as strings of up to 255 bytes and byte by byte; and plain writes that scroll the window.
//
//   bench_localscreen_interpreter [rounds]      (default 2000)
//
// Prints the rate of each. Use a build without sanitizers for figures.
#include "localscreen/ansi_interpreter.h"
#include "localscreen/local_screen.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadFixture(const std::string& name) {
    std::string src = __FILE__;
    std::string dir = src.substr(0, src.rfind('/')) + "/../tests/fixtures/";
    std::ifstream in(dir + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class F> double Seconds(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Interpret(const char* name, bool byteWise, int rounds) {
    const std::string art = ReadFixture(name);
    if (art.empty()) {
        std::printf("%-45s missing\n", name);
        return;
    }
    std::uint8_t fore, back;
    double s = Seconds([&] {
        for (int r = 0; r < rounds; ++r) {
            zv::Screen().Reset();
            zv::ResetAnsiState();
            zv::Screen().SetWindow(1, 24);
            if (byteWise) {
                for (char c : art)
                    zv::InterpretByte(static_cast<std::uint8_t>(c), fore, back);
            } else {
                for (std::size_t i = 0; i < art.size(); i += 255)
                    zv::InterpretString(std::string_view(art).substr(i, 255), fore, back);
            }
        }
    });
    double mb = static_cast<double>(art.size()) * rounds / 1e6;
    std::printf("%-45s %-10s %8.1f MB/s  (%6.1f us per screen)\n", name,
                byteWise ? "bytes" : "strings", mb / s, s / rounds * 1e6);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (rounds < 1) rounds = 1;
    Interpret("ansi/enigma_blocktronics_MMENU.ANS", false, rounds);
    Interpret("ansi/enigma_blocktronics_MMENU.ANS", true, rounds);
    Interpret("vt/icy_parser_bench_NAUWH-VN.ANS", false, rounds / 4 + 1);

    const std::string line(79, 'x');
    double s = Seconds([&] {
        for (int r = 0; r < rounds; ++r)
            for (int i = 0; i < 100; ++i) {
                zv::Screen().Write(line);
                zv::Screen().Write("\r\n");
            }
    });
    std::printf("%-45s %-10s %8.2f M lines/s\n", "plain 79-column lines, scrolling", "",
                rounds * 100 / s / 1e6);
    return 0;
}
