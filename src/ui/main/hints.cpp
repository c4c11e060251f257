/*
 * Builds the tooltip texts of service rows from the fields of a `Service`. Each line is a
 * translated label and its value: the header gives the name and type, and the reference line gives
 * the picon id without its ".png". `sid_text` writes the hexadecimal service id in both hex and
 * zero-padded decimal. `short_hint` and `detailed_hint` join these pieces, and only
 * `detailed_hint` adds the package and transponder fields, which it leaves out for IPTV.
 */
#include "ui/main/hints.h"

#include <charconv>
#include <cstdio>

#include "base/log.h"
#include "base/text.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

std::string labelled(std::string_view label, std::string_view value) {
    return get_message(label) + ": " + std::string(value);
}

std::string header(const Service& service) {
    return labelled("Name", service.service()) + "\n" + labelled("Type", service.service_type()) + "\n";
}

std::string reference(const Service& service) {
    auto id = service.picon_id();
    // An id "abc.png" gives "abc"; an id without that suffix, or shorter than four characters, is
    // shown whole.
    if (id.size() >= 4 && id.substr(id.size() - 4) == ".png") {
        id.remove_suffix(4);
    }
    return labelled("Service reference", id);
}

}  // namespace

std::string sid_text(std::string_view ssid) {
    // An empty id counts as "0"; upper-casing first makes the echoed hex read alike, while
    // from_chars accepts either case.
    const std::string upper = to_upper(ssid.empty() ? std::string_view("0") : ssid);
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(upper.data(), upper.data() + upper.size(), value, 16);
    // A partial parse also fails: "1G" stops after "1", so it shows as "SID: 0x1G" with a warning
    // and no decimal.
    if (error != std::errc() || end != upper.data() + upper.size()) {
        log("SID value conversion error: " + std::string(ssid), LogLevel::WARNING);
        return "SID: 0x" + upper;
    }
    char decimal[32];
    // At least four digits: "1CF" is 463 and shows as "(0463)"; larger values keep all their
    // digits.
    std::snprintf(decimal, sizeof decimal, "%04lu", value);
    return "SID: 0x" + upper + " (" + decimal + ")";
}

std::string short_hint(const Service& service) {
    return header(service) + sid_text(service.ssid()) + "\n" + reference(service);
}

std::string detailed_hint(const Service& service) {
    if (service.service_type() == "IPTV") {
        return header(service) + reference(service);
    }
    std::string hint = header(service) + labelled("Package", service.package()) + "\n" +
                       labelled("System", service.system().value_or("")) + "\n" +
                       labelled("Freq", service.freq()) + "\n" + labelled("Rate", service.rate());
    // With both fields present the line reads "Rate: R, Pol: P, FEC: F, SID: ...".
    hint += service.pol() ? ", " + labelled("Pol", *service.pol()) + "," : ",";
    hint += " ";
    hint += service.fec() ? labelled("FEC", *service.fec()) : ",";
    hint += ", " + sid_text(service.ssid()) + "\n" + reference(service);
    return hint;
}

}  // namespace brenvik::ui
