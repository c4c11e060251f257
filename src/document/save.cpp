#include "document/save.h"

#include <filesystem>
#include <functional>

#include "base/file_set.h"
#include "document/backups.h"
#include "document/document.h"
#include "formats/facade.h"

namespace brenvik::document {
namespace {

// boost::hash_combine's mixing, widened to 64 bits.
void mix(uint64_t& seed, uint64_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4);
}

uint64_t text_hash(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

uint64_t service_hash(const Service& service) {
    uint64_t seed = 0;
    for (const auto text : {service.flags_cas(), service.service(), service.package(), service.service_type(),
                            service.picon_id(), service.ssid(), service.data_id(), service.fav_id()}) {
        mix(seed, text_hash(text));
    }
    mix(seed, (service.coded ? 1U : 0U) | (service.locked ? 2U : 0U) | (service.hide ? 4U : 0U));
    const auto& on = *service.on_transponder;
    for (const std::string_view text :
         {std::string_view(on.transponder_type), std::string_view(on.freq), std::string_view(on.rate),
          std::string_view(on.pos), std::string_view(on.transponder)}) {
        mix(seed, text_hash(text));
    }
    for (const auto& text : {on.pol, on.fec, on.system}) {
        mix(seed, text ? text_hash(*text) + 1 : 0);
    }
    for (const auto& alternative : service.alternatives) {
        mix(seed, service_hash(alternative));
    }
    return seed;
}

uint64_t bouquet_hash(const Bouquet& bouquet) {
    uint64_t seed = text_hash(bouquet.name);
    mix(seed, text_hash(bouquet.type));
    mix(seed, (bouquet.locked ? 1U : 0U) | (bouquet.hidden ? 2U : 0U));
    mix(seed, bouquet.file ? text_hash(*bouquet.file) + 1 : 0);
    const auto mix_entry = [&seed](const BouquetService& entry) {
        mix(seed, static_cast<uint64_t>(entry.type));
        mix(seed, text_hash(entry.raw()));
        mix(seed, entry.name() ? text_hash(*entry.name()) + 1 : 0);
    };
    for (const auto& entry : bouquet.services) {
        mix_entry(entry);
        // An alternatives entry's list is saved to its own file.
        for (const auto& alternative : entry.alternatives) {
            mix_entry(alternative);
        }
        mix(seed, entry.alternatives.size());
    }
    return seed;
}

// The files a save replaces: the receiver's lists, the web TV list among them.
bool is_saved_file(std::string_view name) {
    return is_receiver_list_file(name) || name == "webtv.xml";
}

// Whether a backup of the folder would hold anything.
bool has_files_to_keep(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && entry.path().filename() != "satellites.xml") {
            return true;
        }
    }
    return false;
}

}  // namespace

uint64_t content_hash(const std::vector<Bouquets>& groups, const std::vector<Service>& services,
                      const std::set<std::string>& blacklist) {
    // The services as a set: a sum does not depend on their order.
    uint64_t services_part = 0;
    for (const auto& service : services) {
        services_part += service_hash(service);
    }
    uint64_t groups_part = 0;
    for (const auto& group : groups) {
        mix(groups_part, text_hash(group.name));
        mix(groups_part, text_hash(group.type));
        for (const auto& bouquet : group.bouquets) {
            mix(groups_part, bouquet_hash(bouquet));
        }
        // The end of a group, so that a bouquet moved into the next group changes the value.
        mix(groups_part, 0x51ed27);
    }
    uint64_t blacklist_part = 0;
    for (const auto& reference : blacklist) {
        mix(blacklist_part, text_hash(reference));
    }
    uint64_t hash = services_part;
    mix(hash, groups_part);
    mix(hash, blacklist_part);
    return hash;
}

uint64_t Document::content_hash() const {
    return document::content_hash(groups_as_read(), services_as_read(), blacklist_);
}

void Document::set_saved(uint64_t hash, uint64_t revision) {
    saved_hash_ = hash;
    saved_revision_ = revision;
}

bool Document::modified() const {
    return revision_ != saved_revision_ && content_hash() != saved_hash_;
}

SaveJob make_save_job(const Document& document, SaveTarget target) {
    SaveJob job;
    job.kind = document.kind();
    job.target = std::move(target);
    job.groups = document.groups_as_read();
    job.services = document.services_as_read();
    job.blacklist = document.blacklist();
    job.blacklist_text = document.blacklist_text();
    return job;
}

SaveResult run_save_job(const SaveJob& job) {
    const ReceiverFormat& format = format_for(job.kind);
    const int version = job.kind == SettingsType::ENIGMA_2 ? job.target.format_version : 0;
    // Hashed here, on the worker: for 100,000 services it takes longer than the snapshot.
    SaveResult result{content_hash(job.groups, job.services, job.blacklist), std::nullopt};
    // The backup is made before the update of the folder begins (the two may not run at once in
    // the same parent folder) and is removed again when the save fails: the folder then still
    // holds what the archive would.
    if (job.target.backup_folder && has_files_to_keep(job.target.folder)) {
        result.backup = backup_data(job.target.folder, *job.target.backup_folder, false);
    }
    try {
        FileSetUpdate update(job.target.folder, is_saved_file);
        format.write_services(update.staging(), job.services, version);
        format.write_held_bouquets(update.staging(), job.groups, job.services, job.target.force_bq_names);
        format.write_blacklist(update.staging(), job.blacklist, job.blacklist_text);
        update.commit();
    } catch (...) {
        if (result.backup) {
            std::error_code ignored;
            std::filesystem::remove(*result.backup, ignored);
        }
        throw;
    }
    return result;
}

}  // namespace brenvik::document
