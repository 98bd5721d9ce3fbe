// The number and word reads on a typical line and on the worst lines a user
// or a script can type: very long digit strings and words, and a lot of white
// space before the value. The input comes from memory, so only the console's
// own parsing is timed.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "console/console.h"
#include "console/console_internal.h"

namespace {

// Every line below ends in one newline, which the read leaves unread.
bool ReadWholeLine() {
    return console_internal::UnreadInput() == "\n";
}

void BM_ReadNumber(benchmark::State& state, const std::string& line) {
    int16_t value = 0;
    bool ok = true;
    for (auto _ : state) {
        console_internal::UseInputBytes(line.data(), line.size());
        ok = ReadNumber(value) && ok;
        benchmark::DoNotOptimize(value);
    }
    if (!ok || !ReadWholeLine()) {
        state.SkipWithError("the number was not read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(line.size()));
}

void BM_ReadWord(benchmark::State& state, const std::string& line) {
    char word[64];  // the screens' buffer size
    bool ok = true;
    for (auto _ : state) {
        console_internal::UseInputBytes(line.data(), line.size());
        ok = ReadWord(word, sizeof word) && ok;
        benchmark::DoNotOptimize(word);
    }
    if (!ok || !ReadWholeLine()) {
        state.SkipWithError("the word was not read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(line.size()));
}

// White space of every kind a line read skips.
std::string Blanks(size_t size) {
    static const char kKinds[] = " \t\n\r\v\f";
    std::string blanks;
    for (size_t i = 0; i < size; ++i) {
        blanks += kKinds[i % (sizeof kKinds - 1)];
    }
    return blanks;
}

}  // namespace

BENCHMARK_CAPTURE(BM_ReadNumber, typical, std::string("20\n"));
BENCHMARK_CAPTURE(BM_ReadNumber, hex, std::string("0x7fff\n"));
BENCHMARK_CAPTURE(BM_ReadNumber, digits_1000, std::string(1000, '7') + "\n");
BENCHMARK_CAPTURE(BM_ReadNumber, blanks_4000, Blanks(4000) + "20\n");

BENCHMARK_CAPTURE(BM_ReadWord, typical, std::string("Alice\n"));
BENCHMARK_CAPTURE(BM_ReadWord, bytes_4000, std::string(4000, 'w') + "\n");
BENCHMARK_CAPTURE(BM_ReadWord, utf8_4000, [] {
    std::string word;
    while (word.size() < 4000)
        word += "\xC3\xA9";  // é: the 64-byte cut falls inside a character
    return word + "\n";
}());
BENCHMARK_CAPTURE(BM_ReadWord, blanks_4000, Blanks(4000) + "Alice\n");
