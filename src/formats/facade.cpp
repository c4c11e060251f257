/*
 * Picks the set of readers and writers for a receiver kind and routes the free functions of the
 * facade through it. Two stateless classes implement ReceiverFormat: the Enigma2 one forwards to
 * the enigma readers and writers, and the Neutrino one forwards to the neutrino ones. format_for
 * hands out one function-local static instance per kind, and format_of_folder probes a folder for
 * each kind in turn. The free get_/write_ functions look the kind up on every call and forward to
 * it, so an unsupported kind throws before any file is touched.
 */
#include "formats/facade.h"

#include <algorithm>
#include <unordered_map>

#include "base/files.h"
#include "formats/enigma/blacklist.h"
#include "formats/enigma/bouquets.h"
#include "formats/enigma/lamedb.h"
#include "formats/enigma/save.h"
#include "formats/errors.h"
#include "formats/neutrino/bouquets.h"
#include "formats/neutrino/save.h"
#include "formats/neutrino/services.h"

namespace brenvik {
namespace {

// Builds the lookup of services by key that the bouquet readers resolve entries against.
std::unordered_map<std::string, Service> by_fav_id(const std::vector<Service>& services) {
    // Services are copied into the map. emplace keeps the first service with a given fav_id, so a
    // later service with the same key is ignored and entries resolve to the earliest one.
    std::unordered_map<std::string, Service> map;
    map.reserve(services.size());
    for (const auto& service : services) {
        map.emplace(service.fav_id(), service);
    }
    return map;
}

// Enigma2 keeps its services in lamedb or lamedb5, its bouquets in index and userbouquet files,
// and its locks in a separate blacklist file.
class EnigmaFormat final : public ReceiverFormat {
public:
    SettingsType kind() const override { return SettingsType::ENIGMA_2; }

    bool holds_settings(const std::string& path) const override {
        // The file name is appended straight to `path`, so `path` must already end with the
        // separator; format_of_folder ensures this through as_folder.
        return entry_exists(path + "lamedb") || entry_exists(path + "lamedb5");
    }

    int format_version_of(const std::string& path) const override {
        // A folder holding both files reads as 4, and one with only lamedb5 reads as 5. A folder
        // holding neither also gives 4, leaving its reader to report the missing file.
        return !entry_exists(path + "lamedb") && entry_exists(path + "lamedb5") ? 5 : 4;
    }

    std::vector<Service> read_services(const std::string& path, int format_version) const override {
        return enigma::get_services(path, format_version);
    }

    std::vector<Bouquets> read_bouquets(const std::string& path) const override {
        return enigma::BouquetsReader(path).get();
    }

    std::set<std::string> read_blacklist(const std::string& path) const override {
        return enigma::get_blacklist(path);
    }

    std::vector<Bouquets> groups_for_save(const std::vector<Bouquets>& read,
                                          const std::vector<Service>& services) const override {
        // The entries become records of their own here, copies that share the texts of the
        // records they come from.
        const auto save = enigma::groups_for_save(read, enigma::ServiceIndex(services));
        // save.entries holds one entry list per bouquet, in the order of groups and then of their
        // bouquets. `number` runs across all groups, so these two loops must visit the bouquets in
        // that same order for each list to land on its own bouquet.
        std::vector<Bouquets> groups = save.groups;
        size_t number = 0;
        for (auto& group : groups) {
            for (auto& bouquet : group.bouquets) {
                bouquet.entries = enigma::records_of(save.entries[number++]);
            }
        }
        return groups;
    }

    void write_bouquets_as_read(const std::string& path, const std::string&,
                                const std::vector<Bouquets>& read, const std::vector<Service>& services,
                                bool force_bq_names) const override {
        // Straight from the entries as read, which refer to their services: no record is copied.
        const enigma::ServiceIndex index(services);
        // Enigma2 writes every group it is given, so the `source` folder is not consulted here.
        const auto save = enigma::groups_for_save(read, index);
        enigma::BouquetsWriter(path, save, force_bq_names).write();
    }

    void write_held_bouquets(const std::string& path, const std::vector<Bouquets>& held,
                             const std::vector<Service>& services, bool force_bq_names) const override {
        // The entries a document holds are entries as read, kept current by its edits.
        write_bouquets_as_read(path, {}, held, services, force_bq_names);
    }

    void write_services(const std::string& path, const std::vector<Service>& services,
                        int format_version) const override {
        enigma::write_services(path, services, format_version);
    }

    void write_bouquets(const std::string& path, std::vector<Bouquets> bouquets,
                        bool force_bq_names) const override {
        enigma::BouquetsWriter(path, bouquets, force_bq_names).write();
    }

    void write_bouquet(const std::string& path, const Bouquet& bouquet) const override {
        enigma::BouquetsWriter writer(path);
        // The file name is built from the bouquet's name and type, for example
        // "userbouquet.Sports.tv", and is placed under the folder `path` by safe_join.
        writer.write_bouquet(safe_join(path, "userbouquet." + bouquet.name + "." + bouquet.type),
                             bouquet.name, bouquet.entries);
    }

    std::string read_blacklist_text(const std::string& path) const override {
        return enigma::get_blacklist_text(path);
    }

    void write_blacklist(const std::string& path, const std::set<std::string>& references,
                         std::string_view as_read) const override {
        enigma::write_blacklist(path, references, as_read);
    }
};

class NeutrinoFormat final : public ReceiverFormat {
public:
    SettingsType kind() const override { return SettingsType::NEUTRINO_MP; }

    bool holds_settings(const std::string& path) const override {
        return entry_exists(path + neutrino::SERVICES_FILE);
    }

    // Neutrino has a single services format, so the version is 0 here, and read_services and
    // write_services ignore it.
    int format_version_of(const std::string&) const override { return 0; }

    std::vector<Service> read_services(const std::string& path, int) const override {
        return neutrino::get_services(path);
    }

    std::vector<Bouquets> read_bouquets(const std::string& path) const override {
        return neutrino::get_bouquets(path);
    }

    // Nothing is read here, because the locks are kept in the bouquet files.
    std::set<std::string> read_blacklist(const std::string&) const override { return {}; }

    std::vector<Bouquets> groups_for_save(const std::vector<Bouquets>& read,
                                          const std::vector<Service>& services) const override {
        return neutrino::groups_for_save(read, by_fav_id(services));
    }

    void write_bouquets_as_read(const std::string& path, const std::string& source,
                                const std::vector<Bouquets>& read, const std::vector<Service>& services,
                                bool force_bq_names) const override {
        // A bouquet file the source lacks reads as an empty group; writing it would add a file
        // (and, for web TV, a "default" bouquet) that the source never had.
        std::vector<Bouquets> stored;
        // `source` is joined with the file name directly, so it must end with the separator. Each
        // group is kept only when the file it maps to, through file_of, exists in the source
        // folder.
        for (auto& group : groups_for_save(read, services)) {
            if (entry_exists(source + file_of(group))) {
                stored.push_back(std::move(group));
            }
        }
        write_bouquets(path, std::move(stored), force_bq_names);
    }

    void write_held_bouquets(const std::string& path, const std::vector<Bouquets>& held,
                             const std::vector<Service>& services, bool force_bq_names) const override {
        // Unlike write_bouquets_as_read, every group is written here, including one whose file the
        // source folder lacks.
        write_bouquets(path, groups_for_save(held, services), force_bq_names);
    }

    void write_services(const std::string& path, const std::vector<Service>& services, int) const override {
        neutrino::write_services(path, services);
    }

    // force_bq_names has no effect on Neutrino output.
    void write_bouquets(const std::string& path, std::vector<Bouquets> bouquets, bool) const override {
        neutrino::write_bouquets(path, bouquets);
    }

    void write_bouquet(const std::string& path, const Bouquet& bouquet) const override {
        // Here `path` names the file itself. The bouquet is wrapped in a one-member group that
        // takes its name and type.
        neutrino::write_bouquet(path, Bouquets{bouquet.name, bouquet.type, {bouquet}});
    }

    // Neutrino keeps its locks in the bouquet files.
    void write_blacklist(const std::string&, const std::set<std::string>&, std::string_view) const override {}
    std::string read_blacklist_text(const std::string&) const override { return {}; }

private:
    // The group type chooses the file: "webtv" maps to the web TV file and "bouquet" to the
    // bouquets file, and any other type, including an empty one, falls to the ubouquets file.
    static const char* file_of(const Bouquets& group) {
        if (group.type == "webtv") {
            return neutrino::WEBTV_FILE;
        }
        return group.type == "bouquet" ? neutrino::BOUQUETS_FILE : neutrino::UBOUQUETS_FILE;
    }
};

}  // namespace

const ReceiverFormat& format_for(SettingsType type) {
    // Both instances are built on the first call and then shared by every caller. They hold no
    // state, so handing out const references to them is enough.
    static const EnigmaFormat enigma;
    static const NeutrinoFormat neutrino;
    if (type == SettingsType::ENIGMA_2) {
        return enigma;
    }
    if (type == SettingsType::NEUTRINO_MP) {
        return neutrino;
    }
    throw FormatError("Unsupported receiver kind.");
}

const ReceiverFormat& format_of_folder(const std::string& path) {
    const std::string folder = as_folder(path);
    // Enigma2 is tried first, so a folder holding both lamedb and services.xml is treated as
    // Enigma2.
    for (const auto type : {SettingsType::ENIGMA_2, SettingsType::NEUTRINO_MP}) {
        if (format_for(type).holds_settings(folder)) {
            return format_for(type);
        }
    }
    throw FormatError("No receiver settings (lamedb, lamedb5 or services.xml) in " + path);
}

std::vector<Service> get_services(const std::string& path, SettingsType type, int format_version) {
    return format_for(type).read_services(path, format_version);
}

std::vector<Bouquets> get_bouquets(const std::string& path, SettingsType type) {
    return format_for(type).read_bouquets(path);
}

void write_services(const std::string& path, const std::vector<Service>& services, SettingsType type,
                    int format_version) {
    format_for(type).write_services(path, services, format_version);
}

// Passing `bouquets` to the by-value parameter of the virtual call copies the vector.
void write_bouquets(const std::string& path, const std::vector<Bouquets>& bouquets, SettingsType type,
                    bool force_bq_names) {
    format_for(type).write_bouquets(path, bouquets, force_bq_names);
}

bool is_receiver_list_file(std::string_view name) {
    static constexpr std::string_view NAMES[] = {
        "lamedb", "lamedb5", "blacklist", "services.xml", "bouquets.xml", "ubouquets.xml", "myservices.xml"};
    // Enigma2 bouquet files: the indexes bouquets.tv and bouquets.radio and the userbouquet files.
    return std::find(std::begin(NAMES), std::end(NAMES), name) != std::end(NAMES) || name.ends_with(".tv") ||
           name.ends_with(".radio");
}

}  // namespace brenvik
