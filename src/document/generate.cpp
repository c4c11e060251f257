/*
 * Creates bouquets from services grouped by their position, package or type. make_bouquet_of makes
 * one bouquet of the shown services that match one value; make_bouquets_by makes one bouquet per
 * distinct value. Both check generation_group first and test names against every existing bouquet.
 * Both then hand name and record lists to add_service_bouquets, which builds the entries with
 * service_entry, reindexes and sends one tree change.
 */
#include <map>
#include <set>

#include "base/errors.h"
#include "document/document.h"
#include "document/entry_texts.h"

namespace brenvik::document {
namespace {

constexpr const char* NAME_EXISTS = "A bouquet with that name exists!";

// Names are collected across all groups and through the children, so a name is taken wherever it
// occurs.
std::set<std::string, std::less<>> bouquet_names(const std::vector<DocGroup>& groups) {
    std::set<std::string, std::less<>> names;
    const auto add = [&names](const auto& self, const DocBouquet& bouquet) -> void {
        names.insert(bouquet.bouquet.name);
        for (const auto& child : bouquet.children) {
            self(self, child);
        }
    };
    for (const auto& group : groups) {
        for (const auto& bouquet : group.bouquets) {
            add(add, bouquet);
        }
    }
    return names;
}

}  // namespace

// GroupBy::TYPE reaches the final return and groups by service type.
std::string_view group_value(const Service& service, GroupBy by) {
    switch (by) {
        case GroupBy::POSITION:
            return service.pos();
        case GroupBy::PACKAGE:
            return service.package();
        case GroupBy::TYPE:
            break;
    }
    return service.service_type();
}

size_t Document::generation_group() const {
    // Neutrino's new bouquets go into the second group, other kinds into the first.
    const size_t group = kind_ == SettingsType::NEUTRINO_MP ? 1 : 0;
    if (group >= groups_.size()) {
        throw EditError("The lists have no group for new bouquets.");
    }
    if (kind_ == SettingsType::NEUTRINO_MP && groups_[group].type == "webtv") {
        throw EditError("Web TV holds one list of streams.");
    }
    return group;
}

std::vector<std::string> Document::add_service_bouquets(
    const std::vector<std::pair<std::string, std::vector<RecordId>>>& bouquets) {
    // generation_group throws before keep_tree when there is no group.
    DocGroup& into = groups_[generation_group()];
    keep_tree();
    std::vector<std::string> keys;
    for (const auto& [name, ids] : bouquets) {
        DocBouquet added;
        added.bouquet.name = name;
        added.bouquet.type = into.type;
        for (const RecordId id : ids) {
            added.bouquet.services.push_back(service_entry(kind_, records_[id]));
            added.records.push_back(id);
        }
        // The key is taken before `added` is moved into the group.
        keys.push_back(added.key());
        into.bouquets.push_back(std::move(added));
    }
    // An empty list changes nothing and sends no notice.
    if (!keys.empty()) {
        index_bouquets();
        notify(Change{.tree = true});
    }
    return keys;
}

std::string Document::make_bouquet_of(const std::vector<RecordId>& shown, GroupBy by,
                                      std::string_view value) {
    generation_group();
    // The name is cleaned, but rows are matched below against the raw `value`.
    const std::string name = clean_name(value);
    if (name.empty()) {
        throw EditError("The service has no value to name a bouquet by.");
    }
    if (bouquet_names(groups_).contains(name)) {
        throw EditError(NAME_EXISTS);
    }
    std::vector<RecordId> ids;
    for (const RecordId id : shown) {
        if (is_service_row(id) && group_value(records_[id], by) == value) {
            ids.push_back(id);
        }
    }
    // front() always has an element, since exactly one pair is passed.
    return add_service_bouquets({{name, std::move(ids)}}).front();
}

std::vector<std::string> Document::make_bouquets_by(const std::vector<RecordId>& shown, GroupBy by) {
    generation_group();
    const auto names = bouquet_names(groups_);
    // Services without a value (a stream's position, a service without package) make none.
    std::map<std::string, std::vector<RecordId>> by_value;
    for (const RecordId id : shown) {
        if (!is_service_row(id)) {
            continue;
        }
        // Values are cleaned and collected in a std::map, so bouquets are added in name order.
        // Services whose value is empty or already a bouquet name are left out, and equal values
        // share one bouquet.
        const std::string name = clean_name(group_value(records_[id], by));
        if (!name.empty() && !names.contains(name)) {
            by_value[name].push_back(id);
        }
    }
    return add_service_bouquets({by_value.begin(), by_value.end()});
}

}  // namespace brenvik::document
