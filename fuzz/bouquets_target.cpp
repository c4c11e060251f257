// The bouquet reader on a folder made from one input, and the save on whatever it reads.
//
// An input is one or more files: the text before the first line beginning with "@@ " is the
// bouquet file userbouquet.fuzz.tv, and each "@@ NAME" line starts the file NAME (bouquets.tv,
// alternatives.KEY.tv, userSubBouquet.KEY.tv, ...). An index file the input does not give names
// userbouquet.fuzz.tv alone, so a plain bouquet file is a complete input.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/errors.h"
#include "formats/enigma/bouquets.h"
#include "formats/enigma/save.h"
#include "fuzz_support.h"
#include "model/identifiers.h"

using namespace brenvik;
namespace fs = std::filesystem;

namespace {

// One file cut from the input: the name it will get in the input folder and a view of its text
// inside the input bytes, valid only while those bytes are.
struct Section {
    std::string name;
    std::string_view content;
};

// Accepts 1 to 120 characters drawn from ASCII letters, digits and . _ - ( ) only, and refuses "."
// and "..", so an accepted name can never hold a separator or climb out of the input folder.
bool is_plain_name(std::string_view name) {
    if (name.empty() || name.size() > 120 || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-' || c == '(' || c == ')';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Header offsets point at the "@" of each "@@ " that begins a line. For "A\n@@ bouquets.tv\nB" the
// one header is at 2, so the leading text "A\n" becomes userbouquet.fuzz.tv and "B" becomes
// bouquets.tv.
std::vector<Section> split_sections(std::string_view text) {
    std::vector<std::size_t> headers;
    if (text.starts_with("@@ ")) {
        headers.push_back(0);
    }
    // Each search resumes one past the last match, so consecutive headers are all found; the
    // stored offset skips the newline so that it lands on the header itself.
    for (auto pos = text.find("\n@@ "); pos != std::string_view::npos; pos = text.find("\n@@ ", pos + 1)) {
        headers.push_back(pos + 1);
    }
    std::vector<Section> sections;
    // With no header the whole text is the bouquet file; input starting with a header has no
    // leading text and so no default section.
    const auto first = headers.empty() ? text.size() : headers.front();
    // Empty input gives no sections at all, and the caller then writes only the two index files.
    if (first > 0) {
        sections.push_back({"userbouquet.fuzz.tv", text.substr(0, first)});
    }
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const auto end = i + 1 < headers.size() ? headers[i + 1] : text.size();
        // A header on the last line with no newline has its end clamped to the section end, which
        // leaves its body empty.
        const auto line_end = std::min(text.find('\n', headers[i]), end);
        // The name is the trimmed rest of the header line after the three characters "@@ ".
        auto name = std::string(trim(text.substr(headers[i] + 3, line_end - headers[i] - 3)));
        // The body starts after the header's newline and runs up to the next header, keeping the
        // newline that precedes it; in the example above "A\n" keeps its "\n".
        const auto body = line_end < end ? text.substr(line_end + 1, end - line_end - 1) : std::string_view();
        // A section whose name fails the check is dropped together with its body; a repeated name
        // is kept, and the later section overwrites the earlier one when the files are written.
        if (is_plain_name(name)) {
            sections.push_back({std::move(name), body});
        }
    }
    return sections;
}

// Any name the reader returns that holds a "/" or a NUL byte aborts the run, because such a name
// could lead a save outside its folder.
void check_name(std::string_view name) {
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        fuzz::fail("the reader let a file name through that leaves the folder: " + std::string(name));
    }
}

// Walks alternatives and sub-bouquets recursively, so file names nested at any depth are checked;
// for an ALT entry the data itself is the file name.
void check_entries(const std::vector<BouquetService>& entries) {
    for (const auto& entry : entries) {
        if (entry.type == BqServiceType::ALT) {
            check_name(entry.data());
        }
        for (const auto& file : entry.kept_files) {
            check_name(file.name);
        }
        check_entries(entry.alternatives);
        if (entry.sub_bouquet) {
            if (entry.sub_bouquet->file) {
                check_name(*entry.sub_bouquet->file);
            }
            check_entries(entry.sub_bouquet->services);
        }
    }
}

// Markers are skipped for the file name, since their file field is not used as a name to write.
void check_names(const std::vector<Bouquets>& groups) {
    for (const auto& group : groups) {
        for (const auto& bouquet : group.bouquets) {
            if (bouquet.type != "marker" && bouquet.file) {
                check_name(*bouquet.file);
            }
            for (const auto& file : bouquet.kept_files) {
                check_name(file.name);
            }
            check_entries(bouquet.services);
        }
    }
}

// Services for the DVB entries read, so that the save writes them as services rather than
// keeping them verbatim.
void add_services(const std::vector<BouquetService>& entries, std::vector<Service>& services) {
    for (const auto& entry : entries) {
        // Alternatives are visited before the type test, so the services under an entry of any
        // type are collected.
        add_services(entry.alternatives, services);
        if (entry.type != BqServiceType::DEFAULT) {
            continue;
        }
        // Only DEFAULT entries whose data splits into exactly four colon-separated fields become
        // services; any other entry is left to be kept verbatim.
        const auto fields = split(entry.data(), ":");
        if (fields.size() != 4) {
            continue;
        }
        Service service;
        service.set_fav_id(entry.data());
        // The fields are reordered as 0, 3, 1, 2, then ":1:0" is added and the result lowercased:
        // data "A:B:C:D" gives "a:d:b:c:1:0".
        service.set_data_id(to_lower(std::string(fields[0]) + ":" + std::string(fields[3]) + ":" +
                                     std::string(fields[1]) + ":" + std::string(fields[2]) + ":1:0"));
        service.set_service_type("TV");
        services.push_back(std::move(service));
    }
}

// Every file written must be inside the folders given to the reader and the writer.
void check_sandbox(const fs::path& root) {
    // Walks the whole scratch root, not just the output folder, so a file written anywhere else,
    // through a link or a relative name, is caught; folders themselves are skipped.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory()) {
            continue;
        }
        const auto relative = entry.path().lexically_relative(root).string();
        if (!relative.starts_with("in/") && !relative.starts_with("out/") &&
            !relative.starts_with("again/")) {
            fuzz::fail("a file was written outside the folders: " + relative);
        }
    }
}

// Builds the service index from the DVB entries of every bouquet before the groups are prepared,
// so the writer can look those entries up; force_names is passed straight to the writer.
void save(const std::vector<Bouquets>& groups, const std::string& folder, bool force_names) {
    std::vector<Service> services;
    for (const auto& group : groups) {
        for (const auto& bouquet : group.bouquets) {
            add_services(bouquet.services, services);
        }
    }
    const auto to_write = enigma::groups_for_save(groups, enigma::ServiceIndex(services));
    enigma::BouquetsWriter(folder, to_write, force_names).write();
}

// Top-level files only, name to raw bytes; comparing two such maps checks both the set of names
// and every file's contents.
std::unordered_map<std::string, std::string> folder_files(const fs::path& folder) {
    std::unordered_map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in),
                                                   std::istreambuf_iterator<char>()};
    }
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_logs();
    // Created once per process and shared by every input; the statics keep the folder paths, which
    // all end in a separator.
    static const fuzz::ScratchFolder scratch("brenvik-fuzz-bouquets");
    static const std::string in = scratch.subfolder("in");
    static const std::string out = scratch.subfolder("out");
    static const std::string again = scratch.subfolder("again");
    // Emptied before each input so that files from an earlier input cannot be read or compared as
    // part of this one.
    for (const auto& folder : {in, out, again}) {
        fuzz::empty_folder(folder);
    }

    const auto text = fuzz::as_text(data, size);
    bool has_tv = false;
    bool has_radio = false;
    for (const auto& section : split_sections(text)) {
        fuzz::write_file(in + section.name, section.content);
        // The index files are tracked so that a file the input supplies is never overwritten by a
        // default.
        has_tv = has_tv || section.name == "bouquets.tv";
        has_radio = has_radio || section.name == "bouquets.radio";
    }
    if (!has_tv) {
        // The default TV index names only userbouquet.fuzz.tv, so the leading text of the input is
        // read as a bouquet.
        fuzz::write_file(in + "bouquets.tv",
                         "#NAME Fuzz\n#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.fuzz.tv\" "
                         "ORDER BY bouquet\n");
    }
    if (!has_radio) {
        // A radio index with only a name line gives the reader a radio group with no bouquets.
        fuzz::write_file(in + "bouquets.radio", "#NAME Radio\n");
    }

    std::vector<Bouquets> groups;
    try {
        // Only Error counts as a refusal; any other exception escapes and ends the run as a crash.
        groups = enigma::BouquetsReader(in).get();
    } catch (const Error&) {
        return 0;
    }
    // Names are checked before anything is saved, so a name that leaves the folder is reported
    // before it can be used for writing.
    check_names(groups);
    // Half of the inputs save with file names made from the bouquet names.
    const bool force_names = size % 2 == 1;
    // On an odd-sized input, file names come from the bouquet names.
    save(groups, out, force_names);
    // The sandbox check runs after the save, the only step here that writes files from what was
    // read.
    check_sandbox(scratch.path());

    if (fuzz::roundtrip_checks()) {
        // A save of what a save wrote writes the same files.
        save(enigma::BouquetsReader(out).get(), again, force_names);
        // The two folders must hold the same file names with the same bytes; the first save may
        // still normalise the input, which is why the input folder is not compared.
        if (folder_files(out) != folder_files(again)) {
            fuzz::fail("saving a saved folder again changes its files");
        }
    }
    return 0;
}
