// Replays the saved inputs of one fuzz target in-process, without libFuzzer. CMake compiles
// this file once and links it into fuzzreplay_<name> with fuzz/<name>.cpp; the program takes
// its saved inputs from fuzz/corpus/<name>/, named by its own file name. A target that fails
// its own checks aborts, which fails the test.
#include "test_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace zv {
namespace {

constexpr std::string_view kPrefix = "fuzzreplay_";

// fuzz/corpus/<name>/ for the program fuzzreplay_<name>; set by main before the tests run.
std::filesystem::path& CorpusDir() {
    static std::filesystem::path dir;
    return dir;
}

std::vector<std::filesystem::path> CorpusFiles() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(CorpusDir(), ec))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

using FuzzReplay = test::DoorTest;

TEST_F(FuzzReplay, EverySavedInputPasses) {
    auto files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no saved inputs in " << CorpusDir();
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        test::ResetAllState();
        // A documented end of the program (through the exit interceptor) is a fine outcome.
        test::ExitCodeOf([&] { LLVMFuzzerTestOneInput(bytes.data(), bytes.size()); });
    }
}

// The empty input and a run of every byte value, whatever the corpus holds.
TEST_F(FuzzReplay, TrivialInputsPass) {
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    test::ExitCodeOf([&] { LLVMFuzzerTestOneInput(all.data(), 0); });
    test::ResetAllState();
    test::ExitCodeOf([&] { LLVMFuzzerTestOneInput(all.data(), all.size()); });
}

} // namespace
} // namespace zv

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string name = std::filesystem::path(argv[0]).filename().string();
    if (!name.starts_with(zv::kPrefix)) {
        std::fprintf(stderr, "%s: the program's name must be %s<fuzz target>\n", argv[0],
                     std::string(zv::kPrefix).c_str());
        return 2;
    }
    zv::CorpusDir() =
        std::filesystem::path(ZV_SOURCE_DIR) / "fuzz" / "corpus" / name.substr(zv::kPrefix.size());
    return RUN_ALL_TESTS();
}
