#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/receiver.h"
#include "model/records.h"

namespace brenvik::document {

// Index of a record in Document::records().
using RecordId = uint32_t;
inline constexpr RecordId NO_RECORD = UINT32_MAX;

// The key of a bouquet: its name, ":" and its type ("Favourites (TV):tv").
std::string bouquet_key(std::string_view name, std::string_view type);

// One bouquet as the window shows it: the bouquet as read (its entries in `bouquet.services`)
// and, for each entry, the record it shows or NO_RECORD when the entry names a service the
// services file lacks (kept as read, shown with a mark of its own).
struct DocBouquet {
    Bouquet bouquet;
    std::vector<RecordId> records;
    // Sub-bouquets met among the entries, shown under this bouquet.
    std::vector<DocBouquet> children;

    std::string key() const { return bouquet_key(bouquet.name, bouquet.type); }
};

struct DocGroup {
    std::string name;
    std::string type;
    std::vector<DocBouquet> bouquets;
};

// How many services of each kind the services file holds.
struct ServiceCounts {
    size_t tv = 0;
    size_t radio = 0;
    size_t data = 0;

    bool operator==(const ServiceCounts&) const = default;
};

// The loaded settings of one receiver: every service record, the bouquets with their entries,
// the custom names of entries, the parental-lock list, the receiver kind and services format.
// Built off the main loop by `load_folder` or `new_configuration`, then owned and changed on the
// main loop only; the lists of the window show it and every change to the lists goes through it.
class Document {
public:
    Document() = default;
    Document(SettingsType kind, int format_version) : kind_(kind), format_version_(format_version) {}

    SettingsType kind() const { return kind_; }
    int format_version() const { return format_version_; }

    // Every record: the services of the services file first, in file order, then one for every
    // stream, marker, space and alternatives entry of the bouquets.
    const std::vector<Service>& records() const { return records_; }
    const Service& record(RecordId id) const { return records_[id]; }
    // The records of the services file, in file order: the rows of the services list.
    const std::vector<RecordId>& service_rows() const { return service_rows_; }
    // The record stored under a service key (fav_id).
    std::optional<RecordId> find(std::string_view fav_id) const;

    const std::vector<DocGroup>& groups() const { return groups_; }
    // The bouquet of a key, sub-bouquets included; null when there is none.
    const DocBouquet* bouquet(std::string_view key) const;
    size_t bouquet_count() const;
    // The custom name of an entry in one bouquet, empty when it has none.
    std::optional<std::string_view> custom_name(const DocBouquet& bouquet, size_t entry) const;

    const std::set<std::string>& blacklist() const { return blacklist_; }
    // Whether a service is on the parental-lock list, by its reference.
    bool is_locked(const Service& service) const;

    ServiceCounts counts() const;

    // Whether any group holds marker bouquets (read from an Enigma2 index), which the user may
    // choose not to load; and dropping them.
    bool has_marker_bouquets() const;
    void drop_marker_bouquets();
    // Sub-bouquets met while loading (shown, but not fully supported).
    bool has_sub_bouquets() const { return has_sub_bouquets_; }

    // For the loaders.
    RecordId add_record(Service service);
    void add_service_rows(std::vector<Service> services);
    void set_groups(std::vector<DocGroup> groups, bool has_sub_bouquets);
    void set_blacklist(std::set<std::string> blacklist) { blacklist_ = std::move(blacklist); }

private:
    void index_bouquets();

    SettingsType kind_ = SettingsType::ENIGMA_2;
    int format_version_ = 4;
    std::vector<Service> records_;
    std::vector<RecordId> service_rows_;
    std::unordered_map<std::string_view, RecordId> by_fav_id_;
    std::vector<DocGroup> groups_;
    std::unordered_map<std::string, const DocBouquet*> by_key_;
    std::set<std::string> blacklist_;
    bool has_sub_bouquets_ = false;
};

// Reads the receiver settings of a folder (path ending with the separator): the parental-lock
// list, the bouquets and the services, in the services format `format_version` (Enigma2: 4 or
// 5; 0 for Neutrino). Throws FileError when a file is missing or unreadable, FormatError when one
// is malformed.
Document load_folder(const std::string& path, SettingsType kind, int format_version);

// The empty lists a new configuration starts from. Enigma2: "Bouquets (TV)" with "Favourites
// (TV)" and "Bouquets (Radio)" with "Favourites (Radio)"; Neutrino: the groups "Providers",
// "FAV" and "WEBTV" without bouquets.
Document new_configuration(SettingsType kind, int format_version);

}  // namespace brenvik::document

namespace brenvik::document {

// The transponder lists a receiver keeps beside its channel lists.
inline constexpr const char* TRANSPONDER_FILES[] = {"satellites.xml", "terrestrial.xml", "cables.xml"};

// Copies the transponder lists of `source` (a folder opened instead of the profile's) into the
// profile's folder `target`. A file it replaces is first copied into `backup_folder` under its
// name and the time ("satellites.xml.20261216-203000", a number added when taken). Returns the
// names copied. Throws FileError; a file not copied is left as it was.
std::vector<std::string> import_transponder_files(const std::string& source, const std::string& target,
                                                  const std::string& backup_folder);

}  // namespace brenvik::document
