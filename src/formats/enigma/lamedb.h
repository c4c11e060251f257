#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace brenvik::enigma {

// The Enigma2 service database: `lamedb` (format 4, format 3 readable) or `lamedb5` (format 5).

// Reads the database in the folder `path` (ending with the separator) as an ordered service list.
std::vector<Service> get_services(const std::string& path, int format);

// Replaces the database file of the folder `path` with the services (format 4 or 5).
void write_services(const std::string& path, const std::vector<Service>& services, int format = 4);

class LameDbReader {
public:
    // Without a path no blacklist is read and no service is locked.
    explicit LameDbReader(std::optional<std::string> path = std::nullopt, int format = 4);

    // Reads path + "lamedb" (format 4) or path + "lamedb5" (format 5). Throws FileError for a
    // file that cannot be read (see read_settings_lines) and FormatError, naming the file, for a
    // wrong header or format number and for a database cut short or holding a line that does not
    // read ("PATH: line N: ...").
    std::vector<Service> parse() const;

    // The services of the whole text of a format 3 or 4 database; its errors name "lamedb".
    std::vector<Service> get_services_list(std::string_view text) const;

    // The lines (without line ends) of a format 4 database holding the services.
    static std::vector<std::string> get_services_lines(const std::vector<Service>& services);

private:
    std::optional<std::string> path_;
    int format_;
};

class LameDbWriter {
public:
    // The writer refers to `services`, which must outlive it.
    LameDbWriter(std::string path, const std::vector<Service>& services, int format = 4);

    // Replaces path + "lamedb" or path + "lamedb5". Throws FormatError for another format number
    // and FileError when the file cannot be written (the old file is then untouched).
    void write() const;

private:
    std::string path_;
    const std::vector<Service>& services_;
    int format_;
};

// The bytes of the database file in format 4 or 5 (FormatError for any other number).
std::string lamedb_text(const std::vector<Service>& services, int format);

}  // namespace brenvik::enigma
