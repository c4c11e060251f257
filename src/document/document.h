#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/editing.h"
#include "formats/charset_notes.h"
#include "model/enums.h"
#include "model/receiver.h"
#include "model/records.h"

namespace brenvik::document {

// What bouquets made from the services list group the services by.
enum class GroupBy { POSITION, PACKAGE, TYPE };
// A service's value of it: "19.2E", the package, "TV".
std::string_view group_value(const Service& service, GroupBy by);

// The key of a bouquet: its name, ":" and its type ("Favourites (TV):tv").
std::string bouquet_key(std::string_view name, std::string_view type);

// One bouquet as the window shows it: the bouquet as read (its entries in `bouquet.services`)
// and, for each entry, the record it shows or NO_RECORD when the entry names a service the
// services file lacks (kept as read, shown with a mark of its own).
struct DocBouquet {
    Bouquet bouquet;
    std::vector<RecordId> records;
    // Sub-bouquets met among the entries, shown under this bouquet.
    std::vector<DocBouquet> children;
    // Which top-level bouquet this is, whatever its name and place: given by the document when the
    // bouquet joins its tree (0 until then); a copy pasted elsewhere gets one of its own.
    uint64_t uid = 0;

    bool operator==(const DocBouquet&) const = default;
    std::string key() const { return bouquet_key(bouquet.name, bouquet.type); }
};

struct DocGroup {
    std::string name;
    std::string type;
    std::vector<DocBouquet> bouquets;
    // The group's index file as read (see Bouquets::index_source).
    SourceText index_source;
};

// How many services of each kind the services file holds.
struct ServiceCounts {
    size_t tv = 0;
    size_t radio = 0;
    size_t data = 0;

    bool operator==(const ServiceCounts&) const = default;
};

// What an import brought: services added to the list, bouquets added, and bouquets left out (kept
// as read, or of a group the lists cannot take them into).
struct ImportCounts {
    size_t services = 0;
    size_t bouquets = 0;
    size_t skipped = 0;
};

// Where the revisions of a new document start: far from those of every other document made in
// the process, so that a revision names one state of one document.
uint64_t first_revision();

class History;

// The loaded settings of one receiver: every service record, the bouquets with their entries,
// the custom names of entries, the parental-lock list, the receiver kind and services format.
// Built off the main loop by `load_folder` or `new_configuration`, then owned and changed on the
// main loop only; the lists of the window show it and every change to the lists goes through it.
class Document {
public:
    Document();
    Document(SettingsType kind, int format_version);
    ~Document();
    // Moved only: the index of bouquets points into the tree.
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;

    SettingsType kind() const { return kind_; }
    int format_version() const { return format_version_; }

    // Every record: the services of the services file first, in file order, then one for every
    // stream, marker, space and alternatives entry of the bouquets.
    const std::vector<Service>& records() const { return records_; }
    const Service& record(RecordId id) const { return records_[id]; }
    // The records of the services file, in file order: the rows of the services list.
    const std::vector<RecordId>& service_rows() const { return service_rows_; }
    // The record stored under a service key (fav_id).
    std::optional<RecordId> find(std::string_view fav_id) const;

    const std::vector<DocGroup>& groups() const { return groups_; }
    // The bouquet of a key, sub-bouquets included; null when there is none.
    const DocBouquet* bouquet(std::string_view key) const;
    size_t bouquet_count() const;
    // The custom name of an entry in one bouquet, empty when it has none.
    std::optional<std::string_view> custom_name(const DocBouquet& bouquet, size_t entry) const;

    const std::set<std::string>& blacklist() const { return blacklist_; }

    ServiceCounts counts() const;

    // Whether any group holds marker bouquets (read from an Enigma2 index), which the user may
    // choose not to load; and dropping them.
    bool has_marker_bouquets() const;
    void drop_marker_bouquets();
    // Sub-bouquets met while loading (shown, but not fully supported).
    bool has_sub_bouquets() const { return has_sub_bouquets_; }
    // The files that were not UTF-8 when loaded, each with the character set it was read as; a
    // save writes them in UTF-8.
    const std::vector<CharsetNote>& charset_notes() const { return charset_notes_; }

    // For the loaders.
    RecordId add_record(Service service);
    void add_service_rows(std::vector<Service> services);
    void set_groups(std::vector<DocGroup> groups, bool has_sub_bouquets);
    void set_blacklist(std::set<std::string> blacklist) { blacklist_ = std::move(blacklist); }
    // The parental-lock file's text as read, which a save keeps for the references still locked.
    void set_blacklist_text(std::string text) { blacklist_text_ = std::move(text); }
    const std::string& blacklist_text() const { return blacklist_text_; }
    void set_charset_notes(std::vector<CharsetNote> notes) { charset_notes_ = std::move(notes); }

    // For the writers: the groups with the entries as they are now, and the records of the
    // services list; `format_for(kind()).groups_for_save(groups_as_read(), services_as_read())`.
    std::vector<Bouquets> groups_as_read() const;
    std::vector<Service> services_as_read() const;

    // ---- Saving (save.cpp) ----
    // Counts the edits: every change told to the listener adds one. Never the same for two
    // documents (see first_revision), so a cache of what the lists show can keep to it.
    uint64_t revision() const { return revision_; }
    // See document::content_hash.
    uint64_t content_hash() const;
    // The state last loaded or saved (its content hash, and the revision it was taken at), which
    // `modified` compares with.
    void set_saved(uint64_t hash, uint64_t revision);
    // Whether what a save would write differs from that state.
    bool modified() const;

    // ---- Imports (import.cpp) ----
    // The bouquets of another document of the same kind, each appended to the first group of its
    // type as a paste would (a name the type already has is numbered), with the services their
    // entries name that this list lacks. EditError for another receiver kind.
    ImportCounts import_data(const Document& from);
    // Enigma2: a userbouquet.KEY.TYPE file appended to the group, whose type the file must have
    // ("No bouquet file is selected!" otherwise); refused when none of its entries is a stream or a
    // service of the list. Returns the new bouquet's key. Throws FileError when it cannot be read.
    std::string import_bouquet_file(size_t group, const std::string& path);

    // ---- Editing (editing.cpp, naming.cpp) ----
    // Every edit of a bouquet's entries keeps `bouquet.services` and `records` in step and tells
    // the listener what it changed; a refused edit throws EditError, whose text the user sees, and
    // changes nothing. Bouquets are named by key; groups, sub-bouquets (saved as read), index
    // markers and bouquets kept as read are refused. Positions are entry positions of the bouquet.
    void set_change_listener(ChangeListener listener) { listener_ = std::move(listener); }

    // Services of the services list as new entries after the entry `after`, at the top when none;
    // in the order given.
    void insert_services(std::string_view key, std::optional<size_t> after, const std::vector<RecordId>& ids);
    // The same after the last entry.
    void append_services(std::string_view key, const std::vector<RecordId>& ids);
    // Services of the services list as entries to paste, in the order given.
    std::vector<EntryCopy> copy_services(const std::vector<RecordId>& ids) const;
    // Copies of the entries at `positions`, in bouquet order.
    std::vector<EntryCopy> copy_entries(std::string_view key, const std::vector<size_t>& positions) const;
    // Copied entries after the first selected entry; after the first entry when none is
    // selected, at the top of an empty bouquet. Each entry gets its record anew.
    void paste_entries(std::string_view key, std::optional<size_t> first_selected,
                       const std::vector<EntryCopy>& entries);
    // Removes the entries at `positions` and returns them, in bouquet order (a cut).
    std::vector<EntryCopy> remove_entries(std::string_view key, const std::vector<size_t>& positions);
    // Removes services from the services list and their entries from every bouquet.
    Change delete_services(const std::vector<RecordId>& ids);
    // Moves the selected entries as one block; returns their new positions (unchanged when the
    // move has nowhere to go). Up: before the entry above the first selected; Down: after the
    // one below the last; Home, PageUp: before the entry `cursor`; End, PageDown: after it.
    std::vector<size_t> move_entries(std::string_view key, const std::vector<size_t>& positions, Move move,
                                     size_t cursor);
    // Sorts the entries at `positions` among their own places (all entries when fewer than two
    // are given); equal keys keep their order, descending too.
    void sort_entries(std::string_view key, const std::vector<size_t>& positions, SortBy by, bool descending);

    // "bouquet", else "bouquet1", "bouquet2"... : the first name no bouquet of `type` has.
    std::string propose_bouquet_name(std::string_view type) const;
    // A new empty bouquet of the group's type at `position` of the group; returns its key.
    std::string add_bouquet(size_t group, size_t position, std::string_view name);
    // Top-level bouquets, with the sub-bouquets shown under them; all or none.
    void remove_bouquets(const std::vector<std::string>& keys);
    // Keeps the entries and the bouquet's file.
    void rename_bouquet(std::string_view key, std::string_view name);

    // ---- The bouquets tree (bouquet_tree.cpp) ----
    // Copies of top-level bouquets, with their entries, own names, file and sub-bouquets, in tree
    // order.
    std::vector<DocBouquet> copy_bouquets(const std::vector<std::string>& keys) const;
    // Takes top-level bouquets out of their groups and returns them in tree order (a cut); all or
    // none.
    std::vector<DocBouquet> take_bouquets(const std::vector<std::string>& keys);
    // Bouquets, copied or taken, as the last of the group without `after`, else right after its
    // bouquet at `after`; in the order given. Each takes the group's type; one whose name the type
    // already has takes the first free "NAME", "NAME1", "NAME2"... A renamed one, or one whose file
    // another bouquet uses, is saved to a new file. Refused when the group's file cannot hold one
    // (Neutrino web TV: one list of streams); all or none.
    void paste_bouquets(size_t group, std::optional<size_t> after, std::vector<DocBouquet> bouquets);
    // Top-level bouquets moved into a group, before its bouquet at `before` (at the end when it is
    // the group's size), in tree order, as a cut and paste would: the group's type, a free name of
    // it. Each keeps its entries, records and file unless renamed. All or none; returns their keys.
    std::vector<std::string> move_bouquets_to_group(const std::vector<std::string>& keys, size_t group,
                                                    size_t before);
    // The bouquets at `positions` of a group, or the groups at `positions`, moved as one block as
    // move_entries moves entries; return their new positions.
    std::vector<size_t> move_bouquets(size_t group, const std::vector<size_t>& positions, Move move,
                                      size_t cursor);
    std::vector<size_t> move_groups(const std::vector<size_t>& positions, Move move, size_t cursor);

    // Enigma2: a marker of `text` or a space before the first selected entry, at the top when none.
    void insert_marker(std::string_view key, std::optional<size_t> before, std::string_view text);
    void insert_space(std::string_view key, std::optional<size_t> before);
    // A stream's, marker's or alternatives entry's name (only the name in its reference); for a
    // DVB entry the name of its service.
    void rename_entry(std::string_view key, size_t position, std::string_view name);
    // The name of a service of the services list, wherever it is shown.
    void rename_service(RecordId id, std::string_view name);
    // The names shown by more than one entry of a bouquet (an entry's own name, else its
    // service's); markers, spaces and alternatives entries are left out.
    std::set<std::string> duplicate_names(std::string_view key) const;
    // The name an entry of a bouquet shows: its own name, else its record's; empty for an entry
    // without a record.
    std::string_view shown_name(const DocBouquet& bouquet, size_t entry) const;
    // Enigma2: a DVB entry's own name in this bouquet; none, or the service's name, drops it.
    void set_custom_name(std::string_view key, size_t position, std::optional<std::string_view> name);

    // ---- Lock and hide (flags.cpp) ----
    // Enigma2: the parental lock of services and streams. When one of `ids` is locked, every one
    // is unlocked, else every one is locked: its reference goes out of or into the parental-lock
    // list, and every record of that reference follows. Markers, spaces and streams without a
    // reference are passed over. Returns whether they are locked now.
    bool toggle_locked(const std::vector<RecordId>& ids);
    // Enigma2: the hidden flag of the services of the services list among `ids` (entries of
    // their own are passed over), all shown when one is hidden, else all hidden; see with_flag.
    // Returns whether they are hidden now.
    bool toggle_hidden(const std::vector<RecordId>& ids);
    // Neutrino: a bouquet's lock or hidden mark switched on or off.
    enum class BouquetMark { LOCKED, HIDDEN };
    void toggle_bouquet_mark(std::string_view key, BouquetMark mark);

    // ---- Bouquets made from the services list (generate.cpp) ----
    // The group new bouquets of services go into: the first of Enigma2 lists, the second of
    // Neutrino ones. EditError when the lists have no such group.
    size_t generation_group() const;
    // A bouquet named `value` with the services among `shown` (the services list as shown, in
    // its order) whose position, package or type is `value`, last in the generation group;
    // refused when a bouquet of any group has the name. Returns its key.
    std::string make_bouquet_of(const std::vector<RecordId>& shown, GroupBy by, std::string_view value);
    // The same for every value among `shown` that no bouquet is named yet, in ascending order of
    // the value. Returns their keys.
    std::vector<std::string> make_bouquets_by(const std::vector<RecordId>& shown, GroupBy by);

    // ---- Alternatives (alternatives.cpp) ----
    // Enigma2: an alternatives entry stands for an ordered list of services, of which the receiver
    // plays the first that works. It is saved as a file of its own, "alternatives.de01.tv", whose
    // middle part (the entry's data, its record's data_id) no other alternatives entry of that
    // bouquet type uses: two entries of one part would be written to one file and one list lost.
    // Its record (kind "ALT") holds the alternatives as records too, kept in step with the entry.

    // Makes the DVB entry at `position` an alternatives entry whose one alternative is its service,
    // saved under the first free part ("de01", "de02"...); returns the record's key,
    // "alternatives_{bouquet key}_{service key}". Any other entry is refused ("Operation not allowed
    // in this context!"), as is a second one of the same key in the bouquet.
    std::string add_alternatives(std::string_view key, size_t position);
    // Appends the services of records (services and streams) to the alternatives of the entry at
    // `position`, in the order given; markers, spaces, alternatives entries and NO_RECORD are
    // skipped. Returns how many were appended.
    size_t append_alternatives(std::string_view key, size_t position, const std::vector<RecordId>& ids);
    // The alternatives at `moved`, in the order given, before the alternative `before` (at the end
    // without one); returns the positions they have now.
    std::vector<size_t> move_alternatives(std::string_view key, size_t position,
                                          const std::vector<size_t>& moved, std::optional<size_t> before);
    // Removing every alternative makes the entry the first removed alternative's entry again.
    void remove_alternatives(std::string_view key, size_t position, const std::vector<size_t>& removed);
    // The parts of the alternatives files that bouquets of `type` use, but those of `leaving`.
    std::set<std::string> alternatives_parts(std::string_view type,
                                             const std::set<std::string>& leaving = {}) const;

    // ---- The service details dialog (service_edit.cpp) ----
    // Replaces a service of the services list by its edited record (see ServiceDetails). A changed
    // key goes with the service into every bouquet's entries (their keys and stored references,
    // own names kept) and, for a locked service, into the parental-lock list. A new key that
    // another service holds is refused with "A similar service is already in this list!" unless
    // `take_key` says the user confirmed; even then nothing merges: both services stay, the other
    // keeps its record, its entries and its place in the index of keys (as the first of two equal
    // keys does when a list is read), and only the entries of the edited service follow it.
    void update_service(RecordId id, const Service& edited, bool take_key = false);
    // The other services of the services list on the transponder of the service `id`: Enigma2 the
    // same transponder key (namespace:tsid:onid), under which the file stores one transponder for
    // all of them; Neutrino the same network and transponder attributes. In list order.
    std::vector<RecordId> transponder_services(RecordId id) const;
    // Gives the services the transponder of `edited`: what the list shows of it and its text;
    // Neutrino services keep their own transport and network ids and get the new position.
    void update_transponder_services(const std::vector<RecordId>& ids, const Service& edited);

    // ---- Undo and redo (history.cpp) ----
    // Every edit told to the listener is one step, which undo takes back and redo makes again.
    // A step keeps what it changed (the records, index keys, rows and bouquet entries it touched),
    // never a copy of the lists. Off until a limit is set: loaders and workers build documents
    // without one.

    // Keeps the last `limit` steps (0: none; the steps kept so far go).
    void keep_history(size_t limit);
    size_t history_limit() const;
    // Drops every step, keeping the limit, the view source and the listener: what the lists
    // hold now is where undo stops.
    void clear_history();
    bool can_undo() const;
    bool can_redo() const;
    // The edits made while the returned guard lives are one step (a command of many edits).
    class StepGuard {
    public:
        explicit StepGuard(Document& document);
        ~StepGuard();
        StepGuard(const StepGuard&) = delete;
        StepGuard& operator=(const StepGuard&) = delete;

    private:
        Document& document_;
    };
    StepGuard edit_step() { return StepGuard(*this); }
    // What the window shows around a step (its selection, its scroll place), asked for when a
    // step starts and again before the step is undone or redone: undo and redo give back what
    // was shown before the step was made, and before it was undone.
    void set_view_source(std::function<std::any()> source);
    // The last step undone or redone, told to the listener; returns the view to show, empty
    // when there was no step (or the view source gave none).
    std::any undo();
    std::any redo();
    // Told after a step is added, undone or redone, and when the history is dropped.
    void set_history_listener(std::function<void()> listener);

private:
    friend class History;
    // The journal of the step being made: each is told before the part it names changes.
    void keep_record(RecordId id);
    void keep_key(std::string_view key);
    void keep_records_size();
    void keep_tree();
    void keep_rows();
    void keep_blacklist();
    void keep_bouquet(const DocBouquet& top);
    void kept_deleted(RecordId id);
    // A bouquet that only loses entries may have the step keep those alone (true: then tell them,
    // each with its place among the entries that stay) instead of the whole bouquet.
    bool may_keep_removed_entries(const DocBouquet& top);
    void kept_removed_entries(const DocBouquet& top, std::vector<std::pair<size_t, EntryCopy>> removed);
    // Ends the step when no guard holds it open.
    void end_step();

    void index_bouquets();
    // The bouquet of a key whose entries may be edited; throws EditError naming why not.
    // The changeable forms keep the bouquet in the step's journal first.
    const DocBouquet& editable(std::string_view key) const;
    DocBouquet& editable(std::string_view key) {
        auto& bouquet = const_cast<DocBouquet&>(std::as_const(*this).editable(key));
        keep_bouquet(bouquet);
        return bouquet;
    }
    // The top-level bouquet of a key; throws EditError for a group or a missing key.
    const DocBouquet& top_level(std::string_view key) const;
    DocBouquet& top_level(std::string_view key) {
        auto& bouquet = const_cast<DocBouquet&>(std::as_const(*this).top_level(key));
        keep_bouquet(bouquet);
        return bouquet;
    }
    bool is_service_row(RecordId id) const;
    // Bouquets about to go into a group: checked (refused as paste_bouquets says) and given the
    // group's type, a free name of it and, when renamed or sharing another's file, a new file.
    // Bouquets whose keys are `leaving` are leaving their places: their names and files are free.
    void prepare_for_group(size_t group, std::vector<DocBouquet>& bouquets,
                           const std::set<std::string>& leaving) const;
    // Refuses an entry of a kind that the bouquet's file cannot hold.
    void check_fits(const DocBouquet& bouquet, BqServiceType type) const;
    void insert_entries(DocBouquet& bouquet, size_t at, std::vector<BouquetService> entries,
                        std::vector<RecordId> records);
    void set_order(DocBouquet& bouquet, const std::vector<size_t>& order);
    // The record of a pasted entry: a DVB entry's service found by its key (it may have been
    // deleted since the copy), a record of its own for any other.
    RecordId pasted_record(const BouquetService& entry);
    // Edits a record and keeps the index of keys on the record's new texts.
    void edit_record(RecordId id, const std::function<void(Service&)>& edit);
    // Ends the step (see end_step) and tells the listener.
    void notify(Change change);
    // The change of records shown in the services list: it and every bouquet holding one.
    Change records_changed(const std::unordered_set<RecordId>& changed) const;
    // Adds bouquets of services, by name, last in the generation group, as one edit.
    std::vector<std::string> add_service_bouquets(
        const std::vector<std::pair<std::string, std::vector<RecordId>>>& bouquets);

    SettingsType kind_ = SettingsType::ENIGMA_2;
    int format_version_ = 4;
    std::vector<Service> records_;
    std::vector<RecordId> service_rows_;
    std::unordered_map<std::string_view, RecordId> by_fav_id_;
    std::vector<DocGroup> groups_;
    std::unordered_map<std::string, DocBouquet*> by_key_;
    std::set<std::string> blacklist_;
    std::string blacklist_text_;
    bool has_sub_bouquets_ = false;
    std::vector<CharsetNote> charset_notes_;
    // Records of services deleted from the list; their ids stay taken so that ids held elsewhere
    // never name another record.
    std::set<RecordId> deleted_;
    ChangeListener listener_;
    std::unique_ptr<History> history_;
    uint64_t next_uid_ = 1;
    mutable uint64_t revision_ = first_revision();
    uint64_t saved_hash_ = 0;
    uint64_t saved_revision_ = revision_;
};

// A services file's tail ("p:Provider,c:...,f:01") with one bit of its flags entry set or cleared
// (the entry's value in hexadecimal, at least two digits, as receivers write it): the entry
// changes in its place, goes when no bit is left and comes last when there was none; every other
// entry stays as it was.
std::string with_flag(std::string_view tail, Flag flag, bool on);

// Reads the receiver settings of a folder (path ending with the separator): the parental-lock
// list, the bouquets and the services, in the services format `format_version` (Enigma2: 4 or
// 5; 0 for Neutrino), with a note of each file read in another character set than UTF-8. Throws
// FileError when a file is missing or unreadable, FormatError when one is malformed.
Document load_folder(const std::string& path, SettingsType kind, int format_version);

// The empty lists a new configuration starts from. Enigma2: "Bouquets (TV)" with "Favourites
// (TV)" and "Bouquets (Radio)" with "Favourites (Radio)"; Neutrino: the groups "Providers",
// "FAV" and "WEBTV" without bouquets.
Document new_configuration(SettingsType kind, int format_version);

}  // namespace brenvik::document

namespace brenvik::document {

// The transponder lists a receiver keeps beside its channel lists.
inline constexpr const char* TRANSPONDER_FILES[] = {"satellites.xml", "terrestrial.xml", "cables.xml"};

// Copies the transponder lists of `source` (a folder opened instead of the profile's) into the
// profile's folder `target`. A file it replaces is first copied into `backup_folder` under its
// name and the time ("satellites.xml.20261216-203000", a number added when taken). Returns the
// names copied. Throws FileError; a file not copied is left as it was.
std::vector<std::string> import_transponder_files(const std::string& source, const std::string& target,
                                                  const std::string& backup_folder);

}  // namespace brenvik::document
