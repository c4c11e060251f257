#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/transponder_details.h"
#include "model/receiver.h"
#include "model/records.h"

namespace brenvik::document {

// The service details dialog's working copy of one service: the texts of its entries by widget
// name ("name_entry", "sid_entry", "cas_entry", "video_pid_entry" ...; identifiers and PIDs in
// decimal), the four flag buttons, and the transponder fields. `service()` turns them back into a
// new record: the data line, key and picon name rebuilt from the identifiers, the tail from the
// provider, CA, PID and flag fields. What the dialog does not show is kept: flag bits other than
// keep, hide, PIDs and new, tail entries of other kinds, the data line's service number and any
// fields after it; a part whose fields the user left as they were is kept byte for byte (a
// name-only edit changes the name and nothing else). Plain C++, no GTK.
class ServiceDetails {
public:
    // EditError "Not implemented yet!" for a Neutrino service that is not a satellite service.
    ServiceDetails(SettingsType kind, const Service& service);

    SettingsType kind() const { return kind_; }
    const Service& old_service() const { return old_; }

    // The entries of this receiver kind, in dialog order.
    std::vector<std::string> entries() const;
    std::string text(std::string_view entry) const;
    // EditError for an entry the dialog does not have for this receiver kind.
    void set_text(std::string_view entry, std::string_view text);

    bool keep = false;
    bool hide = false;
    bool use_pids = false;
    bool is_new = false;

    TransponderDetails transponder;
    // Transponder editing switched on: the transponder is rebuilt from its fields on saving.
    bool edit_transponder = false;

    // Entries whose text cannot be stored, by widget name, transponder widgets included while
    // transponder editing is on: a digit entry holding anything but digits, an empty identifier,
    // a value the receiver cannot keep (SID, TSID, ONID, a PID above 0xFFFF, a namespace above
    // 0xFFFFFFFF), a CA or extra PID list not in its form.
    std::vector<std::string> invalid_entries() const;

    // The reference field's text the identifier entries give ("1:0:19:1:2:3:C00000:0:0:0";
    // Neutrino: TSID, ONID and SID in hex); the old one while an identifier is invalid.
    std::string reference() const;

    // The new record. EditError "Error. Verify the data!" while an entry is invalid, "Error
    // getting transponder parameters!" when the transponder cannot be rebuilt.
    Service service() const;

private:
    bool changed(std::string_view entry) const;
    bool identifiers_changed() const;
    // The provider, CA or PID entries changed.
    bool tail_changed_apart_from_flags() const;
    Service enigma_service() const;
    Service neutrino_service() const;

    SettingsType kind_;
    Service old_;
    unsigned old_flags_ = 0;
    // The tail entries of other kinds, and the flags entry, as read.
    std::vector<std::string> other_entries_;
    std::optional<std::string> flags_entry_;
    bool loaded_keep_ = false, loaded_hide_ = false, loaded_pids_ = false, loaded_new_ = false;
    std::map<std::string, std::string, std::less<>> loaded_;
    std::map<std::string, std::string, std::less<>> texts_;
};

}  // namespace brenvik::document
