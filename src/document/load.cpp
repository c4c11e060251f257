/*
 * Builds a Document from a receiver settings folder, or a new one with the default groups of the
 * settings kind. load_folder reads the blacklist, bouquets and services through the format chosen
 * for the kind. A Loader then turns each read bouquet entry into a record id: default entries are
 * looked up among the service rows already added, other entries get a record of their own, and
 * sub-bouquets are loaded recursively as children. The service rows must be added before the
 * groups are walked, since default entries are found by lookup. Both entry points end by storing
 * the current content hash and revision as the saved state.
 */
#include <algorithm>

#include "base/text.h"
#include "document/document.h"
#include "document/entry_record.h"
#include "formats/charset_notes.h"
#include "formats/facade.h"
#include "model/enums.h"

namespace brenvik::document {
namespace {

// One Loader serves every group of a load, so its sub-bouquet flag is set when any entry anywhere
// names a bouquet.
class Loader {
public:
    explicit Loader(Document& document) : document_(document) {}

    DocBouquet bouquet(const Bouquet& read) {
        // records runs parallel to read.services: one id per entry in the same order, with
        // NO_RECORD for sub-bouquet entries and for default entries whose service was not found.
        DocBouquet result{read, {}, {}};
        result.records.reserve(read.services.size());
        for (const auto& entry : read.services) {
            result.records.push_back(record_for(entry, result.children));
        }
        return result;
    }

    bool has_sub_bouquets() const { return has_sub_bouquets_; }

private:
    RecordId record_for(const BouquetService& entry, std::vector<DocBouquet>& children) {
        switch (entry.type) {
            case BqServiceType::DEFAULT:
                // A default entry points at an existing service row through its data; with no
                // match it keeps NO_RECORD and links to no row.
                return document_.find(entry.data()).value_or(NO_RECORD);
            case BqServiceType::IPTV:
            case BqServiceType::MARKER:
            case BqServiceType::SPACE:
            case BqServiceType::ALT:
                // These entries carry their own content, so each gets a new record built from the
                // entry and the blacklist, which load_folder sets before the bouquets are walked.
                return document_.add_record(entry_record(entry, document_.blacklist()));
            case BqServiceType::BOUQUET:
                // The flag is set even when the referenced bouquet was not read, in which case no
                // child is added.
                has_sub_bouquets_ = true;
                if (entry.sub_bouquet) {
                    children.push_back(bouquet(*entry.sub_bouquet));
                }
                return NO_RECORD;
        }
        return NO_RECORD;
    }

    Document& document_;
    bool has_sub_bouquets_ = false;
};

std::vector<DocGroup> doc_groups(Document& document, const std::vector<Bouquets>& read,
                                 bool& has_sub_bouquets) {
    Loader loader(document);
    std::vector<DocGroup> groups;
    groups.reserve(read.size());
    for (const auto& group : read) {
        // Groups and their bouquets keep the order in which they were read.
        DocGroup& added = groups.emplace_back(DocGroup{group.name, group.type, {}, group.index_source});
        added.bouquets.reserve(group.bouquets.size());
        for (const auto& bouquet : group.bouquets) {
            added.bouquets.push_back(loader.bouquet(bouquet));
        }
    }
    has_sub_bouquets = loader.has_sub_bouquets();
    return groups;
}

}  // namespace

Document load_folder(const std::string& path, SettingsType kind, int format_version) {
    const ReceiverFormat& format = format_for(kind);
    Document document(kind, format_version);
    const CharsetNotes notes;
    document.set_blacklist(format.read_blacklist(path));
    document.set_blacklist_text(format.read_blacklist_text(path));
    const auto read_groups = format.read_bouquets(path);
    // The service rows go in before doc_groups runs so that default bouquet entries can find them.
    document.add_service_rows(format.read_services(path, format_version));
    bool has_sub_bouquets = false;
    auto groups = doc_groups(document, read_groups, has_sub_bouquets);
    document.set_groups(std::move(groups), has_sub_bouquets);
    document.set_charset_notes(notes.notes());
    document.set_saved(document.content_hash(), document.revision());
    return document;
}

Document new_configuration(SettingsType kind, int format_version) {
    // Only Enigma2 keeps the format version; every other kind stores 0.
    Document document(kind, kind == SettingsType::ENIGMA_2 ? format_version : 0);
    std::vector<DocGroup> groups;
    const auto favourites = [](const char* name, const char* type) {
        DocBouquet bouquet;
        bouquet.bouquet.name = name;
        bouquet.bouquet.type = type;
        bouquet.bouquet.file = "favourites";
        return bouquet;
    };
    // Enigma2 starts with a TV and a radio group, each holding one empty bouquet saved to the file
    // part "favourites"; the other kinds get three empty groups.
    if (kind == SettingsType::ENIGMA_2) {
        groups.push_back(DocGroup{"Bouquets (TV)", "tv", {favourites("Favourites (TV)", "tv")}});
        groups.push_back(DocGroup{"Bouquets (Radio)", "radio", {favourites("Favourites (Radio)", "radio")}});
    } else {
        groups.push_back(DocGroup{"Providers", "bouquet", {}});
        groups.push_back(DocGroup{"FAV", "tv", {}});
        groups.push_back(DocGroup{"WEBTV", "webtv", {}});
    }
    document.set_groups(std::move(groups), false);
    // The hash and revision of the fresh groups are stored as the saved state.
    document.set_saved(document.content_hash(), document.revision());
    return document;
}

}  // namespace brenvik::document
