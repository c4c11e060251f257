#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/receiver.h"
#include "model/records.h"

namespace brenvik::document {

class Document;

// A value that changes with anything a save writes: the services (as a set: their order in the
// list is not saved as such), the groups, bouquets and their order, each bouquet's entries in
// order with their own names, lock and hide marks, and the parental-lock list. Compared only
// within one run of the program.
uint64_t content_hash(const std::vector<Bouquets>& groups, const std::vector<Service>& services,
                      const std::set<std::string>& blacklist);

// Where and how a save writes.
struct SaveTarget {
    // The folder the files go to.
    std::string folder;
    // When set, the folder's files are first packed into a new archive there (a copy: they stay
    // until the new set is in place).
    std::optional<std::string> backup_folder;
    // Enigma2: the services format (4: lamedb, 5: lamedb5).
    int format_version = 4;
    bool force_bq_names = false;
};

// What a save writes, taken from the document on the main loop so that the writing can run on a
// worker while the user goes on editing.
struct SaveJob {
    SettingsType kind = SettingsType::ENIGMA_2;
    SaveTarget target;
    std::vector<Bouquets> groups;
    std::vector<Service> services;
    std::set<std::string> blacklist;
    // The lock list's file as read (see ReceiverFormat::write_blacklist).
    std::string blacklist_text;
};

SaveJob make_save_job(const Document& document, SaveTarget target);

// What a finished save did.
struct SaveResult {
    // The content hash of what was written: the document's reference from now on.
    uint64_t hash = 0;
    // The archive the old files went into, when a backup was asked for.
    std::optional<std::string> backup;
};

// Writes the job's files into its folder as one set: the services file, the bouquet files and the
// parental-lock list replace the receiver files there (those the new set lacks go); transponder
// lists and other files stay. Any failure (a writer, the backup, the folder) throws and leaves the
// folder as it was. Runs on any thread.
SaveResult run_save_job(const SaveJob& job);

}  // namespace brenvik::document
