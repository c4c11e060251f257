#include "formats/enigma/bouquets.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "base/errors.h"
#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "formats/charset.h"
#include "formats/enigma/bouquet_texts.h"
#include "model/identifiers.h"

namespace brenvik::enigma {
namespace {

// The second field of a reference tells the entry kind.
constexpr std::string_view KIND_SERVICE = "0";
constexpr std::string_view KIND_BOUQUET = "7";
constexpr std::string_view KIND_MARKER = "64";
constexpr std::string_view KIND_SPACE = "832";
constexpr std::string_view KIND_ALT = "134";

constexpr std::string_view STREAM_TYPES[] = {"4097", "5001", "5002", "8193", "8739"};

bool is_stream_type(std::string_view field) {
    return std::find(std::begin(STREAM_TYPES), std::end(STREAM_TYPES), trim(field)) != std::end(STREAM_TYPES);
}

bool is_known_kind(std::string_view field) {
    return field == KIND_SERVICE || field == KIND_BOUQUET || field == KIND_MARKER || field == KIND_SPACE ||
           field == KIND_ALT;
}

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Whether with_plain_lines() changes the text.
bool needs_line_repair(std::string_view text) {
    return starts_with(text, BOM) || text.find('\r') != std::string_view::npos;
}

// The text with LF line ends and no byte order mark.
std::string with_plain_lines(std::string_view text) {
    if (starts_with(text, BOM)) {
        text.remove_prefix(BOM.size());
    }
    return with_lf_line_ends(text);
}

// Where each entry's "#SERVICE" line starts, as the reader splits a bouquet file into entries:
// at every "#SERVICE" that begins a line, and at the first text of the file when that is one.
std::vector<size_t> entry_starts(std::string_view bytes) {
    std::vector<size_t> starts;
    const size_t first = bytes.find_first_not_of(" \t\r\n", starts_with(bytes, BOM) ? BOM.size() : 0);
    if (first != std::string_view::npos && starts_with(bytes.substr(first), SERVICE_TAG) &&
        (first == 0 || bytes[first - 1] != '\n')) {
        starts.push_back(first);
    }
    for (size_t at = bytes.find("\n#SERVICE"); at != std::string_view::npos;
         at = bytes.find("\n#SERVICE", at + 1)) {
        starts.push_back(at + 1);
    }
    return starts;
}

// The colon-separated fields of a reference: the first twelve, the last and their count, without
// allocating (every entry of every bouquet file is split this way).
class ReferenceFields {
public:
    explicit ReferenceFields(std::string_view text) {
        // A plain loop: the fields are a few characters each, too short for find() to pay.
        const char* const end = text.data() + text.size();
        const char* start = text.data();
        for (const char* at = start;; ++at) {
            if (at == end || *at == ':') {
                last_ = std::string_view(start, static_cast<size_t>(at - start));
                if (count_ < first_.size()) {
                    first_[count_] = last_;
                }
                ++count_;
                if (at == end) {
                    return;
                }
                start = at + 1;
            }
        }
    }

    size_t size() const { return count_; }
    // n < 12 and n < size()
    std::string_view operator[](size_t n) const { return first_[n]; }
    std::string_view back() const { return last_; }

private:
    std::array<std::string_view, 12> first_;
    std::string_view last_;
    size_t count_ = 0;
};

// The text of the entry's "#DESCRIPTION" line, if it has one.
std::optional<std::string_view> description_of(std::string_view entry) {
    const auto pos = entry.find(DESCRIPTION_TAG);
    if (pos == std::string_view::npos) {
        return std::nullopt;
    }
    return entry.substr(pos + DESCRIPTION_TAG.size());
}

// The file a reference names: the quoted name after FROM BOUQUET, or in the old form without it
// ("1:7:1:0:0:0:0:0:0:0:userbouquet.x.tv") its 11th field.
std::optional<std::string> named_file(std::string_view reference) {
    const auto line = first_line(reference);
    if (const auto pos = line.find(FROM_BOUQUET); pos != std::string_view::npos) {
        const auto start = pos + FROM_BOUQUET.size();
        const auto end = line.find('"', start);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        return std::string(line.substr(start, end - start));
    }
    const auto fields = split(line, ":");
    if (fields.size() >= 11 && (fields[1] == KIND_BOUQUET || fields[1] == KIND_ALT)) {
        const auto name = trim(fields[10]);
        if (!name.empty()) {
            return std::string(name);
        }
    }
    return std::nullopt;
}

// prefix.KEY.TYPE, KEY running from the first to the last dot.
struct FileParts {
    std::string prefix;
    std::string key;
    std::string type;
};

std::optional<FileParts> file_parts(std::string_view name) {
    const auto first = name.find('.');
    const auto last = name.rfind('.');
    if (first == std::string_view::npos || first == last) {
        return std::nullopt;
    }
    return FileParts{std::string(name.substr(0, first)),
                     std::string(name.substr(first + 1, last - first - 1)),
                     std::string(name.substr(last + 1))};
}

bool is_file(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

void add_unique(std::vector<KeptFile>& files, const std::vector<KeptFile>& more) {
    for (const auto& file : more) {
        const bool known =
            std::any_of(files.begin(), files.end(), [&](const KeptFile& f) { return f.name == file.name; });
        if (!known) {
            files.push_back(file);
        }
    }
}

struct BouquetFile {
    std::string name;
    std::vector<BouquetService> services;
    // The file itself as read, then the files its entries name (sub-bouquets, alternatives).
    std::vector<KeptFile> kept;
    // The text as read, when its bytes may be written again (see Bouquet::source), and the length
    // of its head before the first entry.
    std::shared_ptr<TextBuffer> source;
    size_t head = 0;
};

// Reads bouquet files of one folder, each at most once: files are shared between entries and a
// sub-bouquet may name itself.
class FileReader {
public:
    explicit FileReader(std::string folder) : folder_(std::move(folder)) {}

    // `file_name` must be a safe name. Throws FileError.
    const BouquetFile& read(const std::string& file_name, const std::string& key) {
        if (const auto found = cache_.find(file_name); found != cache_.end()) {
            return found->second;
        }
        open_.insert(file_name);
        BouquetFile result = parse(file_name, key, true);
        open_.erase(file_name);
        return cache_.emplace(file_name, std::move(result)).first->second;
    }

    // The file for a caller that keeps it (a bouquet of an index file): moved out of the cache
    // rather than copied, since such files are rarely named twice; a later request reads it again.
    // Without `keep_files` the caller has no use for the files as read (BouquetFile::kept), and
    // they may be left out: a copy of every bouquet file's bytes is most of the reading.
    BouquetFile take(const std::string& file_name, const std::string& key, bool keep_files) {
        if (const auto found = cache_.find(file_name); found != cache_.end()) {
            BouquetFile file = std::move(found->second);
            cache_.erase(found);
            return file;
        }
        open_.insert(file_name);
        BouquetFile result = parse(file_name, key, keep_files);
        open_.erase(file_name);
        return result;
    }

private:
    BouquetFile parse(const std::string& file_name, const std::string& key, bool keep_files) {
        BouquetFile result;
        // The entries' texts are views into the file's text.
        const auto buffer = read_settings_text(folder_, file_name);
        // The bytes a save may write again: a file in UTF-8 as it is (another character set is
        // written in UTF-8); those of a file whose line ends are repaired are kept beside.
        bool decoded = false;
        if (auto text = decode_settings_file(buffer->text(), file_name)) {
            buffer->replace_text(std::move(*text));
            decoded = true;
        }
        // A file kept as read keeps its line ends and mark, but goes back in UTF-8 like the rest.
        if (keep_files) {
            result.kept.push_back(KeptFile{file_name, std::string(buffer->text())});
        }
        std::shared_ptr<TextBuffer> source = decoded ? nullptr : buffer;
        if (needs_line_repair(buffer->text())) {
            if (source) {
                source = std::make_shared<TextBuffer>(std::string(buffer->text()));
            }
            buffer->replace_text(with_plain_lines(buffer->text()));
        }
        const std::string_view text = buffer->text();

        auto pieces = split(text, "\n#SERVICE");
        std::string_view head = trim(pieces.front());
        pieces.erase(pieces.begin());
        if (starts_with(head, SERVICE_TAG)) {
            // No "#NAME" line: the first piece is an entry too.
            pieces.insert(pieces.begin(), head.substr(SERVICE_TAG.size()));
            head = {};
        }
        // Each piece's bytes in the file as read: from its "#SERVICE" to the next one's (its line
        // end and any lines up to the next entry with it), the last to the end of the file. The
        // repair of line ends keeps the entries where they are, else the bytes are not used.
        std::vector<std::pair<size_t, size_t>> spans(pieces.size());
        if (source && source->text().size() < UINT32_MAX) {
            const std::string_view bytes = source->text();
            const auto starts = entry_starts(bytes);
            if (starts.size() == pieces.size() && entry_starts(text).size() == pieces.size()) {
                for (size_t i = 0; i < starts.size(); ++i) {
                    const size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
                    spans[i] = {starts[i], end - starts[i]};
                }
                result.source = source;
                result.head = starts.empty() ? bytes.size() : starts.front();
            }
        }
        for (size_t i = pieces.size(); i-- > 0;) {
            if (pieces[i].empty()) {
                pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
                spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }

        if (head.empty() && pieces.empty()) {
            log("Bouquet file '" + file_name + "' is empty or wrong!");
            result.name = key + " [empty]";
            return result;
        }
        if (head.empty()) {
            result.name = key;
        } else {
            if (starts_with(head, NAME_TAG)) {
                head.remove_prefix(NAME_TAG.size());
            }
            result.name = std::string(trim(head));
        }

        int num = 0;
        result.services.reserve(pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (auto entry = read_entry(pieces[i], ++num, result.name, buffer)) {
                if (keep_files) {
                    add_unique(result.kept, entry->kept_files);
                }
                if (result.source) {
                    entry->source = SourceSpan{result.source.get(), static_cast<uint32_t>(spans[i].first),
                                               static_cast<uint32_t>(spans[i].second)};
                }
                result.services.push_back(std::move(*entry));
            }
        }
        return result;
    }

    std::optional<BouquetService> read_entry(std::string_view piece, int num, const std::string& bouquet_name,
                                             const std::shared_ptr<TextBuffer>& buffer) {
        const auto data = reference_of(piece);
        const ReferenceFields fields(data);
        if (fields.size() < 10) {
            log("The bouquet [" + bouquet_name + "] service [" + std::to_string(num) +
                "] has the wrong data format: [" + std::string(data) + "]");
            return std::nullopt;
        }
        const auto kind = fields[1];
        if (!is_known_kind(kind)) {
            log("Error. No matching service type [ServiceType " + std::string(kind) + "] was found.");
        }

        BouquetService entry;
        entry.num = num;
        entry.set_view(BouquetService::RAW, data, buffer);
        if (kind == KIND_MARKER || kind == KIND_SPACE) {
            entry.type = kind == KIND_MARKER ? BqServiceType::MARKER : BqServiceType::SPACE;
            entry.set_view(BouquetService::NAME, trim(description_of(data).value_or("")));
            entry.set_view(BouquetService::DATA, data);
            return entry;
        }
        if (kind == KIND_ALT || kind == KIND_BOUQUET) {
            entry.type = kind == KIND_ALT ? BqServiceType::ALT : BqServiceType::BOUQUET;
            return read_linked(std::move(entry));
        }
        if (is_stream_type(fields[0]) ||
            (fields.size() > 10 && (starts_with(fields[10], "http") || starts_with(fields[10], "rtsp")))) {
            entry.type = BqServiceType::IPTV;
            if (auto description = description_of(data)) {
                const auto colon = description->find_first_not_of(':');
                entry.set_view(
                    BouquetService::NAME,
                    trim(colon == std::string_view::npos ? std::string_view() : description->substr(colon)));
            } else {
                entry.set_view(BouquetService::NAME, trim(fields.back()));
            }
            entry.set_view(BouquetService::DATA, data);
            return entry;
        }

        entry.type = BqServiceType::DEFAULT;
        // Fields 4 to 7 in upper case: the service's key.
        const auto key = fields_span(fields[3], fields[6]);
        const bool upper = std::none_of(key.begin(), key.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        entry.set_view(BouquetService::DATA, upper ? key : buffer->keep(to_upper(key)));
        // The own name follows the 11th ":" of the reference line; it may hold ":" itself.
        const auto line = first_line(data);
        const ReferenceFields line_fields(line);
        if (line_fields.size() >= 12) {
            const auto name = from_field(line, line_fields[11]);
            if (!name.empty()) {
                entry.set_view(BouquetService::NAME, name);
            }
        }
        return entry;
    }

    // An alternatives or sub-bouquet entry together with the file it names.
    std::optional<BouquetService> read_linked(BouquetService entry) {
        const auto name = named_file(entry.raw());
        const auto parts = name ? file_parts(*name) : std::nullopt;
        if (!parts) {
            return std::nullopt;
        }
        if (!accept_name(*name)) {
            return std::nullopt;
        }
        const bool alt = entry.type == BqServiceType::ALT;
        entry.set_data(alt ? parts->key : *name);
        entry.set_name(parts->key);

        const BouquetFile* file = nullptr;
        if (open_.count(*name)) {
            log("Bouquet file '" + *name + "' names itself; it is not read again.", LogLevel::WARNING);
        } else if (!is_file(safe_join(folder_, *name))) {
            log("Bouquet file '" + *name + "' is missing; the entry naming it is kept as read.",
                LogLevel::WARNING);
        } else {
            file = &read(*name, parts->key);
            entry.set_name(file->name);
            entry.kept_files = file->kept;
        }
        if (alt) {
            if (file) {
                entry.alternatives = file->services;
                if (file->source) {
                    entry.linked_source = std::make_shared<const SourceText>(
                        SourceText{file->source, file->source->text(), file->head, file->name});
                }
            }
        } else {
            auto sub = std::make_shared<Bouquet>();
            sub->name = std::string(entry.name().value_or(""));
            sub->type = parts->type;
            sub->file = parts->key;
            if (file) {
                sub->services = file->services;
            }
            entry.sub_bouquet = std::move(sub);
        }
        return entry;
    }

    std::string folder_;
    std::map<std::string, BouquetFile> cache_;
    std::set<std::string> open_;
};

// Each line's bytes in `bytes`, its line end with it, as LineSplitter yields the lines.
std::vector<std::pair<size_t, size_t>> line_spans(std::string_view bytes) {
    std::vector<std::pair<size_t, size_t>> spans;
    LineSplitter splitter(bytes);
    for (std::string_view line; splitter.next(line);) {
        spans.emplace_back(static_cast<size_t>(line.data() - bytes.data()), 0);
    }
    for (size_t i = 0; i < spans.size(); ++i) {
        spans[i].second = (i + 1 < spans.size() ? spans[i + 1].first : bytes.size()) - spans[i].first;
    }
    return spans;
}

Bouquets read_index(const std::string& folder, FileReader& files, const std::string& type) {
    const std::string index_name = "bouquets." + type;
    std::string text = read_settings_lines(folder, index_name);
    // The bytes a save may write again (see SourceText): a file in UTF-8, as read.
    std::shared_ptr<TextBuffer> source;
    if (auto decoded = decode_settings_file(text, index_name)) {
        text = std::move(*decoded);
    } else if (text.size() < UINT32_MAX) {
        source = std::make_shared<TextBuffer>(text);
    }
    if (needs_line_repair(text)) {
        text = with_plain_lines(text);
    }
    const auto lines = split_lines(text);
    const auto spans = source ? line_spans(source->text()) : std::vector<std::pair<size_t, size_t>>();
    if (spans.size() != lines.size()) {
        source.reset();
    }
    // The index line `i` as read, for the bouquet it makes.
    const auto span_of = [&](size_t i) {
        return source ? SourceSpan{source.get(), static_cast<uint32_t>(spans[i].first),
                                   static_cast<uint32_t>(spans[i].second)}
                      : SourceSpan{};
    };

    Bouquets group;
    group.type = type;
    size_t first = 0;
    if (!lines.empty() && lines[0].find(NAME_TAG) != std::string_view::npos) {
        group.name = std::string(trim(lines[0].substr(lines[0].find(NAME_TAG) + NAME_TAG.size())));
        first = 1;
    } else {
        log("No bouquets name found in '" + index_name + "'");
        group.name = type == "radio" ? "Bouquets (Radio)" : "Bouquets (TV)";
    }
    if (source) {
        const size_t head = first == 1 ? spans[0].second : 0;
        group.index_source = SourceText{source, source->text(), head, group.name};
    }

    std::set<std::string> keys;
    std::set<std::string> names;
    std::map<std::string, int> repeats;
    bool last_kept = false;
    for (size_t i = first; i < lines.size(); ++i) {
        const auto line = lines[i];
        const auto tag = line.find(SERVICE_TAG);
        if (tag == std::string_view::npos) {
            // The description of a kept line belongs to it.
            if (last_kept && starts_with(trim(line), DESCRIPTION_TAG)) {
                Bouquet& kept = group.bouquets.back();
                kept.kept_line->append("\n").append(line);
                if (kept.index_source.owner) {
                    kept.index_source.size += static_cast<uint32_t>(spans[i].second);
                }
                continue;
            }
            // The description a receiver writes after a bouquet's or a marker's line stays with
            // that line's bytes as read.
            if (!group.bouquets.empty() && starts_with(trim(line), DESCRIPTION_TAG)) {
                SourceSpan& span = group.bouquets.back().index_source;
                if (span.owner && size_t{span.at} + span.size == spans[i].first) {
                    span.size += static_cast<uint32_t>(spans[i].second);
                    continue;
                }
            }
            log("Unsupported or invalid line format: [" + std::string(line) + "].");
            last_kept = false;
            continue;
        }
        last_kept = false;

        const auto reference = reference_of(line.substr(tag));
        const auto file_name = named_file(reference);
        if (file_name && !accept_name(*file_name)) {
            continue;
        }
        const auto parts = file_name ? file_parts(*file_name) : std::nullopt;
        if (parts && parts->prefix == USER_BOUQUET) {
            const std::string& key = parts->key;
            if (!keys.insert(key).second) {
                log("The list of bouquets contains duplicate [" + key + "] names!");
            }
            // The group decides the file's type, whatever suffix the line gives.
            const std::string bouquet_file = std::string(USER_BOUQUET) + "." + key + "." + type;
            Bouquet bouquet;
            bouquet.type = type;
            bouquet.file = key;
            bouquet.index_source = span_of(i);
            bouquet.index_key = key;
            if (!is_file(safe_join(folder, bouquet_file))) {
                // Receivers keep such dangling lines; the save writes the line back.
                log("Bouquet file '" + bouquet_file + "' is missing; its line is kept as read.",
                    LogLevel::WARNING);
                bouquet.name = key;
                bouquet.kept_line = std::string(line);
                group.bouquets.push_back(std::move(bouquet));
                last_kept = true;
                continue;
            }
            auto file = files.take(bouquet_file, key, false);
            bouquet.name = file.name;
            if (names.count(bouquet.name)) {
                const int count = ++repeats[bouquet.name];
                log("Bouquet file '" + bouquet_file + "' has duplicate name: " + bouquet.name);
                bouquet.name += " " + std::to_string(count);
            }
            // The file's head is written as read while the bouquet keeps the name it got here
            // (a second "Favourites" numbered for the lists is still the file's "Favourites").
            if (file.source) {
                bouquet.file_source = SourceText{nullptr, file.source->text(), file.head, bouquet.name};
                bouquet.file_source.owner = std::move(file.source);
            }
            names.insert(file.name);
            names.insert(bouquet.name);
            bouquet.services = std::move(file.services);
            group.bouquets.push_back(std::move(bouquet));
            continue;
        }

        const auto fields = split(reference, ":");
        if (fields.size() >= 12 && fields[1] == KIND_MARKER) {
            Bouquet marker;
            marker.name = std::string(MARKER_NAME_PREFIX) + std::string(trim(marker_caption(reference)));
            marker.type = MARKER_TYPE;
            marker.file = std::string(trim(line));
            marker.index_source = span_of(i);
            group.bouquets.push_back(std::move(marker));
            continue;
        }

        // Not understood (such as a userSubBouquet file): written back as read, with its file.
        log("Unsupported or invalid data format: [" + std::string(line) + "].", LogLevel::WARNING);
        Bouquet kept;
        kept.type = type;
        kept.kept_line = std::string(line);
        kept.index_source = span_of(i);
        kept.name = file_name.value_or(std::string(reference));
        if (file_name) {
            if (is_file(safe_join(folder, *file_name))) {
                auto file = files.take(*file_name, parts ? parts->key : *file_name, true);
                kept.name = std::move(file.name);
                kept.services = std::move(file.services);
                kept.kept_files = std::move(file.kept);
            } else {
                log("Bouquet file '" + *file_name + "' is missing; its line is kept as read.",
                    LogLevel::WARNING);
            }
        }
        group.bouquets.push_back(std::move(kept));
        last_kept = true;
    }
    return group;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

BouquetsReader::BouquetsReader(std::string path) : path_(std::move(path)) {}

std::vector<Bouquets> BouquetsReader::get() const {
    FileReader files(path_);
    std::vector<Bouquets> groups;
    groups.push_back(read_index(path_, files, "tv"));
    groups.push_back(read_index(path_, files, "radio"));
    return groups;
}

std::pair<std::string, std::vector<BouquetService>> BouquetsReader::get_bouquet(
    const std::string& path, const std::string& key, const std::string& type,
    const std::string& prefix) const {
    const std::string file_name = prefix + "." + key + "." + type;
    safe_join(path, file_name);  // throws for a name that would leave the folder
    FileReader files(path);
    auto file = files.take(file_name, key, false);
    return {std::move(file.name), std::move(file.services)};
}

}  // namespace brenvik::enigma
