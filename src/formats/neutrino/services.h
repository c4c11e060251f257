#pragma once

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "formats/neutrino/xml.h"
#include "model/records.h"

namespace brenvik::neutrino {

// The Neutrino service database, services.xml: networks (sat, terrestrial, cable) holding
// transponders (TS) holding services (S). Every attribute travels in the Service record as an
// attribute string (network: flags_cas, transponder: transponder, service: data_id), so what the
// editor does not interpret is written back as read.

inline constexpr const char* SERVICES_FILE = "services.xml";

// Reads path + "services.xml" (path ends with the separator).
std::vector<Service> get_services(const std::string& path);

// Replaces path + "services.xml" with the services.
void write_services(const std::string& path, const std::vector<Service>& services);

class NeutrinoServicesReader {
public:
    explicit NeutrinoServicesReader(std::string path);

    // Throws FileError for a missing or unreadable file and FormatError for XML that cannot be
    // read even after the repair pass. A bad value in one element (a transponder's frequency, a
    // non-hexadecimal network id or service type) is logged and that element kept as read.
    std::vector<Service> parse() const;

    // The services of a parsed document: satellite services first, then terrestrial, then cable.
    static std::vector<Service> services_of(const pugi::xml_document& document);

private:
    std::string path_;
};

class NeutrinoServicesWriter {
public:
    NeutrinoServicesWriter(std::string path, std::vector<Service> services);

    // Throws FileError; the old file is then untouched.
    void write() const;

    // The document: services grouped by network (flags_cas), then by transponder, each in order
    // of first appearance; services of another transponder type than s, t and c are left out.
    // The root's api is "4", or the api a service was read under when that differs.
    static NeutrinoDocument document(const std::vector<Service>& services);

private:
    std::string path_;
    std::vector<Service> services_;
};

}  // namespace brenvik::neutrino
