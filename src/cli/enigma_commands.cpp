/*
 * Reads an Enigma2 settings folder, either to count what it holds or to copy it into another
 * folder in a chosen services-file format. services_format picks between 4 (lamedb) and 5
 * (lamedb5) for both enigma_info and enigma_convert. enigma_info tallies services, transponders,
 * bouquets per group and entry types into a JSON object. enigma_convert reads the services,
 * bouquet groups and blacklist, then rewrites all three through write_set into the target.
 */
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "base/errors.h"
#include "base/files.h"
#include "commands.h"
#include "formats/enigma/blacklist.h"
#include "formats/enigma/bouquets.h"
#include "formats/enigma/lamedb.h"
#include "formats/enigma/save.h"
#include "model/enums.h"
#include "model/identifiers.h"

namespace brenvik::cli {
namespace {

namespace fs = std::filesystem;

// lamedb5 when asked for, or when it is the only services file; lamedb otherwise.
int services_format(const std::string& folder, std::optional<int> format) {
    // An explicit format wins, and any value other than 4 or 5 throws before a file is read;
    // without one, a folder holding only lamedb5 reads as 5, while lamedb alone, both files or
    // neither read as 4.
    if (format) {
        if (*format != 4 && *format != 5) {
            throw Error("Unsupported version of the format.");
        }
        return *format;
    }
    // A services file that is no regular file still counts: its reader says what is wrong with it.
    return !entry_exists(folder + "lamedb") && entry_exists(folder + "lamedb5") ? 5 : 4;
}

}  // namespace

bool is_enigma_folder(const std::string& folder) {
    const std::string dir = as_folder(folder);
    return entry_exists(dir + "lamedb") || entry_exists(dir + "lamedb5");
}

Json enigma_info(const std::string& folder, std::optional<int> format) {
    const std::string dir = as_folder(folder);
    const int version = services_format(dir, format);
    const auto services = enigma::get_services(dir, version);

    // The set holds each service's transponder key once, so services sharing a transponder count
    // as one.
    std::set<std::string> transponders;
    int locked = 0;
    int hidden = 0;
    for (const auto& service : services) {
        transponders.insert(transponder_key(service.data_id));
        locked += service.locked ? 1 : 0;
        hidden += service.hide ? 1 : 0;
    }

    Json bouquets = Json::object();
    int markers = 0;
    int other_lines = 0;
    std::map<BqServiceType, int> entries;
    // All six entry types start at zero, so each appears in the output even when no bouquet uses
    // it.
    for (const auto type : {BqServiceType::DEFAULT, BqServiceType::IPTV, BqServiceType::MARKER,
                            BqServiceType::SPACE, BqServiceType::ALT, BqServiceType::BOUQUET}) {
        entries[type] = 0;
    }
    for (const auto& group : enigma::BouquetsReader(dir).get()) {
        int count = 0;
        for (const auto& bouquet : group.bouquets) {
            // Markers and kept lines add nothing to the group's bouquet count or to the entry
            // totals; only bouquets that were read do.
            if (bouquet.type == "marker") {
                ++markers;
            } else if (bouquet.kept_line) {
                // A line naming a missing userbouquet file is neither read nor "other".
                other_lines += bouquet.kept_line->find("userbouquet.") == std::string::npos ? 1 : 0;
            } else {
                ++count;
                for (const auto& entry : bouquet.services) {
                    ++entries[entry.type];
                }
            }
        }
        bouquets[group.type] = count;
    }

    Json info = Json::object();
    info["kind"] = "enigma2";
    info["format"] = version;
    info["services"] = services.size();
    info["transponders"] = transponders.size();
    info["bouquets"] = bouquets;
    info["bouquet_markers"] = markers;
    info["other_index_lines"] = other_lines;
    Json counts = Json::object();
    for (const auto& [type, count] : entries) {
        counts[std::string(to_text(type))] = count;
    }
    info["entries"] = counts;
    info["locked"] = locked;
    info["hidden"] = hidden;
    return info;
}

void enigma_convert(const std::string& source, const std::string& target, std::optional<int> format) {
    const std::string src = as_folder(source);
    // The read format always comes from the files present; --format only picks the write format,
    // though it is still checked for 4 or 5 by services_format.
    const int read_version = services_format(src, std::nullopt);
    const int write_version = format ? services_format(src, format) : read_version;

    const auto services = enigma::get_services(src, read_version);
    const auto groups = enigma::BouquetsReader(src).get();
    const auto blacklist = enigma::get_blacklist(src);

    // Bouquet entries are matched to services by fav_id; emplace keeps the first service when two
    // share a fav_id.
    std::unordered_map<std::string, Service> by_fav_id;
    by_fav_id.reserve(services.size());
    for (const auto& service : services) {
        by_fav_id.emplace(service.fav_id, service);
    }

    // All three writers write into the staging folder that write_set passes in, so the target's
    // receiver files change only as one set.
    write_set(target, [&](const std::string& out) {
        enigma::LameDbWriter(out, services, write_version).write();
        enigma::BouquetsWriter(out, enigma::groups_for_save(groups, by_fav_id), false).write();
        enigma::write_blacklist(out, blacklist);
    });
}

}  // namespace brenvik::cli
