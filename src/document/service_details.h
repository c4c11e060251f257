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

// The service's own fields of the details dialog; identifiers and PIDs are shown in decimal.
enum class ServiceField {
    NAME,
    PACKAGE,
    SERVICE_TYPE,
    SID,
    TRANSPONDER_ID,
    NETWORK_ID,
    NAMESPACE,
    REFERENCE,
    CAS,
    VIDEO_PID,
    AUDIO_PID,
    TELETEXT_PID,
    PCR_PID,
    AC3_PID,
    AC3PLUS_PID,
    AAC_PID,
    HE_AAC_PID,
    BITSTREAM_PID,
    PCM_PID,
    EXTRA_PIDS,
};

// The service details dialog's working copy of one service: the texts of its fields, the four
// flag buttons, and the transponder fields. `service()` turns them back into a new record: the
// data line, key and picon name rebuilt from the identifiers, the tail from the provider, CA,
// PID and flag fields. What the dialog does not show is kept: flag bits other than keep, hide,
// PIDs and new, tail entries of other kinds, the data line's service number and any fields
// after it; a part whose fields the user left as they were is kept byte for byte (a name-only
// edit changes the name and nothing else). Plain C++, no GTK.
class ServiceDetails {
public:
    // EditError "Not implemented yet!" for a Neutrino service that is not a satellite service.
    ServiceDetails(SettingsType kind, const Service& service);

    SettingsType kind() const { return kind_; }
    const Service& old_service() const { return old_; }

    // The fields of this receiver kind.
    std::vector<ServiceField> form_fields() const;
    std::string text(ServiceField field) const;
    // EditError for a field the dialog does not have for this receiver kind.
    void set_text(ServiceField field, std::string_view text);

    bool keep = false;
    bool hide = false;
    bool use_pids = false;
    bool is_new = false;

    TransponderDetails transponder;
    // Transponder editing switched on: the transponder is rebuilt from its fields on saving.
    bool edit_transponder = false;

    // Fields whose text cannot be stored: a digit field holding anything but digits, an empty
    // identifier, a value the receiver cannot keep (SID, TSID, ONID, a PID above 0xFFFF, a
    // namespace above 0xFFFFFFFF), a CA or extra PID list not in its form.
    std::vector<ServiceField> invalid_fields() const;
    // The transponder's invalid fields while transponder editing is on; none while it is off.
    std::vector<TransponderField> invalid_transponder_fields() const;
    // Nothing is invalid: the record can be made.
    bool valid() const { return invalid_fields().empty() && invalid_transponder_fields().empty(); }

    // The reference field's text the identifier fields give ("1:0:19:1:2:3:C00000:0:0:0";
    // Neutrino: TSID, ONID and SID in hex); the old one while an identifier is invalid.
    std::string reference() const;

    // The new record. EditError "Error. Verify the data!" while a field is invalid, "Error
    // getting transponder parameters!" when the transponder cannot be rebuilt.
    Service service() const;

private:
    bool changed(ServiceField field) const;
    bool identifiers_changed() const;
    // The provider, CA or PID fields changed.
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
    std::map<ServiceField, std::string> loaded_;
    std::map<ServiceField, std::string> texts_;
};

}  // namespace brenvik::document
