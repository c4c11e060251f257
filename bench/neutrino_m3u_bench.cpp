// Reading and writing a Neutrino services.xml of 50000 services, and reading an M3U playlist of
// 50000 streams. Both files are made at start, the same on every run.
//
// BRENVIK_BENCH_SERVICES and BRENVIK_BENCH_STREAMS change the sizes. `--write-inputs FOLDER`
// writes the two files to FOLDER and exits, for timing other tools (wc -l) on the same bytes.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/iptv.h"
#include "formats/neutrino/services.h"

namespace {

namespace fs = std::filesystem;
using namespace brenvik;

// An unset or empty variable gives the fallback; text atoi cannot read gives 0, not the fallback.
int env_number(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

// A small deterministic generator (xorshift), so that every run sees the same files.
class Random {
public:
    // A state of zero would stay zero on every draw; both seeds used in this file are nonzero.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // Three shift-and-xor steps on the 64-bit state; the new state is itself the value returned.
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // The bound must not be zero; every call in this file passes a positive constant or an array
    // size.
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }

private:
    std::uint64_t state_;
};

// Channel names as they appear on the satellites of Europe and the Middle East; about a third
// are not ASCII, some hold characters the XML writer has to escape.
constexpr std::array<std::string_view, 32> NAME_STEMS = {"Das Erste",
                                                         "ZDF",
                                                         "RTL",
                                                         "SAT.1",
                                                         "ProSieben",
                                                         "kabel eins",
                                                         "Arte",
                                                         "3sat",
                                                         "Rai 1",
                                                         "Canale 5",
                                                         "Tom & Jerry",
                                                         "L'Équipe",
                                                         "München TV",
                                                         "Österreich 1",
                                                         "Čt 24",
                                                         "Polsat Sport",
                                                         "Россия 24",
                                                         "Первый канал",
                                                         "ТНТ Music",
                                                         "ΕΡΤ1",
                                                         "Ελληνική Βουλή",
                                                         "Türkiye'nin Sesi",
                                                         "TRT Haber",
                                                         "الجزيرة",
                                                         "العربية",
                                                         "MBC مصر",
                                                         "Al Jazeera <EN>",
                                                         "BBC \"One\"",
                                                         "NHK ワールド",
                                                         "CCTV-4 中文国际",
                                                         "Eurosport",
                                                         "Sky Sport Bundesliga"};
// The empty first suffix leaves some names with no suffix at all.
constexpr std::array<std::string_view, 6> NAME_SUFFIXES = {"", " HD", " UHD", " +1", " Regional", " (test)"};

// Each call uses two draws; stem "ZDF", suffix " HD" and number 1000 give "ZDF HD 3", since 1000 %
// 997 is 3.
std::string channel_name(Random& random, int number) {
    std::string name(NAME_STEMS[random.below(NAME_STEMS.size())]);
    name += NAME_SUFFIXES[random.below(NAME_SUFFIXES.size())];
    name += ' ';
    name += std::to_string(number % 997);
    return name;
}

// Replaces the five characters XML treats specially; every other byte, including each byte of a
// multibyte UTF-8 character, is at least 0x80 or matches no case and is copied unchanged.
std::string escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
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
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Only the low four bits are used, as one lowercase hex digit.
char hex_digit(unsigned value) {
    return "0123456789abcdef"[value & 15];
}

// Fills from the right, one digit per four bits, and keeps exactly width digits: hex(10, 4) is
// "000a", and hex(0x1234, 3) drops the high digit and gives "234".
std::string hex(unsigned value, int width) {
    std::string out(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0; --i, value >>= 4) {
        out[static_cast<std::size_t>(i)] = hex_digit(value);
    }
    return out;
}

// services.xml as a receiver writes it: satellites with ten services per transponder on average.
std::string make_services_xml(int services) {
    // A fixed seed, so a given service count yields the same file on every run.
    Random random(0x5eed0001);
    constexpr std::array<std::pair<const char*, int>, 4> SATELLITES = {{{"Astra 1KR/1L/1M/1N (19.2E)", 192},
                                                                        {"Hot Bird 13B/13C/13E (13.0E)", 130},
                                                                        {"Eutelsat 7B (7.0E)", 70},
                                                                        {"Türksat 3A/4A (42.0E)", 420}}};
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zapit api=\"4\">\n";
    // Rounds up so four satellites hold every service: 50000 gives 12500 each, and 10 gives 3, 3,
    // 3 and 1, since the last satellite stops once made reaches services.
    const int per_satellite =
        (services + static_cast<int>(SATELLITES.size()) - 1) / static_cast<int>(SATELLITES.size());
    int made = 0;
    // Counts on across satellites, so each TS element of the file gets its own id.
    unsigned tsid = 1;
    for (const auto& [satellite, position] : SATELLITES) {
        out += "\t<sat name=\"" + escape(satellite) + "\" position=\"" + std::to_string(position) +
               "\" diseqc=\"-1\" uncommited=\"-1\">\n";
        int here = 0;
        while (here < per_satellite && made < services) {
            // below(2050) is 0 to 2049, giving frequencies from 10700000 to 12749000 in steps of
            // 1000.
            const unsigned frequency = 10700000 + static_cast<unsigned>(random.below(2050)) * 1000;
            out += "\t\t<TS id=\"" + hex(tsid++, 4) + "\" on=\"" +
                   hex(1 + static_cast<unsigned>(random.below(200)), 4) + "\" frq=\"" +
                   std::to_string(frequency) + "\" inv=\"2\" sr=\"" +
                   (random.below(2) ? "27500000" : "22000000") + "\" fec=\"" +
                   std::to_string(1 + random.below(8)) + "\" pol=\"" + std::to_string(random.below(2)) +
                   "\" mod=\"" + std::to_string(random.below(10)) + "\" sys=\"" +
                   std::to_string(random.below(2)) + "\">\n";
            // below(11) is 0 to 10, so a transponder is given 5 to 15 services.
            const int count = 5 + static_cast<int>(random.below(11));
            // The satellite and total limits also end this loop, so the last transponder of a
            // satellite can hold fewer than count services.
            for (int i = 0; i < count && here < per_satellite && made < services; ++i, ++here, ++made) {
                // below(0x1e00) puts the video PID between 0x100 and 0x1eff.
                const unsigned video = 0x100 + static_cast<unsigned>(random.below(0x1e00));
                out += "\t\t\t<S i=\"" + hex(static_cast<unsigned>(0x1000 + made), 4) + "\" n=\"" +
                       escape(channel_name(random, made)) + "\" v=\"" + hex(video, 1 + (video > 0xfff)) +
                       "\" a=\"" + hex(video + 2, 3) + "\" p=\"" + hex(video, 3) + "\" pmt=\"" +
                       hex(0x64 + static_cast<unsigned>(i), 2) + "\" tx=\"0\" t=\"" +
                       (random.below(3) ? "19" : "1") + "\" vt=\"1\" s=\"" + std::to_string(random.below(2)) +
                       "\" num=\"" + std::to_string(made + 1) + "\" f=\"4\"/>\n";
            }
            out += "\t\t</TS>\n";
        }
        out += "\t</sat>\n";
    }
    out += "</zapit>\n";
    return out;
}

// A playlist as the public lists publish them: a group every 100 streams, every stream with
// tvg attributes.
std::string make_m3u(int streams) {
    Random random(0x5eed0002);
    constexpr std::array<std::string_view, 8> GROUPS = {"Deutschland", "Italia",  "Россия",       "Ελλάδα",
                                                        "Türkiye",     "العربية", "News & Sport", "日本"};
    constexpr std::array<std::string_view, 4> SCHEMES = {"https://", "http://", "rtmp://", "rtsp://"};
    // The header line carries an x-tvg-url attribute before the first entry.
    std::string out = "#EXTM3U x-tvg-url=\"https://epg.example.org/guide.xml.gz\"\n";
    std::string_view group = GROUPS[0];
    for (int i = 0; i < streams; ++i) {
        // A new group is drawn at streams 0, 100, 200 and so on; the draw can repeat the group
        // before.
        if (i % 100 == 0) {
            group = GROUPS[random.below(GROUPS.size())];
        }
        // The same name is written twice, once as tvg-name and once as the title after the comma.
        const std::string name = channel_name(random, i);
        out += "#EXTINF:-1 tvg-name=\"" + name + "\" tvg-logo=\"https://i.example.org/logo/" +
               std::to_string(i) + ".png\" tvg-id=\"ch" + std::to_string(i) + ".tv\" group-title=\"" +
               std::string(group) + "\"," + name + "\n";
        // Each URL draws a scheme, a host number from 0 to 49 and a token of eight hex digits
        // taken from the low bits of a fresh draw.
        out += std::string(SCHEMES[random.below(SCHEMES.size())]) + "stream" +
               std::to_string(random.below(50)) + ".example.org:8080/live/" + std::to_string(i) +
               "/index.m3u8?token=" + hex(static_cast<unsigned>(random.next()), 8) + "\n";
    }
    return out;
}

// Binary mode writes the text as given, with no newline translation.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Generates the inputs once, in a temporary folder with an in/ part that is read and an out/ part
// that is written, and keeps the M3U text and the parsed services in memory for the benchmarks.
class Inputs {
public:
    Inputs() {
        char pattern[] = "/tmp/brenvik-bench-neutrino-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        temp_ = pattern;
        // Trailing slashes, so file names such as services.xml and SERVICES_FILE are appended
        // directly.
        folder_ = (temp_ / "in").string() + "/";
        out_ = (temp_ / "out").string() + "/";
        fs::create_directories(folder_);
        fs::create_directories(out_);
        write_file(folder_ + "services.xml", make_services_xml(env_number("BRENVIK_BENCH_SERVICES", 50000)));
        m3u_ = make_m3u(env_number("BRENVIK_BENCH_STREAMS", 50000));
        // Parsed once here, so the write benchmark times writing alone.
        services_ = neutrino::get_services(folder_);
    }

    ~Inputs() {
        // The error_code overload keeps a failed removal at exit from throwing.
        std::error_code ignored;
        fs::remove_all(temp_, ignored);
    }

    const std::string& folder() const { return folder_; }
    const std::string& out() const { return out_; }
    const std::string& m3u() const { return m3u_; }
    const std::vector<Service>& services() const { return services_; }

private:
    fs::path temp_;
    std::string folder_;
    std::string out_;
    std::string m3u_;
    std::vector<Service> services_;
};

// The first benchmark to call this builds the inputs; each benchmark calls it before its timed
// loop, so generation is never timed.
Inputs& inputs() {
    static Inputs instance;
    return instance;
}

// ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MB; it is the peak of the whole
// process so far, inputs and earlier benchmarks included.
void report_memory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Each iteration reads and parses the file; freeing the result is done with the timer paused, so
// destruction is not timed.
void BM_neutrino_services_read(benchmark::State& state) {
    auto& in = inputs();
    std::size_t count = 0;
    for (auto _ : state) {
        auto services = neutrino::get_services(in.folder());
        state.PauseTiming();
        count = services.size();
        services = {};
        state.ResumeTiming();
    }
    // Items are iterations times the services of one read; bytes use the size of the input file.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(fs::file_size(in.folder() + neutrino::SERVICES_FILE)));
    report_memory(state);
}

void BM_neutrino_services_write(benchmark::State& state) {
    auto& in = inputs();
    const auto& services = in.services();
    for (auto _ : state) {
        neutrino::write_services(in.out(), services);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * services.size()));
    // The byte count uses the size of the file the last iteration left in out().
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(fs::file_size(in.out() + neutrino::SERVICES_FILE)));
    report_memory(state);
}

// Shared by the three M3U benchmarks, which differ only in settings type and whether the encoding
// is detected; the text is parsed from memory, so no file reading is timed.
void m3u_parse(benchmark::State& state, SettingsType type, bool detect_encoding) {
    const auto& text = inputs().m3u();
    std::size_t count = 0;
    for (auto _ : state) {
        auto entries = parse_m3u_data(text, "bench.m3u", type, detect_encoding);
        state.PauseTiming();
        count = entries.size();
        entries = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    report_memory(state);
}

void BM_m3u_parse_enigma2(benchmark::State& state) {
    m3u_parse(state, SettingsType::ENIGMA_2, true);
}
void BM_m3u_parse_neutrino(benchmark::State& state) {
    m3u_parse(state, SettingsType::NEUTRINO_MP, true);
}
// The same input as the enigma2 case, with encoding detection turned off.
void BM_m3u_parse_utf8_assumed(benchmark::State& state) {
    m3u_parse(state, SettingsType::ENIGMA_2, false);
}

}  // namespace

// Real time is reported, in milliseconds, so waits for the disk count in the write and read
// benchmarks.
BENCHMARK(BM_neutrino_services_read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_neutrino_services_write)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_m3u_parse_enigma2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_m3u_parse_neutrino)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_m3u_parse_utf8_assumed)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // Checked before benchmark::Initialize, which would otherwise reject the flag as unrecognized;
    // the files go straight to the given folder and Inputs is never built.
    if (argc == 3 && std::strcmp(argv[1], "--write-inputs") == 0) {
        const fs::path folder = argv[2];
        fs::create_directories(folder);
        write_file(folder / "services.xml", make_services_xml(env_number("BRENVIK_BENCH_SERVICES", 50000)));
        write_file(folder / "playlist.m3u", make_m3u(env_number("BRENVIK_BENCH_STREAMS", 50000)));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    // Any argument the benchmark library did not take ends the run with exit code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
