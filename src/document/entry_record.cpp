/*
 * Builds the Service record that a bouquet entry of its own shows, made from the entry alone, and
 * derives the text the parental-lock list holds for a record. entry_record turns an alternatives
 * entry into an "ALT" record with one sub-record per alternative, and any other entry into a
 * record whose data id is its number. A stream also passes through add_stream_identity, which may
 * replace that number with its reference and set a picon name and a lock from the blacklist.
 * lock_reference reads these fields back, so a ":" in a stream's data id marks it as having a
 * reference.
 */
#include "document/entry_record.h"

#include "base/text.h"
#include "model/enums.h"
#include "model/identifiers.h"

namespace brenvik::document {
namespace {

// A stream reference of more than ten fields names a picon and may be locked like a service.
void add_stream_identity(Service& record, std::string_view reference,
                         const std::set<std::string>& blacklist) {
    // Leading blanks are skipped so that the first field is the type. An empty or blank reference
    // gives the stream no identity, and its number stays as the data id.
    const auto start = reference.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return;
    }
    const auto fields = split(reference.substr(start), ":");
    // A reference with ten or fewer fields gives no picon and no lock.
    if (fields.size() <= 10) {
        return;
    }
    std::string data_id;
    std::string picon_id;
    // The data id rejoins the first eleven fields with ":", including the eleventh (a stream's
    // URL). That joined text is what the blacklist is searched for.
    for (size_t i = 0; i < 11; ++i) {
        if (i > 0) {
            data_id += ':';
        }
        data_id.append(fields[i]);
    }
    // The picon name joins only the first ten fields with "_": "4097:0:1:0:0:0:0:0:0:0:http%3a//x"
    // gives "4097_0_1_0_0_0_0_0_0_0.png".
    for (size_t i = 0; i < 10; ++i) {
        if (i > 0) {
            picon_id += '_';
        }
        picon_id.append(fields[i]);
    }
    picon_id += ".png";
    record.set_data_id(data_id);
    record.set_picon_id(picon_id);
    record.locked = blacklist.contains(data_id);
}

}  // namespace

Service entry_record(const BouquetService& entry, const std::set<std::string>& blacklist) {
    // An alternatives entry keeps its own data as both data id and fav id. Its children carry only
    // name, type and fav id.
    if (entry.type == BqServiceType::ALT) {
        Service record(Service::Texts{
            .service = entry.name().value_or(""),
            .service_type = "ALT",
            .data_id = entry.data(),
            .fav_id = entry.data(),
        });
        record.alternatives.reserve(entry.alternatives.size());
        for (const auto& alternative : entry.alternatives) {
            record.alternatives.emplace_back(Service::Texts{
                .service = alternative.name().value_or(""),
                .service_type = to_text(alternative.type),
                .fav_id = alternative.data(),
            });
        }
        return record;
    }
    Service record(Service::Texts{
        .service = entry.name().value_or(""),
        .service_type = to_text(entry.type),
        .data_id = std::to_string(entry.num),
        .fav_id = entry.data(),
    });
    if (entry.type == BqServiceType::IPTV) {
        record.coded = true;  // the stream mark
        add_stream_identity(record, entry.data(), blacklist);
    }
    return record;
}

std::string lock_reference(const Service& record) {
    if (record.service_type() == "IPTV") {
        // A stream's data id is its reference only when the reference names one (more than ten
        // fields); else it is the entry's number.
        return record.data_id().find(':') != std::string_view::npos ? std::string(record.data_id()) : "";
    }
    const auto type = record.service_type();
    // Markers, spaces, alternatives entries and records without a key get no lock text.
    if (type == "MARKER" || type == "SPACE" || type == "ALT" || record.fav_id().empty()) {
        return {};
    }
    const auto fields = split(record.data_id(), ":");
    // The fifth data id field is passed as the service type, or "1" when the data id has fewer
    // fields. If enigma_reference gives nothing, the result is empty.
    return enigma_reference(fields.size() > 4 ? fields[4] : "1", record.fav_id()).value_or("");
}

}  // namespace brenvik::document
