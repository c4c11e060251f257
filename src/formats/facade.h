#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/receiver.h"
#include "model/records.h"

namespace brenvik {

// The receiver files through one door, whatever the receiver kind. Folder paths end with the
// path separator. The kind is decided once, by format_for or format_of_folder; an unknown kind
// is one error, FormatError("Unsupported receiver kind.").

// The readers and writers of one receiver kind.
class ReceiverFormat {
public:
    virtual ~ReceiverFormat() = default;

    virtual SettingsType kind() const = 0;
    // Whether the folder holds this kind's services file (in any state: its reader says what is
    // wrong with it).
    virtual bool holds_settings(const std::string& path) const = 0;
    // The services file format a folder is read in (Enigma2: 5 where lamedb5 is the only services
    // file, else 4); 0 where the kind has one format.
    virtual int format_version_of(const std::string& path) const = 0;

    virtual std::vector<Service> read_services(const std::string& path, int format_version) const = 0;
    virtual std::vector<Bouquets> read_bouquets(const std::string& path) const = 0;
    virtual std::set<std::string> read_blacklist(const std::string& path) const = 0;

    // The groups as a save writes them: every entry read becomes the record the writers take,
    // resolved against `services`; an entry whose service is missing is kept as it was read.
    virtual std::vector<Bouquets> groups_for_save(const std::vector<Bouquets>& read,
                                                  const std::vector<Service>& services) const = 0;
    // Writes the bouquet files of the lists read from the folder `source` as a save of them
    // unchanged writes them: entries resolved against `services`, entries whose service is
    // missing kept as read, and no bouquet file that `source` lacks.
    virtual void write_bouquets_as_read(const std::string& path, const std::string& source,
                                        const std::vector<Bouquets>& read,
                                        const std::vector<Service>& services, bool force_bq_names) const = 0;

    // Writes the bouquets as a document holds them (the entries as read, kept current by its
    // edits), resolved against `services`: where the format allows, what nobody changed is
    // written as it was read (Enigma2 bouquet files), the rest as the writers make it.
    virtual void write_held_bouquets(const std::string& path, const std::vector<Bouquets>& held,
                                     const std::vector<Service>& services, bool force_bq_names) const = 0;

    // Write synchronously; throw on failure.
    virtual void write_services(const std::string& path, const std::vector<Service>& services,
                                int format_version) const = 0;
    virtual void write_bouquets(const std::string& path, std::vector<Bouquets> bouquets,
                                bool force_bq_names) const = 0;
    // One bouquet exported on its own: Enigma2 writes userbouquet.NAME.TYPE into the folder
    // `path`; Neutrino writes the file `path` holding a group of this one bouquet.
    virtual void write_bouquet(const std::string& path, const Bouquet& bouquet) const = 0;
    // The parental-lock list; with its file's text as read (read_blacklist_text), the lines of
    // the references still there stay as they were.
    virtual void write_blacklist(const std::string& path, const std::set<std::string>& references,
                                 std::string_view as_read = {}) const = 0;
    virtual std::string read_blacklist_text(const std::string& path) const = 0;
};

// The readers and writers of `type`. Throws FormatError for a kind without them.
const ReceiverFormat& format_for(SettingsType type);

// The readers and writers of the settings a folder holds (Enigma2: lamedb or lamedb5; Neutrino:
// services.xml). Throws FormatError naming the folder when it holds none.
const ReceiverFormat& format_of_folder(const std::string& path);

std::vector<Service> get_services(const std::string& path, SettingsType type, int format_version);
std::vector<Bouquets> get_bouquets(const std::string& path, SettingsType type);

// Write synchronously; throw on failure. The window runs them through run_task, which hands the
// failure back to the main loop, so a failed write never passes for a saved file.
void write_services(const std::string& path, const std::vector<Service>& services, SettingsType type,
                    int format_version);
void write_bouquets(const std::string& path, const std::vector<Bouquets>& bouquets, SettingsType type,
                    bool force_bq_names);

// Whether a file of this name belongs to a receiver's channel lists, of either kind: the services
// file, the bouquet files and the parental-lock list, which are read and replaced together.
// Transponder lists, web TV and picons are kept apart.
bool is_receiver_list_file(std::string_view name);

}  // namespace brenvik
