// Reading and writing the Enigma2 files of a large settings folder made by the generator.
//
// BRENVIK_BENCH_SERVICES and BRENVIK_BENCH_TRANSPONDERS set the size of the folder generated at
// start (default 100000 services on a tenth as many transponders); BRENVIK_BENCH_DIR names an
// existing folder to use instead, so that each benchmark can run in a process of its own and the
// peak memory it reports (peak_rss_MB) is its own.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/enigma/bouquets.h"
#include "formats/enigma/lamedb.h"
#include "formats/enigma/save.h"
#include "settings_generator.h"

namespace {

namespace fs = std::filesystem;
using namespace brenvik;
using namespace brenvik::enigma;

int env_number(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder under test and the inputs of the write benchmarks, made once per process and only
// when a benchmark needs them, so that a benchmark run alone holds no more than it uses.
class Settings {
public:
    Settings() {
        const int services = env_number("BRENVIK_BENCH_SERVICES", 100000);
        const int transponders = env_number("BRENVIK_BENCH_TRANSPONDERS", std::max(1, services / 10));
        char pattern[] = "/tmp/brenvik-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        temp_ = pattern;
        if (const char* given = std::getenv("BRENVIK_BENCH_DIR"); given != nullptr && *given != '\0') {
            folder_ = fs::path(given).string() + "/";
        } else {
            folder_ = (temp_ / "settings").string() + "/";
            std::fprintf(stderr, "generating %d services on %d transponders in %s\n", services, transponders,
                         folder_.c_str());
            bench::generate_settings(folder_, {.services = services, .transponders = transponders});
        }
        out_ = (temp_ / "out").string() + "/";
        fs::create_directories(out_);
    }

    ~Settings() {
        std::error_code ignored;
        fs::remove_all(temp_, ignored);
    }

    const std::string& folder() const { return folder_; }
    const std::string& out() const { return out_; }

    std::int64_t file_size(const std::string& name) const {
        return static_cast<std::int64_t>(fs::file_size(folder_ + name));
    }

    const std::vector<Service>& services(int format) {
        auto& cached = format == 5 ? services5_ : services4_;
        if (!cached) {
            cached = get_services(folder_, format);
        }
        return *cached;
    }

    const std::vector<Bouquets>& groups_read() {
        if (!groups_read_) {
            groups_read_ = BouquetsReader(folder_).get();
        }
        return *groups_read_;
    }

    const ServiceIndex& services_by_fav_id() {
        if (!by_fav_id_) {
            by_fav_id_.emplace(services(4));
        }
        return *by_fav_id_;
    }

    const BouquetsForSave& groups_to_write() {
        if (!groups_to_write_) {
            groups_to_write_.emplace(groups_for_save(groups_read(), services_by_fav_id()));
        }
        return *groups_to_write_;
    }

    // The bytes of the bouquet files the index files name, as wc -l would read them.
    std::int64_t bouquet_bytes() const {
        std::int64_t total = 0;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const auto name = entry.path().filename().string();
            if (name.starts_with("bouquets.") || name.starts_with("userbouquet.") ||
                name.starts_with("alternatives.")) {
                total += static_cast<std::int64_t>(entry.file_size());
            }
        }
        return total;
    }

private:
    fs::path temp_;
    std::string folder_;
    std::string out_;
    std::optional<std::vector<Service>> services4_;
    std::optional<std::vector<Service>> services5_;
    std::optional<std::vector<Bouquets>> groups_read_;
    std::optional<ServiceIndex> by_fav_id_;
    std::optional<BouquetsForSave> groups_to_write_;
};

Settings& settings() {
    static Settings instance;
    return instance;
}

// The process's peak resident set so far; run a benchmark alone to read it as that benchmark's.
void report_memory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Entries as read (`services`) plus entries to write (`entries`): a group holds one or the other.
std::size_t entry_count(const std::vector<Bouquets>& groups) {
    std::size_t count = 0;
    for (const auto& group : groups) {
        for (const auto& bouquet : group.bouquets) {
            count += bouquet.services.size() + bouquet.entries.size();
        }
    }
    return count;
}

void lamedb_read(benchmark::State& state, int format) {
    auto& s = settings();
    std::size_t count = 0;
    for (auto _ : state) {
        auto services = get_services(s.folder(), format);
        // Freeing the records is not part of reading them.
        state.PauseTiming();
        count = services.size();
        services = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    state.SetBytesProcessed(state.iterations() * s.file_size(format == 5 ? "lamedb5" : "lamedb"));
    report_memory(state);
}

void lamedb_write(benchmark::State& state, int format) {
    auto& s = settings();
    const auto& services = s.services(format);
    for (auto _ : state) {
        // The writer takes its own copy of the list; making and freeing it is not the write.
        state.PauseTiming();
        {
            const LameDbWriter writer(s.out(), services, format);
            state.ResumeTiming();
            writer.write();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * services.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(
                                                     s.out() + (format == 5 ? "lamedb5" : "lamedb"))));
    report_memory(state);
}

void BM_lamedb4_read(benchmark::State& state) {
    lamedb_read(state, 4);
}
void BM_lamedb4_write(benchmark::State& state) {
    lamedb_write(state, 4);
}
void BM_lamedb5_read(benchmark::State& state) {
    lamedb_read(state, 5);
}
void BM_lamedb5_write(benchmark::State& state) {
    lamedb_write(state, 5);
}

// The parser alone, on text already in memory.
void BM_lamedb4_parse_text(benchmark::State& state) {
    auto& s = settings();
    const auto text = read_text(s.folder() + "lamedb");
    const LameDbReader reader;
    for (auto _ : state) {
        auto services = reader.get_services_list(text);
        state.PauseTiming();
        services = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    report_memory(state);
}

// The formatter alone, without the file.
void BM_lamedb4_format_text(benchmark::State& state) {
    const auto& services = settings().services(4);
    for (auto _ : state) {
        auto text = lamedb_text(services, 4);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * services.size()));
    report_memory(state);
}

void BM_bouquets_read(benchmark::State& state) {
    auto& s = settings();
    std::size_t count = 0;
    for (auto _ : state) {
        auto groups = BouquetsReader(s.folder()).get();
        state.PauseTiming();
        count = entry_count(groups);
        groups = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    state.SetBytesProcessed(state.iterations() * s.bouquet_bytes());
    report_memory(state);
}

// Turning the entries read into the records a save writes.
void BM_bouquets_prepare_save(benchmark::State& state) {
    auto& s = settings();
    const auto& read = s.groups_read();
    const auto& by_fav_id = s.services_by_fav_id();
    for (auto _ : state) {
        auto groups = groups_for_save(read, by_fav_id);
        state.PauseTiming();
        groups = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entry_count(read)));
    report_memory(state);
}

void BM_bouquets_write(benchmark::State& state) {
    auto& s = settings();
    const auto& groups = s.groups_to_write();
    for (auto _ : state) {
        state.PauseTiming();
        {
            BouquetsWriter writer(s.out(), groups);
            state.ResumeTiming();
            writer.write();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entry_count(s.groups_read())));
    report_memory(state);
}

}  // namespace

BENCHMARK(BM_lamedb4_read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_lamedb4_parse_text)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_lamedb4_write)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_lamedb4_format_text)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_lamedb5_read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_lamedb5_write)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bouquets_read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bouquets_prepare_save)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bouquets_write)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
