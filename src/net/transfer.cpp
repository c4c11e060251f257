/*
 * Moves receiver data over FTP in both directions and, for uploads, stops and restarts the
 * receiver's lists through its web interface (HttpReload) or a telnet session. download_data and
 * remove_picons run their work inside over_ftp, which connects and then quits whether the work
 * succeeds or throws, turning other exceptions into TransferError. upload_data drives its own FTP
 * session because the receiver must be told first, then the files go up, then the lists are
 * reloaded. Its `stopped` flag, shared with restart_after_failure, records whether a failure must
 * start the receiver again. check_files turns the per-file failures counted by the FTP client into
 * one error.
 */
#include "net/transfer.h"

#include <thread>

#include "base/file_set.h"
#include "base/files.h"
#include "base/log.h"
#include "model/identifiers.h"
#include "net/telnet.h"
#include "settings/settings.h"

namespace brenvik::net {
namespace {

using namespace std::chrono_literals;

// The reload steps over the web interface. Each step must succeed; "Successful." is reported
// only when the receiver says so.
class HttpReload {
public:
    // Copies the receiver's credentials into the connection used by every step; only for Enigma2
    // is the form data fetched once here and sent again with each step, so form_ stays empty for
    // other kinds.
    HttpReload(const ReceiverProfile& receiver, const Report& report, Connection connection)
        : receiver_(receiver), report_(report), connection_(std::move(connection)) {
        connection_.user = receiver.user;
        connection_.password = receiver.password;
        if (receiver.kind == SettingsType::ENIGMA_2) {
            form_ = get_post_data(receiver.main_url(), receiver.password, receiver.user, connection_);
        }
    }

    // An HttpError stops the sequence as a TransferError naming the step; an answer that is not
    // confirmed is only reported without "Successful." and does not throw.
    void step(const std::string& command, const std::string& text) {
        const bool enigma = receiver_.kind == SettingsType::ENIGMA_2;
        Answer answer;
        try {
            // Enigma2 commands go as POST: the original web interface refuses GET with arguments.
            answer = get_response(Request::TEST, receiver_.commands_url() + command, form_, receiver_.kind,
                                  connection_, enigma);
        } catch (const HttpError& e) {
            throw TransferError("HTTP: " + text + " " + e.what());
        }
        bool confirmed = false;
        const std::string body = answer.value("data", "");
        if (enigma) {
            // Enigma2 answers in XML, and 9 is the length of "<e2state>": for a body "<e2state>
            // True </e2state>" the state is at 0, the substring starts at 9 and covers " True ",
            // which trims to "True".
            const auto state = body.find("<e2state>");
            confirmed = state != std::string::npos &&
                        trim(std::string_view(body).substr(
                            state + 9, body.find("</e2state>", state) - state - 9)) == "True";
        } else {
            // Other receivers confirm with a body of just "ok", surrounding whitespace allowed.
            confirmed = trim(body) == "ok";
        }
        // An empty text never gets "Successful.", even when the receiver confirmed.
        report_("HTTP: " + text + " " + (confirmed && !text.empty() ? "Successful." : "") + "\n");
    }

private:
    ReceiverProfile receiver_;
    // Held by reference, so the Report must outlive this object; in upload_data it is the caller's
    // own argument.
    const Report& report_;
    Connection connection_;
    std::optional<std::string> form_;
};

// The text of the message shown before an upload; WEBTV, EPG and any other type get an empty
// message.
std::string info_text(DownloadType type) {
    switch (type) {
        case DownloadType::BOUQUETS:
            return "User bouquets will be updated!";
        case DownloadType::ALL:
            return "All user data will be reloaded!";
        case DownloadType::SATELLITES:
            return "Satellites.xml file will be updated!";
        case DownloadType::PICONS:
            return "Picons will be updated!";
        default:
            return "";
    }
}

// Connect and login errors alike come out as a TransferError with their message; nothing is quit
// here, so a failed connect leaves no session to close.
void connect(UtfFTP& ftp, const TransferProfile& profile, const Report& report) {
    try {
        ftp.connect(profile.receiver.host, profile.port, profile.timeout);
        ftp.login(profile.receiver.user, profile.receiver.password);
    } catch (const std::exception& e) {
        throw TransferError(e.what());
    }
    report("FTP OK.\n");
}

// The count covers the whole FTP session, so one check after all batches catches a failure in any
// of them.
void check_files(const UtfFTP& ftp) {
    if (ftp.failures() > 0) {
        throw TransferError(std::to_string(ftp.failures()) + " file(s) failed; see the messages above.");
    }
}

// Connects, runs `work` and quits whatever happens; any failure comes out as a TransferError.
void over_ftp(const TransferProfile& profile, const Report& report,
              const std::function<void(UtfFTP&)>& work) {
    // Connecting sits outside the try: when it fails there is no session to quit. A TransferError
    // passes on unchanged; any other exception is wrapped.
    UtfFTP ftp;
    connect(ftp, profile, report);
    try {
        work(ftp);
    } catch (const TransferError&) {
        ftp.quit();
        throw;
    } catch (const std::exception& e) {
        ftp.quit();
        throw TransferError(e.what());
    }
    ftp.quit();
}

}  // namespace

// 21 and 23 are the ports handed to port_or as fallbacks; the time-outs are stored in seconds and
// widened to milliseconds.
TransferProfile TransferProfile::from(const Settings& settings) {
    TransferProfile profile;
    profile.receiver = ReceiverProfile::from(settings);
    profile.port = port_or(settings.port(), 21);
    profile.timeout = std::chrono::seconds(settings.timeout());
    profile.telnet_port = port_or(settings.telnet_port(), 23);
    profile.telnet_timeout = std::chrono::seconds(settings.telnet_timeout());
    profile.services_path = settings.services_path();
    profile.satellites_xml_path = settings.satellites_xml_path();
    profile.picons_path = settings.picons_path();
    profile.data_path = settings.profile_data_path();
    profile.picons_local_path = settings.profile_picons_path();
    const Json epg = settings.epg_options();
    // Takes an EPG option only when the options are an object holding a non-empty string under the
    // key; otherwise the fallback, so with no "epg_dat_stb_path" the remote epg.dat is looked for
    // in services_path.
    const auto option = [&epg](const char* key, const std::string& fallback) {
        return epg.is_object() && epg.contains(key) && epg[key].is_string() &&
                       !epg[key].get<std::string>().empty()
                   ? epg[key].get<std::string>()
                   : fallback;
    };
    profile.epg_remote_path = option("epg_dat_stb_path", profile.services_path);
    profile.epg_local_path = option("epg_dat_path", profile.data_path);
    return profile;
}

void download_data(const TransferProfile& profile, DownloadType type, const Report& report,
                   const Filter& filter) {
    over_ftp(profile, report, [&](UtfFTP& ftp) {
        // The settings files arrive in a staging folder and replace the local ones together, only
        // when every one of them arrived whole: a folder with a new lamedb beside old bouquets is
        // no set at all.
        std::optional<FileSetUpdate> update;
        // Only the settings sets are staged; picons and EPG go straight into their own folders.
        if (type == DownloadType::ALL || type == DownloadType::BOUQUETS || type == DownloadType::SATELLITES ||
            type == DownloadType::WEBTV) {
            update.emplace(profile.data_path);
        }
        const std::string folder = update ? update->staging() : profile.data_path;
        if (type == DownloadType::ALL || type == DownloadType::BOUQUETS) {
            ftp.cwd(profile.services_path);
            // Bouquets alone fetch the bouquet files; ALL adds the data files to the same batch in
            // the services folder.
            std::vector<std::string> group = BQ_FILES_LIST;
            if (type == DownloadType::ALL) {
                group.insert(group.end(), DATA_FILES_LIST.begin(), DATA_FILES_LIST.end());
            }
            ftp.download_files(folder, group, report);
        }
        if (type == DownloadType::ALL || type == DownloadType::SATELLITES) {
            ftp.download_xml(folder, profile.satellites_xml_path, STC_XML_FILE, report);
        }
        if (type == DownloadType::ALL || type == DownloadType::WEBTV) {
            ftp.download_xml(folder, profile.satellites_xml_path, WEB_TV_XML_FILE, report);
        }
        if (type == DownloadType::PICONS) {
            make_folders(profile.picons_local_path);
            ftp.download_picons(profile.picons_path, profile.picons_local_path, report, filter);
        }
        if (type == DownloadType::EPG) {
            make_folders(profile.epg_local_path);
            // EPG fetches only epg.dat, from the EPG remote path into the local EPG folder made
            // above.
            ftp.download_xml(profile.epg_local_path, profile.epg_remote_path, {"epg.dat"}, report);
        }
        // Checked before the commit, so a single failed file keeps the staged set from replacing
        // the local files.
        check_files(ftp);
        if (update) {
            update->commit();
        }
    });
    // Reached only when over_ftp returned without throwing.
    report("\nDone.\n");
}

void upload_data(const TransferProfile& profile, DownloadType type, const Report& report,
                 const UploadOptions& options) {
    // The order is fixed: message or stop first, then the FTP uploads, then the reload, with every
    // failure path starting the receiver again when `stopped` says so.
    const bool enigma = profile.receiver.kind == SettingsType::ENIGMA_2;
    std::optional<HttpReload> http;
    std::optional<TelnetSession> telnet;
    bool stopped = false;  // the receiver's lists are stopped and must be started again

    // Starts the receiver again after a failure; its own failure changes nothing more.
    const auto restart_after_failure = [&] {
        // Nothing to undo when the receiver was never stopped, or was already started again.
        if (!stopped) {
            return;
        }
        try {
            // Telnet restarts with init 3 on Enigma2 and reboots with init 6 otherwise; over HTTP
            // only Enigma2 is woken, as only Enigma2 was put into standby. A failure here is only
            // logged, so the original error is the one thrown.
            if (telnet) {
                telnet->send(enigma ? "init 3" : "init 6");
                report(enigma ? "Starting...\n" : "Rebooting...\n");
            } else if (http && enigma) {
                http->step("powerstate?newstate=4", "Wakeup from Standby.");
            }
        } catch (const std::exception& e) {
            log(std::string("The receiver could not be started again: ") + e.what());
        }
    };

    // Declared before the try so the handlers can quit it.
    UtfFTP ftp;
    try {
        if (options.use_http) {
            http.emplace(profile.receiver, report, options.http);
            const std::string text = info_text(type);
            // Enigma2 takes a form-encoded query with spaces as plus, message type 2 and a
            // five-second display; others take nmsg with the percent-encoded text.
            const std::string query =
                enigma ? form_encode({{"text", text}, {"type", "2"}, {"timeout", "5"}}, FormSpace::PLUS)
                       : "nmsg=" + percent_encode(text) + "&timeout=5";
            http->step("message?" + query, "Sending info message... ");
            // Only a full Enigma2 upload puts the receiver into standby, waiting message_wait so
            // the message can be seen first and standby_wait after it.
            if (enigma && type == DownloadType::ALL) {
                std::this_thread::sleep_for(options.message_wait);
                // Standby, not a toggle: a receiver already in standby must not wake up.
                http->step("powerstate?newstate=5", "Standby ");
                // Set only after the standby step returned, since a failed step throws before this
                // line.
                stopped = true;
                std::this_thread::sleep_for(options.standby_wait);
            }
        } else if (type != DownloadType::PICONS) {
            telnet.emplace(profile.receiver.host, profile.telnet_port, profile.receiver.user,
                           profile.receiver.password, profile.telnet_timeout);
            telnet->open();
            report("Telnet initialization ...\n");
            telnet->send("init 4");
            // Set only once init 4 was sent, so a failed login or send does not trigger a restart.
            stopped = true;
            report("Stopping GUI...\n");
        }

        connect(ftp, profile, report);
        if (type == DownloadType::SATELLITES) {
            ftp.upload_xml(profile.data_path, profile.satellites_xml_path, STC_XML_FILE, report);
        }
        // The web TV file goes only to receivers other than Enigma2, here and in the full upload
        // below.
        if (type == DownloadType::WEBTV && !enigma) {
            ftp.upload_xml(profile.data_path, profile.satellites_xml_path, WEB_TV_XML_FILE, report);
        }
        if (type == DownloadType::BOUQUETS) {
            ftp.cwd(profile.services_path);
            ftp.upload_bouquets(profile.data_path, options.remove_unused, report);
        }
        if (type == DownloadType::ALL) {
            // A full upload sends the XML files, then the bouquets, then the data files, changing
            // to the services folder before the last two.
            std::vector<std::string> names = STC_XML_FILE;
            if (!enigma) {
                names.insert(names.end(), WEB_TV_XML_FILE.begin(), WEB_TV_XML_FILE.end());
            }
            ftp.upload_xml(profile.data_path, profile.satellites_xml_path, names, report);
            ftp.cwd(profile.services_path);
            ftp.upload_bouquets(profile.data_path, options.remove_unused, report);
            ftp.upload_files(profile.data_path, DATA_FILES_LIST, report);
        }
        if (type == DownloadType::PICONS) {
            ftp.upload_picons(profile.picons_local_path, profile.picons_path, report, options.filter);
        }
        // Checked before the reload, so failed files take the failure path and the receiver is
        // started again there.
        check_files(ftp);

        if (telnet) {
            telnet->send(enigma ? "init 3" : "init 6");
            // Cleared right after the restart, so a later exception, such as one from `done`, does
            // not restart the receiver a second time.
            stopped = false;
            report(enigma ? "Starting...\n" : "Rebooting...\n");
        } else if (http) {
            // Enigma2 reloads only the bouquets with mode 2 and lamedb with them with mode 0, then
            // leaves standby; other Enigma2 types get no reload step.
            if (enigma && type == DownloadType::BOUQUETS) {
                http->step("servicelistreload?mode=2", "Reloading Userbouquets.");
            } else if (enigma && type == DownloadType::ALL) {
                http->step("servicelistreload?mode=0", "Reloading lamedb and Userbouquets.");
                http->step("powerstate?newstate=4", "Wakeup from Standby.");
                stopped = false;
            } else if (!enigma) {
                // A plain reload lets the receiver save its own services first, over the uploaded file.
                http->step("reloadchannels?hardreload=1", "Reloading channels...");
            }
        }
        // Runs while the FTP and telnet sessions are still open.
        if (options.done) {
            options.done();
        }
    } catch (const TransferError&) {
        // Restart comes before closing telnet because restart may still send through it.
        restart_after_failure();
        ftp.quit();
        if (telnet) {
            telnet->close();
        }
        throw;
    } catch (const std::exception& e) {
        restart_after_failure();
        ftp.quit();
        if (telnet) {
            telnet->close();
        }
        // Any other exception is wrapped so callers only see TransferError.
        throw TransferError(e.what());
    }
    // Success path: the same cleanup as the handlers, without a restart.
    ftp.quit();
    if (telnet) {
        telnet->close();
    }
}

void remove_picons(const TransferProfile& profile, const Report& report, const std::function<void()>& done,
                   const Filter& filter) {
    // Deletion, the failure check and `done` all run inside over_ftp, so `done` runs only when no
    // file failed and before the session quits.
    over_ftp(profile, report, [&](UtfFTP& ftp) {
        ftp.delete_picons(report, profile.picons_path, filter);
        check_files(ftp);
        if (done) {
            done();
        }
    });
}

}  // namespace brenvik::net
