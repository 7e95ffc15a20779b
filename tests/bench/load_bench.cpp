// How long reading the scene files takes: the whole build list through the loader (files,
// JSON, checks), and the JSON reading alone on texts already in memory.

#include "app/classes.h"
#include "engine/host/json_reading.h"
#include "engine/host/scene_files.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void BM_OpenEverySceneFile(benchmark::State& state) {
    for (auto _ : state) {
        rt::SceneLibrary lib = rt::SceneLibrary::open(HOSPITAL_SCENES_DIR, game_classes());
        benchmark::DoNotOptimize(lib.count());
    }
}
BENCHMARK(BM_OpenEverySceneFile)->Unit(benchmark::kMicrosecond);

void BM_ReadTheJsonOfEverySceneFile(benchmark::State& state) {
    std::vector<std::string> texts;
    size_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(HOSPITAL_SCENES_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
        bytes += texts.back().size();
    }
    for (auto _ : state)
        for (const std::string& t : texts)
            benchmark::DoNotOptimize(rt::JsonReader<nlohmann::ordered_json>::read(t));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReadTheJsonOfEverySceneFile)->Unit(benchmark::kMicrosecond);

// A scenario of many steps, as the linear reading must take it.
void BM_ReadAScenarioOfManySteps(benchmark::State& state) {
    std::string text = R"({"steps": [)";
    for (int64_t i = 0; i < state.range(0); ++i)
        text += i ? R"(, {"frames": 1})" : R"({"frames": 1})";
    text += "]}";
    for (auto _ : state)
        benchmark::DoNotOptimize(rt::JsonReader<nlohmann::json>::read(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadAScenarioOfManySteps)->Range(25'000, 400'000)->Complexity()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
