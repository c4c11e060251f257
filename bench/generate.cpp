// brenvik-gen-settings: writes a large synthetic Enigma2 settings folder for benchmarks and manual tests.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "settings_generator.h"

namespace {

// Printed to stdout for -h or --help, and to stderr after a bad argument or when no folder is
// given.
constexpr const char* USAGE =
    "usage: brenvik-gen-settings OUT_DIR [--services N] [--transponders M] [--seed S]\n"
    "                            [--big-bouquet B]\n"
    "Writes lamedb, lamedb5, bouquets.tv, bouquets.radio, userbouquet and alternatives files and a\n"
    "blacklist into OUT_DIR (default 100000 services on 10000 transponders, seed 1). With\n"
    "--big-bouquet, one more tv bouquet holds B distinct services (the other files stay the same).\n";

// Succeeds only when from_chars reads the whole text with no error, so an empty value, a value
// such as "12x" or a number outside the range of T is rejected; T is the type of the option field
// being filled.
template <class T>
bool parse_number(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
    brenvik::bench::GeneratorOptions options;
    const char* folder = nullptr;
    // A flag takes a value only when one follows it; a final "--services" with nothing after it
    // falls through to the last branch and is reported as bad.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        bool ok = true;
        if (arg == "--services" && has_value) {
            // Services may be zero but transponders must be at least one; the seed takes any value
            // from_chars accepts for its type.
            ok = parse_number(argv[++i], options.services) && options.services >= 0;
        } else if (arg == "--transponders" && has_value) {
            ok = parse_number(argv[++i], options.transponders) && options.transponders > 0;
        } else if (arg == "--big-bouquet" && has_value) {
            ok = parse_number(argv[++i], options.big_bouquet) && options.big_bouquet >= 0;
        } else if (arg == "--seed" && has_value) {
            ok = parse_number(argv[++i], options.seed);
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (!arg.starts_with("-") && folder == nullptr) {
            folder = argv[i];
        } else {
            ok = false;
        }
        if (!ok) {
            // After a failed parse i has already moved past the flag, so the message quotes the
            // bad value rather than the flag itself.
            std::fprintf(stderr, "brenvik-gen-settings: bad argument '%s'\n%s", argv[i], USAGE);
            return 2;
        }
    }
    // Usage errors exit with 2, an exception from the generator with 1.
    if (folder == nullptr) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    try {
        const auto c = brenvik::bench::generate_settings(folder, options);
        std::printf(
            "services %d (dvb-s2 %d, west %d, hidden %d, coded %d, locked %d)\n"
            "transponders %d (used %d)\n"
            "bouquets tv %d radio %d, index markers %d\n"
            "entries: dvb %d (own name %d, missing service %d), iptv %d, markers %d, spaces %d, "
            "alternatives %d (%d services)\n"
            "blacklist lines %d\n",
            c.services, c.dvb_s2_services, c.west_services, c.hidden_services, c.coded_services,
            c.locked_services, c.transponders, c.transponders_used, c.tv_bouquets, c.radio_bouquets,
            c.index_markers, c.dvb_entries, c.named_entries, c.dangling_entries, c.iptv_entries,
            c.marker_entries, c.space_entries, c.alternatives_entries, c.alternatives_services,
            c.blacklist_lines);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brenvik-gen-settings: %s\n", e.what());
        return 1;
    }
    return 0;
}
