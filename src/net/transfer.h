#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/errors.h"
#include "model/receiver.h"
#include "net/ftp.h"
#include "net/http_api.h"

namespace brenvik {
class Settings;
}

namespace brenvik::net {

// A transfer that did not end well: a connection, login or reload step failed, or files failed.
class TransferError : public Error {
public:
    using Error::Error;
};

// What a transfer needs of the profile, read on the caller's thread before the worker starts.
struct TransferProfile {
    // Kind, address, web port and the credentials that FTP and telnet use too.
    ReceiverProfile receiver;
    int port = 21;
    std::chrono::milliseconds timeout{5000};
    int telnet_port = 23;
    std::chrono::milliseconds telnet_timeout{5000};
    // Folders on the receiver.
    std::string services_path;
    std::string satellites_xml_path;
    std::string picons_path;
    std::string epg_remote_path;
    // Local folders.
    std::string data_path;
    std::string picons_local_path;
    std::string epg_local_path;

    static TransferProfile from(const Settings& settings);
};

struct UploadOptions {
    bool remove_unused = false;
    bool use_http = false;
    Filter filter;
    // Called after the files went up, before the connection ends.
    std::function<void()> done;
    // Waits of the reload sequence: after the info message, and after the standby request.
    std::chrono::milliseconds message_wait{5000};
    std::chrono::milliseconds standby_wait{2000};
    // Trusted certificates and time-out of the web requests.
    Connection http;
};

// Receiver to the local folders. Throws TransferError when anything failed; then the caller
// restores its backup.
void download_data(const TransferProfile& profile, DownloadType type, const Report& report,
                   const Filter& filter = {});

// Local folders to the receiver, stopping its lists first and reloading them after, through the
// web interface or telnet. A failure still leaves the receiver running.
void upload_data(const TransferProfile& profile, DownloadType type, const Report& report,
                 const UploadOptions& options = {});

void remove_picons(const TransferProfile& profile, const Report& report, const std::function<void()>& done,
                   const Filter& filter);

}  // namespace brenvik::net
