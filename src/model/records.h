#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/shared_value.h"

namespace brenvik {

// A file that an entry or an index line names and that is written back as it was read
// (sub-bouquet files, whose entries the editor does not edit).
struct KeptFile {
    std::string name;
    std::string content;  // the text as read, in UTF-8 when the file was in another character set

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

// Texts of a record: views into storage the record keeps alive (the text of the file it was read
// from, shared by every record read from it), so that a list of 100,000 services is read without
// a copy of each of its texts. Views may also point into storage that lives as long as the program
// (code tables). A record edited in code, or made from plain strings, owns its texts; the storage is
// never changed once a record points into it, so records may be copied to and read on any thread.
template <size_t COUNT>
class RecordTexts {
public:
    std::string_view get(size_t field) const { return texts_[field]; }

    // Points the field at text that `owner` (or the program) keeps alive; the record then keeps
    // that owner alive. For readers: the other fields must point into the same owner.
    void set_view(size_t field, std::string_view view, std::shared_ptr<const void> owner) {
        texts_[field] = view;
        if (owner) {
            owner_ = std::move(owner);
        }
    }

    // Sets the field to a copy of `value`: the texts move into storage of the record's own.
    void set(size_t field, std::string_view value) {
        auto values = texts_;
        values[field] = value;
        assign(values);
    }

    // Sets every field to a copy of its value, in storage of the record's own.
    void assign(const std::array<std::string_view, COUNT>& values) {
        size_t size = 0;
        for (const auto value : values) {
            size += value.size();
        }
        auto own = std::make_shared<std::string>();
        own->reserve(size);
        for (const auto value : values) {
            own->append(value);
        }
        size_t start = 0;
        for (size_t i = 0; i < COUNT; ++i) {
            texts_[i] = std::string_view(*own).substr(start, values[i].size());
            start += values[i].size();
        }
        owner_ = std::move(own);
    }

    bool operator==(const RecordTexts& other) const { return texts_ == other.texts_; }

private:
    std::array<std::string_view, COUNT> texts_{};
    std::shared_ptr<const void> owner_;
};

// One service (channel) of the services file. Its twenty fields, in the column order of the
// services list: flags_cas, transponder_type(), coded, service, locked, hide, package,
// service_type, the picon (not held here), picon_id, ssid, freq(), rate(), pol(), fec(), system(),
// pos(), data_id, fav_id, transponder(); the ones of the transponder come from `on_transponder`.
// Bouquet entries that are not DVB services (IPTV, MARKER, SPACE, ALT, KEPT) are carried as
// Service records too, told apart by `service_type`.
// A file's text as read, kept so that a save writes again the parts nobody changed: `text`, which
// `owner` keeps alive, its first `head` bytes (a "#NAME" line and what precedes the first entry)
// while the list it names is still called `name`. Kept for a file in UTF-8 whose entries are
// where the reader found them (its line ends may be CRLF).
struct SourceText {
    std::shared_ptr<const void> owner;
    std::string_view text;
    size_t head = 0;
    std::string name;

    explicit operator bool() const { return owner != nullptr; }
    bool operator==(const SourceText&) const = default;
};

// Where a part of a file stands in a SourceText: `size` bytes at `at` of the text whose owner is
// `owner` (compared, never followed); empty when the part changed or was made anew.
struct SourceSpan {
    const void* owner = nullptr;
    uint32_t at = 0;
    uint32_t size = 0;

    // The bytes in `source`, when this part is one of it; empty otherwise.
    std::string_view in(const SourceText& source) const {
        if (!owner || owner != source.owner.get() || size == 0 || size_t{at} + size > source.text.size()) {
            return {};
        }
        return source.text.substr(at, size);
    }
    bool operator==(const SourceSpan&) const = default;
};

class Service {
public:
    enum Field : size_t {
        FLAGS_CAS,
        SERVICE,
        PACKAGE,
        SERVICE_TYPE,
        PICON_ID,
        SSID,
        DATA_ID,
        FAV_ID,
        FIELD_COUNT
    };

    // The texts of a record made from plain strings.
    struct Texts {
        std::string_view flags_cas, service, package, service_type, picon_id, ssid, data_id, fav_id;
    };

    Service() = default;
    explicit Service(const Texts& texts) {
        const std::array<std::string_view, FIELD_COUNT> values = {
            texts.flags_cas, texts.service, texts.package, texts.service_type,
            texts.picon_id,  texts.ssid,    texts.data_id, texts.fav_id};
        texts_.assign(values);
    }

    std::string_view flags_cas() const { return texts_.get(FLAGS_CAS); }
    // The name; for a bouquet's DVB entry its own name there, empty when none.
    std::string_view service() const { return texts_.get(SERVICE); }
    std::string_view package() const { return texts_.get(PACKAGE); }
    std::string_view service_type() const { return texts_.get(SERVICE_TYPE); }
    // (the picon image lives in the window's picon cache, not in the record)
    std::string_view picon_id() const { return texts_.get(PICON_ID); }
    std::string_view ssid() const { return texts_.get(SSID); }
    std::string_view data_id() const { return texts_.get(DATA_ID); }
    std::string_view fav_id() const { return texts_.get(FAV_ID); }

    void set_flags_cas(std::string_view value) { texts_.set(FLAGS_CAS, value); }
    void set_service(std::string_view value) { texts_.set(SERVICE, value); }
    void set_package(std::string_view value) { texts_.set(PACKAGE, value); }
    void set_service_type(std::string_view value) { texts_.set(SERVICE_TYPE, value); }
    void set_picon_id(std::string_view value) { texts_.set(PICON_ID, value); }
    void set_ssid(std::string_view value) { texts_.set(SSID, value); }
    void set_data_id(std::string_view value) { texts_.set(DATA_ID, value); }
    void set_fav_id(std::string_view value) { texts_.set(FAV_ID, value); }

    // For readers: see RecordTexts::set_view.
    void set_view(Field field, std::string_view view, std::shared_ptr<const void> owner = nullptr) {
        texts_.set_view(field, view, std::move(owner));
    }

    bool coded = false;
    bool locked = false;
    bool hide = false;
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

private:
    RecordTexts<FIELD_COUNT> texts_;
};

struct Bouquet;

enum class BqServiceType { DEFAULT, IPTV, MARKER, SPACE, ALT, BOUQUET };

// One entry of a bouquet file as read; its texts are views as a Service's are.
class BouquetService {
public:
    enum Field : size_t { NAME, DATA, RAW, FIELD_COUNT };

    std::optional<std::string_view> name() const {
        return has_name_ ? std::optional(texts_.get(NAME)) : std::nullopt;
    }
    // DEFAULT: the service key; IPTV, MARKER, SPACE: the stored text; ALT: the alternatives file key.
    std::string_view data() const { return texts_.get(DATA); }
    // The entry's stored text: everything after "#SERVICE " up to the next entry, line ends as LF.
    std::string_view raw() const { return texts_.get(RAW); }

    void set_name(std::optional<std::string_view> value) {
        has_name_ = value.has_value();
        texts_.set(NAME, value.value_or(std::string_view()));
        source = {};
    }
    void set_data(std::string_view value) {
        texts_.set(DATA, value);
        source = {};
    }
    void set_raw(std::string_view value) {
        texts_.set(RAW, value);
        source = {};
    }

    // For readers: see RecordTexts::set_view.
    void set_view(Field field, std::string_view view, std::shared_ptr<const void> owner = nullptr) {
        if (field == NAME) {
            has_name_ = true;
        }
        texts_.set_view(field, view, std::move(owner));
    }

    BqServiceType type = BqServiceType::DEFAULT;
    int num = 0;
    // ALT: the alternatives as read.
    std::vector<BouquetService> alternatives;
    // BOUQUET: the sub-bouquet as read.
    std::shared_ptr<const Bouquet> sub_bouquet;
    // Files the entry names that are written back as read (a sub-bouquet and those it names).
    std::vector<KeptFile> kept_files;
    // The bytes the entry was read from, while none of its texts changed (every setter clears
    // it): its "#SERVICE" line and what follows up to the next entry, in its bouquet's
    // `file_source`. A save writes them again, so an entry nobody changed keeps its bytes.
    SourceSpan source;
    // ALT: the alternatives file as read, for the alternatives that kept their bytes.
    std::shared_ptr<const SourceText> linked_source;

    // Same texts and parts; a sub-bouquet the same one.
    bool operator==(const BouquetService&) const = default;

private:
    RecordTexts<FIELD_COUNT> texts_;
    bool has_name_ = false;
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
    // The bouquet file as read, when a save may write parts of it again (see SourceText): its
    // entries that kept their bytes, and its head while the bouquet keeps its name.
    SourceText file_source;
    // Its line in the index file as read (bouquets.tv), written again while it names the same
    // file (`index_key`, the file key it was read with) in the group it was read in.
    SourceSpan index_source;
    std::string index_key;

    bool operator==(const Bouquet&) const = default;
};

// One group of bouquets: Enigma2 "tv" and "radio"; Neutrino "bouquet", "tv" and "webtv".
struct Bouquets {
    std::string name;
    std::string type;
    std::vector<Bouquet> bouquets;
    // The index file as read (bouquets.tv), its head written again while the group keeps `name`.
    SourceText index_source;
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
