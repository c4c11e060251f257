#include "formats/facade.h"

#include <algorithm>
#include <thread>

#include "base/files.h"
#include "formats/enigma/blacklist.h"
#include "formats/enigma/bouquets.h"
#include "formats/enigma/lamedb.h"
#include "formats/errors.h"
#include "formats/neutrino/bouquets.h"
#include "formats/neutrino/services.h"

namespace brenvik {
namespace {

// Runs `work` on a thread of its own; the future carries its end, or its failure.
std::future<void> on_worker(std::function<void()> work) {
    std::packaged_task<void()> task(std::move(work));
    auto future = task.get_future();
    std::thread(std::move(task)).detach();
    return future;
}

[[noreturn]] void unsupported() {
    throw FormatError("Unsupported receiver kind.");
}

// The Enigma2 writer keeps the groups it writes; a caller that hands its own over spares a copy of
// every bouquet entry.
void write_owned_bouquets(const std::string& path, std::vector<Bouquets> bouquets, SettingsType type,
                          bool force_bq_names) {
    if (type == SettingsType::NEUTRINO_MP) {
        neutrino::write_bouquets(path, bouquets);
        return;
    }
    if (type != SettingsType::ENIGMA_2) {
        unsupported();
    }
    enigma::BouquetsWriter(path, std::move(bouquets), force_bq_names).write();
}

}  // namespace

std::optional<std::vector<Service>> get_services(const std::string& path, SettingsType type,
                                                 int format_version) {
    if (type == SettingsType::ENIGMA_2) {
        return enigma::get_services(path, format_version);
    }
    if (type == SettingsType::NEUTRINO_MP) {
        return neutrino::get_services(path);
    }
    return std::nullopt;
}

std::vector<Bouquets> get_bouquets(const std::string& path, SettingsType type) {
    if (type == SettingsType::ENIGMA_2) {
        return enigma::BouquetsReader(path).get();
    }
    if (type == SettingsType::NEUTRINO_MP) {
        return neutrino::get_bouquets(path);
    }
    unsupported();
}

void write_services(const std::string& path, const std::vector<Service>& services, SettingsType type,
                    int format_version) {
    if (type == SettingsType::NEUTRINO_MP) {
        neutrino::write_services(path, services);
        return;
    }
    if (type != SettingsType::ENIGMA_2) {
        unsupported();
    }
    enigma::write_services(path, services, format_version);
}

void write_bouquets(const std::string& path, const std::vector<Bouquets>& bouquets, SettingsType type,
                    bool force_bq_names) {
    if (type == SettingsType::NEUTRINO_MP) {
        neutrino::write_bouquets(path, bouquets);
        return;
    }
    write_owned_bouquets(path, bouquets, type, force_bq_names);
}

std::future<void> write_services_async(std::string path, std::vector<Service> services, SettingsType type,
                                       int format_version) {
    return on_worker([path = std::move(path), services = std::move(services), type, format_version] {
        write_services(path, services, type, format_version);
    });
}

std::future<void> write_bouquets_async(std::string path, std::vector<Bouquets> bouquets, SettingsType type,
                                       bool force_bq_names) {
    return on_worker(
        [path = std::move(path), bouquets = std::move(bouquets), type, force_bq_names]() mutable {
            write_owned_bouquets(path, std::move(bouquets), type, force_bq_names);
        });
}

void write_bouquet(const std::string& path, const Bouquet& bouquet, SettingsType type) {
    if (type == SettingsType::NEUTRINO_MP) {
        // Neutrino: `path` is the file itself, holding a group of this one bouquet.
        neutrino::write_bouquet(path, Bouquets{bouquet.name, bouquet.type, {bouquet}});
        return;
    }
    if (type != SettingsType::ENIGMA_2) {
        unsupported();
    }
    enigma::BouquetsWriter writer(path, {});
    writer.write_bouquet(safe_join(path, "userbouquet." + bouquet.name + "." + bouquet.type), bouquet.name,
                         bouquet.entries);
}

bool is_receiver_list_file(std::string_view name) {
    static constexpr std::string_view NAMES[] = {
        "lamedb", "lamedb5", "blacklist", "services.xml", "bouquets.xml", "ubouquets.xml", "myservices.xml"};
    // Enigma2 bouquet files: the indexes bouquets.tv and bouquets.radio and the userbouquet files.
    return std::find(std::begin(NAMES), std::end(NAMES), name) != std::end(NAMES) || name.ends_with(".tv") ||
           name.ends_with(".radio");
}

std::set<std::string> get_blacklist(const std::string& path) {
    return enigma::get_blacklist(path);
}

void write_blacklist(const std::string& path, const std::set<std::string>& references) {
    enigma::write_blacklist(path, references);
}

}  // namespace brenvik
