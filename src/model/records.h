#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/shared_value.h"

namespace brenvik {

// A file that an entry or an index line names and that is written back exactly as it was read
// (sub-bouquet files, whose entries the editor does not edit).
struct KeptFile {
    std::string name;
    std::string content;  // the bytes as read

    bool operator==(const KeptFile&) const = default;
};

// The kind of a bouquet entry kept verbatim: read, not understood or not resolvable (a service
// missing from the services file, a sub-bouquet), and written back in its place as it was read.
inline constexpr const char* KEPT_ENTRY = "KEPT";

// What a service shows of its transponder (fields 1, 11 to 16 and 19 of a service). It is the
// same for every service on the transponder, so those services share one copy: lists of 100,000
// services on 10,000 transponders are common.
struct TransponderFields {
    std::string transponder_type;
    std::string freq;
    std::string rate;
    std::optional<std::string> pol;
    std::optional<std::string> fec;
    std::optional<std::string> system;
    std::string pos;
    std::string transponder;

    bool operator==(const TransponderFields&) const = default;
};

// One service (channel) of the services file. Its twenty fields, in the column order of the
// services list: flags_cas, transponder_type(), coded, service, locked, hide, package,
// service_type, the picon (not held here), picon_id, ssid, freq(), rate(), pol(), fec(), system(),
// pos(), data_id, fav_id, transponder(); the ones with () come from `on_transponder`. Members are
// laid out to keep the record small, not in that order. Bouquet entries that are not DVB services
// (IPTV, MARKER, SPACE, ALT, KEPT) are carried as Service records too, told apart by
// `service_type`.
struct Service {
    std::string flags_cas;
    bool coded = false;
    bool locked = false;
    bool hide = false;
    std::string service;  // the name; for a bouquet's DVB entry its own name there, empty when none
    std::string package;
    std::string service_type;
    // (the picon image lives in the window's picon cache, not in the record)
    std::string picon_id;
    std::string ssid;
    std::string data_id;
    std::string fav_id;
    Shared<TransponderFields> on_transponder;

    // ALT entries: the alternatives, in order.
    std::vector<Service> alternatives;
    // KEPT entries: the files the entry names, as read.
    std::vector<KeptFile> kept_files;

    const std::string& transponder_type() const { return on_transponder->transponder_type; }
    const std::string& freq() const { return on_transponder->freq; }
    const std::string& rate() const { return on_transponder->rate; }
    const std::optional<std::string>& pol() const { return on_transponder->pol; }
    const std::optional<std::string>& fec() const { return on_transponder->fec; }
    const std::optional<std::string>& system() const { return on_transponder->system; }
    const std::string& pos() const { return on_transponder->pos; }
    const std::string& transponder() const { return on_transponder->transponder; }

    bool operator==(const Service&) const = default;
};

struct Bouquet;

enum class BqServiceType { DEFAULT, IPTV, MARKER, SPACE, ALT, BOUQUET };

// One entry of a bouquet file as read.
struct BouquetService {
    std::optional<std::string> name;
    BqServiceType type = BqServiceType::DEFAULT;
    // DEFAULT: the service key; IPTV, MARKER, SPACE: the stored text; ALT: the alternatives file key.
    std::string data;
    int num = 0;
    // ALT: the alternatives as read.
    std::vector<BouquetService> alternatives;
    // BOUQUET: the sub-bouquet as read.
    std::shared_ptr<const Bouquet> sub_bouquet;
    // The entry's stored text: everything after "#SERVICE " up to the next entry, line ends as LF.
    std::string raw;
    // Files the entry names that are written back as read (a sub-bouquet and those it names).
    std::vector<KeptFile> kept_files;
};

struct Bouquet {
    std::string name;
    std::string type;  // a BqType text
    // As read: the entries of the file.
    std::vector<BouquetService> services;
    // To write: the entries as Service records.
    std::vector<Service> entries;
    bool locked = false;
    bool hidden = false;
    // Enigma2: the file key KEY of userbouquet.KEY.TYPE, or a marker row's whole line; Neutrino:
    // the attribute string of the Bouquet element. Absent for bouquets made in the editor.
    std::optional<std::string> file;
    // An index line written back exactly as read (one naming a file other than a userbouquet, such
    // as userSubBouquet.*, or a userbouquet file that is missing), with the files it names.
    std::optional<std::string> kept_line;
    std::vector<KeptFile> kept_files;
};

// One group of bouquets: Enigma2 "tv" and "radio"; Neutrino "bouquet", "tv" and "webtv".
struct Bouquets {
    std::string name;
    std::string type;
    std::vector<Bouquet> bouquets;
};

struct Transponder {
    std::string frequency;
    std::string symbol_rate;
    std::string polarization;
    std::string fec_inner;
    std::string system;
    std::string modulation;
    std::optional<std::string> pls_mode;
    std::optional<std::string> pls_code;
    std::optional<std::string> is_id;
    // Attributes as read that the fields above do not carry, in file order, written back as read.
    std::vector<std::pair<std::string, std::string>> extra_attributes;

    bool operator==(const Transponder&) const = default;
};

struct Satellite {
    std::string name;
    std::string flags;
    std::string position;
    std::vector<Transponder> transponders;

    bool operator==(const Satellite&) const = default;
};

}  // namespace brenvik
