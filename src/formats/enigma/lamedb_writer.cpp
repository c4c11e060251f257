#include <algorithm>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "formats/enigma/lamedb.h"
#include "formats/enigma/transponder_index.h"
#include "formats/errors.h"
#include "model/identifiers.h"

namespace brenvik::enigma {
namespace {

// The distinct transponders of the services (the first service of each key gives its text),
// each made into its output form and sorted as text.
template <class Make>
std::vector<std::string> transponder_entries(const std::vector<Service>& services, Make make) {
    KeyIndex seen;
    std::vector<std::string> entries;
    for (const auto& s : services) {
        const auto key = key_of(s.data_id());
        if (std::uint32_t& number = seen.at(key); !number) {
            number = 1;
            entries.push_back(make(key, s.transponder()));
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

size_t text_size_estimate(const std::vector<Service>& services) {
    size_t size = 256;
    for (const auto& s : services) {
        size += s.data_id().size() + s.service().size() + s.flags_cas().size() + 8;
    }
    return size + size / 4;
}

// Format 4 line by line; `emit` takes each line without its line end.
template <class Emit>
void format_4_lines(const std::vector<Service>& services, Emit&& emit) {
    emit(HEADER_4);
    emit("transponders");
    const auto entries = transponder_entries(services, [](std::string_view key, std::string_view text) {
        std::string entry;
        entry.reserve(key.size() + text.size() + 4);
        entry.append(key).append("\n\t").append(text).append("\n/");
        return entry;
    });
    for (const auto& entry : entries) {
        const auto first = entry.find('\n');
        emit(std::string_view(entry).substr(0, first));
        emit(std::string_view(entry).substr(first + 1, entry.size() - first - 3));
        emit("/");
    }
    emit("end");
    emit("services");
    for (const auto& s : services) {
        emit(s.data_id());
        emit(s.service());
        emit(s.flags_cas());
    }
    emit("end");
    LineSplitter comment(CLOSING_COMMENT);
    std::string_view line;
    while (comment.next(line)) {
        emit(line);
    }
}

// Format 5 into `out`, a std::string or an AtomicFile.
template <class Out>
void format_5(const std::vector<Service>& services, Out& out) {
    out.append(HEADER_5);
    out.push_back('\n');
    const auto lines = transponder_entries(services, [](std::string_view key, std::string_view text) {
        std::string line;
        line.reserve(key.size() + text.size() + 3);
        line.append("t:").append(key).append(",").append(text);
        if (const auto space = line.find(' ', 2 + key.size()); space != std::string::npos) {
            line[space] = ':';
        }
        // A satellite transponder with more than eleven values carries multistream (values 12 to
        // 14) and T2-MI data (15 on), which format 5 writes as parts of their own.
        if (starts_with(text, "s ")) {
            const auto values = split(std::string_view(text).substr(2), ":");
            if (values.size() > 11) {
                std::string out = line.substr(0, line.find(',') + 1) + "s";
                for (size_t i = 0; i < 11; ++i) {
                    out.append(":").append(values[i]);
                }
                std::string multistream;
                for (size_t i = 11; i < values.size() && i < 14; ++i) {
                    multistream.append(i > 11 ? ":" : "").append(values[i]);
                }
                if (multistream != NO_MULTISTREAM) {
                    out.append(",").append(MULTISTREAM).append(multistream);
                }
                if (values.size() > 14) {
                    out.append(",").append(T2MI);
                    for (size_t i = 14; i < values.size(); ++i) {
                        out.append(i > 14 ? ":" : "").append(values[i]);
                    }
                }
                line = out;
            }
        }
        return line;
    });
    for (const auto& line : lines) {
        out.append(line);
        out.push_back('\n');
    }
    for (const auto& s : services) {
        out.append("s:");
        out.append(s.data_id());
        out.append(",\"");
        out.append(s.service());
        out.push_back('"');
        // The tail as stored, but for a tail of the bare provider entry alone: a line without a
        // tail reads back as that. An empty provider among other entries stays, as receivers
        // write it in format 4, so that such a file comes back whole from format 5.
        if (!s.flags_cas().empty() && s.flags_cas() != "p:") {
            out.push_back(',');
            out.append(s.flags_cas());
        }
        out.push_back('\n');
    }
    out.append(CLOSING_COMMENT);
}

// Streams the database into its file rather than making the text first: a list of 100,000
// services is ten megabytes that would be held twice.
void write_database(const std::string& path, const std::vector<Service>& services, int format) {
    AtomicFile file(as_folder(path) + database_file_name(format));
    if (format == 5) {
        format_5(services, file);
    } else {
        format_4_lines(services, [&](std::string_view line) {
            file.append(line);
            file.push_back('\n');
        });
    }
    file.commit();
}

}  // namespace

void write_services(const std::string& path, const std::vector<Service>& services, int format) {
    write_database(path, services, format);
}

std::vector<std::string> LameDbReader::get_services_lines(const std::vector<Service>& services) {
    std::vector<std::string> lines;
    lines.reserve(services.size() * 3 + 16);
    format_4_lines(services, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

LameDbWriter::LameDbWriter(std::string path, const std::vector<Service>& services, int format)
    : path_(std::move(path)), services_(services), format_(format) {}

void LameDbWriter::write() const {
    write_database(path_, services_, format_);
}

std::string lamedb_text(const std::vector<Service>& services, int format) {
    if (format == 5) {
        std::string out;
        out.reserve(text_size_estimate(services));
        format_5(services, out);
        return out;
    }
    if (format != 4) {
        throw FormatError(std::string(UNSUPPORTED_VERSION));
    }
    std::string out;
    out.reserve(text_size_estimate(services) + services.size() / 2 * 48);
    format_4_lines(services, [&](std::string_view line) {
        out.append(line);
        out += '\n';
    });
    return out;
}

}  // namespace brenvik::enigma
