// Benchmark of the soundtrack generator: renders the piece several times and
// prints the fastest and the median time. Usage: vesk-synth-bench [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "synth.h"

// Takes wall time around each render and processor time over the whole loop, which is then
// averaged per run. An empty render ends with status 1 before anything is printed.
int main(int argc, char** argv)
{
    // Zero, a negative count or text without a leading number gives one run, so front() and the
    // division by runs stay valid.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<double> seconds;
    const std::clock_t cpu_start = std::clock();
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<std::int16_t> samples = vesk::synth::render();
        const auto stop = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(stop - start).count());
        if (samples.empty())
            return 1;
    }
    const double cpu = double(std::clock() - cpu_start) / CLOCKS_PER_SEC / runs;
    std::sort(seconds.begin(), seconds.end());
    const double audio = double(vesk::synth::frame_count()) / vesk::synth::kSampleRate;
    // For an even count the median is the upper middle time: 4 runs pick index 2, the third
    // fastest.
    std::printf("render: %d runs, fastest %.3f s, median %.3f s (%.0fx real time), %.3f s of CPU a run\n", runs,
                seconds.front(), seconds[seconds.size() / 2], audio / seconds[seconds.size() / 2], cpu);
    return 0;
}
