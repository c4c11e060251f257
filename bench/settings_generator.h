#pragma once

#include <cstdint>
#include <filesystem>

namespace brenvik::bench {

struct GeneratorOptions {
    int services = 100000;
    int transponders = 10000;
    std::uint64_t seed = 1;
    // When positive, one more tv bouquet of this many distinct services (at most every tv
    // service), written after all others so that the other files keep their bytes.
    int big_bouquet = 0;
};

// What the generator wrote, counted the way a reader sees it, so that a reader's result can be
// checked against it.
struct GeneratedCounts {
    int services = 0;
    int transponders = 0;       // entries in the services files
    int transponders_used = 0;  // those that carry at least one service
    int dvb_s2_services = 0;    // on satellite transponders with more than seven values
    int west_services = 0;      // on satellites west of Greenwich
    int hidden_services = 0;    // "f:" with the hide bit
    int coded_services = 0;     // with a "C:" entry
    int locked_services = 0;    // whose reference is in the blacklist

    int tv_bouquets = 0;
    int radio_bouquets = 0;
    int index_markers = 0;     // marker rows of bouquets.tv
    int dvb_entries = 0;       // DVB references in the userbouquet files
    int named_entries = 0;     // of those, the ones with their own name
    int dangling_entries = 0;  // of those, the ones naming a service missing from the services files
    int iptv_entries = 0;      // streams, and DVB references carrying a relay URL
    int marker_entries = 0;
    int space_entries = 0;
    int alternatives_entries = 0;
    int alternatives_services = 0;  // entries of the alternatives files
    int blacklist_lines = 0;
};

// Writes a synthetic Enigma2 settings folder of the given size in the layout receivers write:
// lamedb (format 4) and lamedb5 (format 5) describing the same services, bouquets.tv and
// bouquets.radio with their userbouquet files, alternatives files and a blacklist. The output
// depends only on the options. The folder is created when missing; files in it are replaced.
GeneratedCounts generate_settings(const std::filesystem::path& folder, const GeneratorOptions& options);

}  // namespace brenvik::bench
