#include <glib.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string_view>

#include "base/text.h"
#include "formats/enigma/bouquet_texts.h"
#include "formats/enigma/bouquets.h"

namespace brenvik::enigma {
namespace {

// The number field `field` of a stored marker or space reference ("1:64:N:..." , "1:832:D:N:..."),
// when it holds one in `base`.
std::optional<std::string_view> stored_number(std::string_view line, size_t field, int base) {
    const auto fields = split(line, ":");
    if (fields.size() <= field || fields[field].empty() || !parse_integer(fields[field], base)) {
        return std::nullopt;
    }
    return fields[field];
}

std::string de_key(int number) {
    char text[24];
    std::snprintf(text, sizeof text, "de%02d", number);
    return text;
}

std::string upper_hex(int number) {
    char text[24];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(number));
    return text;
}

// Calls `each` with every character of a UTF-8 text; an undecodable byte counts as one character.
template <typename Each>
void for_each_char(std::string_view text, Each each) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        const bool valid = c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2);
        const char* next = valid ? g_utf8_next_char(p) : p + 1;
        each(valid ? c : 0xFFFD, std::string_view(p, static_cast<size_t>(next - p)));
        p = next;
    }
}

// force_bq_names: every run of characters other than letters, digits, "_", "(" and ")" becomes "_".
std::string forced_key(std::string_view name) {
    std::string out;
    bool in_run = false;
    for_each_char(name, [&](gunichar c, std::string_view bytes) {
        if (g_unichar_isalnum(c) || c == '_' || c == '(' || c == ')') {
            out += bytes;
            in_run = false;
        } else if (!in_run) {
            out += '_';
            in_run = true;
        }
    });
    return out;
}

// force_bq_names for an alternatives file: characters unfit for file names become "_", lower case.
std::string forced_alternatives_key(std::string_view name) {
    static constexpr std::string_view REPLACED = "<>:\"/\\|?*-";
    std::string out;
    for_each_char(name, [&](gunichar c, std::string_view bytes) {
        const bool replace = g_unichar_isspace(c) ||
                             (c < 0x80 && REPLACED.find(static_cast<char>(c)) != std::string_view::npos);
        if (replace) {
            out += '_';
        } else {
            out += bytes;
        }
    });
    gchar* lower = g_utf8_strdown(out.c_str(), static_cast<gssize>(out.size()));
    std::string result = lower;
    g_free(lower);
    return result;
}

std::string index_marker_caption(const Bouquet& marker) {
    if (marker.file) {
        return std::string(trim(marker_caption(reference_of(*marker.file))));
    }
    std::string_view name = marker.name;
    if (starts_with(name, MARKER_NAME_PREFIX)) {
        name.remove_prefix(MARKER_NAME_PREFIX.size());
    }
    return std::string(name);
}

std::string user_bouquet_file(const std::string& key, const std::string& type) {
    return std::string(USER_BOUQUET) + "." + key + "." + type;
}

}  // namespace

BouquetsWriter::BouquetsWriter(std::string path, bool force_bq_names)
    : path_(std::move(path)), force_bq_names_(force_bq_names) {}

BouquetsWriter::BouquetsWriter(std::string path, const std::vector<Bouquets>& groups, bool force_bq_names)
    : path_(std::move(path)), groups_(&groups), force_bq_names_(force_bq_names) {}

BouquetsWriter::BouquetsWriter(std::string path, const BouquetsForSave& groups, bool force_bq_names)
    : path_(std::move(path)), groups_(&groups.groups), for_save_(&groups), force_bq_names_(force_bq_names) {}

std::vector<EntryToWrite> BouquetsWriter::entries_of(const std::vector<Service>& services) {
    std::vector<EntryToWrite> entries;
    entries.reserve(services.size());
    for (const auto& service : services) {
        entries.push_back(EntryToWrite{&service, service.service(), entries_of(service.alternatives)});
    }
    return entries;
}

void BouquetsWriter::write() {
    std::vector<Output> index_files;
    // Bouquet files of this save across groups: no two bouquets may share one.
    std::set<std::string> bouquet_files;
    size_t bouquet_number = 0;
    static const std::vector<Bouquets> none;
    for (const auto& group : groups_ ? *groups_ : none) {
        // Lines nobody changed are written as read: the head while the group keeps its name, and
        // each bouquet's line while it names the same file in the group it was read in.
        const SourceText& source = group.index_source;
        std::string index;
        if (source && source.name == group.name && source.head <= source.text.size()) {
            index.append(source.text.substr(0, source.head));
        } else {
            index = "#NAME " + group.name + "\n";
        }
        const auto add_line = [&index](std::string_view line) {
            if (!index.empty() && index.back() != '\n') {
                index += '\n';
            }
            index.append(line);
        };
        // Index markers kept as read keep their numbers: a new one takes another.
        std::set<long long> kept_markers;
        for (const auto& bouquet : group.bouquets) {
            if (bouquet.type == MARKER_TYPE && !bouquet.index_source.in(source).empty() && bouquet.file) {
                if (const auto number = stored_number(first_line(*bouquet.file), 2, 16)) {
                    kept_markers.insert(*parse_integer(*number, 16));
                }
            }
        }
        std::set<std::string> used;
        for (const auto& bouquet : group.bouquets) {
            if (bouquet.file && bouquet.type != MARKER_TYPE) {
                used.insert(*bouquet.file);
            }
        }
        std::set<std::string> taken;
        int de_number = 1;
        int index_marker = 0;

        const auto fresh_key = [&](const std::string& type) {
            std::string key;
            do {
                key = de_key(de_number++);
            } while (used.count(key) || bouquet_files.count(user_bouquet_file(key, type)));
            return key;
        };
        const auto free_key = [&](const std::string& key, const std::string& type) {
            const std::string file = user_bouquet_file(key, type);
            return !key.empty() && !taken.count(key) && is_safe_name(file) && !bouquet_files.count(file);
        };
        const auto choose_key = [&](const Bouquet& bouquet) {
            std::string key;
            if (bouquet.file && bouquet.type == MARKER_TYPE) {
                key = *bouquet.file;
            } else if (bouquet.file && free_key(*bouquet.file, bouquet.type)) {
                key = *bouquet.file;
            } else if (bouquet.file) {
                key = fresh_key(bouquet.type);
                log("Bouquet '" + bouquet.name + "': the file key [" + *bouquet.file +
                        "] is already used or unusable; it is saved as [" + key + "].",
                    LogLevel::WARNING);
            } else if (force_bq_names_) {
                key = forced_key(bouquet.name);
                if (bouquet.type != MARKER_TYPE && (used.count(key) || !free_key(key, bouquet.type))) {
                    key = fresh_key(bouquet.type);
                }
            } else {
                key = fresh_key(bouquet.type);
            }
            used.insert(key);
            taken.insert(key);
            return key;
        };

        for (const auto& bouquet : group.bouquets) {
            const size_t number = bouquet_number++;
            const std::string_view as_read = bouquet.index_source.in(source);
            if (bouquet.kept_line) {
                add_line(!as_read.empty() ? as_read : *bouquet.kept_line + "\n");
                add_kept_files(path_, bouquet.kept_files);
                if (bouquet.file) {
                    taken.insert(*bouquet.file);
                }
                continue;
            }
            // Markers take a key like any bouquet, although no file is written for them.
            const std::string key = choose_key(bouquet);
            if (bouquet.type == MARKER_TYPE) {
                if (!as_read.empty()) {
                    add_line(as_read);
                    continue;
                }
                while (kept_markers.contains(index_marker)) {
                    ++index_marker;
                }
                add_line("#SERVICE 1:64:" + upper_hex(index_marker++) +
                         ":0:0:0:0:0:0:0::" + index_marker_caption(bouquet) + "\n");
                continue;
            }
            const std::string file = user_bouquet_file(key, bouquet.type);
            bouquet_files.insert(file);
            // (The line as read must name the file written: the group decides its type.)
            if (!as_read.empty() && key == bouquet.index_key &&
                as_read.find(file) != std::string_view::npos) {
                add_line(as_read);
            } else {
                add_line(std::string("#SERVICE 1:7:") + (bouquet.type == "radio" ? "2" : "1") +
                         ":0:0:0:0:0:0:0:FROM BOUQUET \"" + file + "\" ORDER BY bouquet\n");
            }
            if (for_save_) {
                add_bouquet(path_, file, bouquet.name, for_save_->entries.at(number), &bouquet.file_source);
            } else {
                add_bouquet(path_, file, bouquet.name, entries_of(bouquet.entries));
            }
        }
        index_files.push_back(Output{safe_join(path_, "bouquets." + group.type), std::move(index)});
    }
    // Index files last, so that they name only files already in place.
    for (auto& file : index_files) {
        outputs_.push_back(std::move(file));
    }
    flush();
}

void BouquetsWriter::write_bouquet(const std::string& file_path, const std::string& name,
                                   const std::vector<Service>& services) {
    const auto slash = file_path.rfind(SEP);
    const std::string folder = slash == std::string::npos ? std::string() : file_path.substr(0, slash + 1);
    add_bouquet(folder, file_path.substr(folder.size()), name, entries_of(services));
    flush();
}

void BouquetsWriter::add_bouquet(const std::string& folder, const std::string& file_name,
                                 std::string_view name, const std::vector<EntryToWrite>& entries,
                                 const SourceText* as_read_file) {
    const auto dot = file_name.rfind('.');
    const std::string suffix = dot == std::string::npos ? std::string() : file_name.substr(dot);

    // What nobody changed is written as it was read: the head while the name is the same, and
    // each entry that kept its bytes (see BouquetService::source).
    static const SourceText none;
    const SourceText& source = as_read_file ? *as_read_file : none;
    // An alternatives entry's file as read.
    const auto linked = [](const EntryToWrite& entry) {
        return entry.read && entry.read->linked_source ? entry.read->linked_source.get() : nullptr;
    };
    const auto as_read = [&](const EntryToWrite& entry) {
        return entry.read ? entry.read->source.in(source) : std::string_view();
    };
    std::string out;
    if (source && source.name == name && source.head <= source.text.size()) {
        out.append(source.text.substr(0, source.head));
    } else {
        out.append("#NAME ").append(name).append("\n");
    }
    out.reserve(out.size() + entries.size() * 96);
    for (const auto& entry : entries) {
        // (A head or an entry as read may end without a line end: the next line starts on its own.)
        if (!out.empty() && out.back() != '\n') {
            out += '\n';
        }
        const Service& service = *entry.record;
        if (const auto bytes = as_read(entry);
            !bytes.empty() && (service.service_type() != "ALT" || !force_bq_names_)) {
            // The line as read, and the files it names as the lines the writer makes would have
            // them: a sub-bouquet's as read, the alternatives as they are now (under the same
            // name, the entry's part, which no edit of the alternatives changes).
            out.append(bytes);
            if (service.service_type() == KEPT_ENTRY) {
                add_kept_files(folder, service.kept_files);
            } else if (service.service_type() == "ALT" && !entry.alternatives.empty()) {
                const std::string alt_file = "alternatives." + std::string(service.data_id()) + suffix;
                if (accept_name(alt_file)) {
                    add_bouquet(folder, alt_file, entry.name, entry.alternatives, linked(entry));
                }
            }
            continue;
        }
        const auto type = service.service_type();
        if (type == KEPT_ENTRY) {
            out += "#SERVICE " + std::string(trim(service.fav_id())) + "\n";
            add_kept_files(folder, service.kept_files);
        } else if (type == "IPTV") {
            out += "#SERVICE " + std::string(trim(service.fav_id())) + "\n";
        } else if (type == "MARKER") {
            // A marker keeps its reference as read, number and all (a save changes only what the
            // user changed). One without a number takes the next of this writer; its caption is
            // what follows the 11th ":" (real captions hold "::"), a "#DESCRIPTION" line stays.
            const auto stored = trim(service.fav_id());
            const auto line = first_line(stored);
            if (stored_number(line, 2, 16)) {
                out.append("#SERVICE ").append(stored).append("\n");
            } else {
                out += "#SERVICE 1:64:" + upper_hex(marker_number_++) +
                       ":0:0:0:0:0:0:0::" + std::string(marker_caption(line)) +
                       std::string(stored.substr(line.size())) + "\n";
            }
        } else if (type == "SPACE") {
            const auto stored = trim(service.fav_id());
            if (stored_number(first_line(stored), 3, 10)) {
                out.append("#SERVICE ").append(first_line(stored)).append("\n");
            } else {
                out += "#SERVICE 1:832:D:" + std::to_string(space_number_++) + ":0:0:0:0:0:0:\n";
            }
        } else if (type == "ALT") {
            if (entry.alternatives.empty()) {
                continue;
            }
            const std::string key =
                force_bq_names_ ? forced_alternatives_key(entry.name) : std::string(service.data_id());
            const std::string alt_file = "alternatives." + key + suffix;
            if (!accept_name(alt_file)) {
                continue;
            }
            out += "#SERVICE 1:134:1:0:0:0:0:0:0:0:FROM BOUQUET \"" + alt_file + "\" ORDER BY bouquet\n";
            add_bouquet(folder, alt_file, entry.name, entry.alternatives, linked(entry));
        } else {
            // Straight into the file's text: a temporary reference per entry costs an allocation
            // and a copy each, which tells on bouquets of many thousand entries.
            const size_t before = out.size();
            out.append("#SERVICE ");
            if (!append_bouquet_id(out, service)) {
                out.resize(before);
                continue;
            }
            if (!entry.name.empty()) {
                out.append(":").append(entry.name).append("\n#DESCRIPTION ").append(entry.name);
            }
            out += '\n';
        }
    }
    outputs_.push_back(Output{safe_join(folder, file_name), std::move(out)});
}

void BouquetsWriter::add_kept_files(const std::string& folder, const std::vector<KeptFile>& files) {
    for (const auto& file : files) {
        if (accept_name(file.name)) {
            kept_outputs_.push_back(Output{safe_join(folder, file.name), file.content});
        }
    }
}

void BouquetsWriter::flush() {
    std::set<std::string> made;
    for (const auto& output : outputs_) {
        made.insert(output.path);
    }
    std::vector<std::pair<std::string, std::string_view>> files;
    files.reserve(outputs_.size() + kept_outputs_.size());
    for (const auto& output : kept_outputs_) {
        if (made.insert(output.path).second) {
            files.emplace_back(output.path, output.content);
        }
    }
    for (const auto& output : outputs_) {
        files.emplace_back(output.path, output.content);
    }
    write_files_atomic(files);
    outputs_.clear();
    kept_outputs_.clear();
}

std::optional<std::string> to_bouquet_id(const Service& service) {
    std::string reference;
    if (!append_bouquet_id(reference, service)) {
        return std::nullopt;
    }
    return reference;
}

bool append_bouquet_id(std::string& out, const Service& service) {
    const std::string_view data_id = service.data_id();
    if (data_id.size() <= 4) {
        return false;
    }
    // The type is the fifth field of the data line: a plain loop, the fields being a few
    // characters each.
    size_t start = 0;
    for (int colons = 0; colons < 4; ++start) {
        if (start == data_id.size()) {
            return false;
        }
        colons += data_id[start] == ':' ? 1 : 0;
    }
    size_t end = start;
    while (end < data_id.size() && data_id[end] != ':') {
        ++end;
    }
    return append_enigma_reference(out, data_id.substr(start, end - start), service.fav_id());
}

}  // namespace brenvik::enigma
