#pragma once

#include <future>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/receiver.h"
#include "model/records.h"

namespace brenvik {

// The receiver files through one door, whatever the receiver kind. Folder paths end with the
// path separator.

// The services of the folder; nothing for a receiver kind without a reader.
std::optional<std::vector<Service>> get_services(const std::string& path, SettingsType type,
                                                 int format_version);
std::vector<Bouquets> get_bouquets(const std::string& path, SettingsType type);

// Write synchronously; throw on failure.
void write_services(const std::string& path, const std::vector<Service>& services, SettingsType type,
                    int format_version);
void write_bouquets(const std::string& path, const std::vector<Bouquets>& bouquets, SettingsType type,
                    bool force_bq_names);

// The same on a worker thread of their own. The future reports completion, and rethrows a
// failure, so a failed write never passes for a saved file.
std::future<void> write_services_async(std::string path, std::vector<Service> services, SettingsType type,
                                       int format_version);
std::future<void> write_bouquets_async(std::string path, std::vector<Bouquets> bouquets, SettingsType type,
                                       bool force_bq_names);

// One bouquet exported on its own: Enigma2 writes userbouquet.NAME.TYPE into the folder `path`.
void write_bouquet(const std::string& path, const Bouquet& bouquet, SettingsType type);

// Whether a file of this name belongs to a receiver's channel lists, of either kind: the services
// file, the bouquet files and the parental-lock list, which are read and replaced together.
// Transponder lists, web TV and picons are kept apart.
bool is_receiver_list_file(std::string_view name);

std::set<std::string> get_blacklist(const std::string& path);
void write_blacklist(const std::string& path, const std::set<std::string>& references);

}  // namespace brenvik
