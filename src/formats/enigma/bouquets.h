#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/records.h"

namespace brenvik::enigma {

// Reads the bouquet lists of an Enigma2 folder: the index files bouquets.tv and bouquets.radio,
// the userbouquet files they name, and the alternatives and sub-bouquet files those name.
//
// Every file name taken from a file's content is checked to stay inside the folder; an unsafe one
// is logged and never opened. Lines the editor does not handle are kept so that a save can write
// them back: an index line naming another file (userSubBouquet.*) or a missing userbouquet file
// becomes a Bouquet with `kept_line`, and every entry carries its stored text in `raw`; sub-bouquet
// entries and kept index lines carry the files they name, as read, in `kept_files`.
class BouquetsReader {
public:
    explicit BouquetsReader(std::string path);

    // The tv group, then the radio group. Throws FileError when an index file cannot be read.
    std::vector<Bouquets> get() const;

    // The name and the entries of the file `path` + prefix.KEY.TYPE. Throws FileError when the
    // file cannot be read and UnsafePathError when the name would leave the folder.
    std::pair<std::string, std::vector<BouquetService>> get_bouquet(
        const std::string& path, const std::string& key, const std::string& type,
        const std::string& prefix = "userbouquet") const;

private:
    std::string path_;
};

// A bouquet entry as the writer takes it: the record and the name the entry gives it (a DVB
// service's own name in the bouquet, which may differ from the services list's), and an ALT
// entry's alternatives.
struct EntryToWrite {
    const Service* record = nullptr;
    std::string_view name;
    std::vector<EntryToWrite> alternatives;
    // The entry of the bouquet, whose bytes as read the writer writes again when it has them.
    const BouquetService* read = nullptr;
};

// The bouquets as a save writes them (see groups_for_save): the groups with their bouquets but
// without their `entries`, and the entries of each bouquet, in order across the groups. The
// entries point into the services list they were made from and into `records`.
struct BouquetsForSave {
    std::vector<Bouquets> groups;
    std::vector<std::vector<EntryToWrite>> entries;
    // The records of entries that are no service of the list (streams, markers, kept entries).
    std::deque<Service> records;
};

// Writes Bouquet records (their `entries`) as index, bouquet and alternatives files, every file
// replaced atomically. One writer serves one save: the marker and space numbers run on across all
// the files it writes. The writer refers to the groups it is given, which must outlive it.
class BouquetsWriter {
public:
    // For write_bouquet alone.
    explicit BouquetsWriter(std::string path, bool force_bq_names = false);
    BouquetsWriter(std::string path, const std::vector<Bouquets>& groups, bool force_bq_names = false);
    BouquetsWriter(std::string path, const BouquetsForSave& groups, bool force_bq_names = false);

    // Both index files and every file they name, into the folder `path`.
    void write();

    // One bouquet file at `file_path`, with the alternatives files its entries need beside it.
    void write_bouquet(const std::string& file_path, const std::string& name,
                       const std::vector<Service>& services);

private:
    struct Output {
        std::string path;
        std::string content;
    };

    static std::vector<EntryToWrite> entries_of(const std::vector<Service>& services);
    // `source`: the file as read, for the bytes of what nobody changed.
    void add_bouquet(const std::string& folder, const std::string& file_name, std::string_view name,
                     const std::vector<EntryToWrite>& entries, const SourceText* source = nullptr);
    void add_kept_files(const std::string& folder, const std::vector<KeptFile>& files);
    void flush();

    std::string path_;
    const std::vector<Bouquets>* groups_ = nullptr;
    const BouquetsForSave* for_save_ = nullptr;
    bool force_bq_names_ = false;
    int marker_number_ = 1;
    int space_number_ = 0;
    // Files made from the records; kept files (copies of what was read) never replace one of them.
    std::vector<Output> outputs_;
    std::vector<Output> kept_outputs_;
};

// "1:0:" + type in upper-case hex + ":" + fav_id + ":0:0:0:" for a DVB service; nothing for a
// service without a data_id of more than four characters.
std::optional<std::string> to_bouquet_id(const Service& service);
// The same appended to `out`; false, and nothing appended, when there is none.
bool append_bouquet_id(std::string& out, const Service& service);

}  // namespace brenvik::enigma
