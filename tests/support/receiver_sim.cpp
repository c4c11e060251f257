/*
 * Runs an HTTP or HTTPS server on loopback in its own thread and answers every GET and POST
 * through one handler that imitates an OpenWebif, DMM Enigma2 or Neutrino receiver from sample
 * files. The handler records each request and counts concurrent ones. It waits out any delay set
 * for the request's command, checks Basic authentication, lets the other fault fields replace the
 * answer, and then applies the personality's rules to pick a sample. Tests change faults and
 * standby, and read the record, under the same mutex the handler uses. The constructor returns
 * once the server loop runs, and the destructor stops and joins it.
 */
#include "receiver_sim.h"

#include <httplib.h>
#include <zlib.h>

#include <fstream>
#include <set>
#include <sstream>

namespace brenvik::test {
namespace {

using Personality = ReceiverSimulator::Personality;

// DMM screens that refuse GET when it carries arguments.
const std::set<std::string> ANTI_HIJACK = {"message",
                                           "servicelistreload",
                                           "vol",
                                           "zap",
                                           "mediaplayerplay",
                                           "mediaplayercmd",
                                           "mediaplayerremove",
                                           "mediaplayerlist",
                                           "timeradd",
                                           "timerchange",
                                           "timerdelete",
                                           "timeraddbyeventid",
                                           "timercleanup",
                                           "remotecontrol",
                                           "powerstate"};

// DMM paths that need no session id.
const std::set<std::string> SESSION_FREE = {"session", "stream.m3u", "stream", "streamcurrent.m3u", "ts.m3u"};

// Sample file per Enigma2 command; the write commands share a few generic simplexmlresult answers,
// and both Enigma2 personalities use the OpenWebif variants of the media player list and
// playlists.
const std::map<std::string, std::string> ENIGMA_SAMPLES = {
    {"signal", "signal.xml"},
    {"getcurrent", "getcurrent.xml"},
    {"epgservice", "epgservice.xml"},
    {"timerlist", "timerlist.xml"},
    {"movielist", "movielist.xml"},
    {"getlocations", "getlocations.xml"},
    {"getcurrlocation", "getcurrlocation.xml"},
    {"mediaplayerlist", "mediaplayerlist_owif.xml"},
    {"remotecontrol", "remotecontrol.xml"},
    {"vol", "vol.xml"},
    {"zap", "simplexmlresult_zap_ok.xml"},
    {"message", "simplexmlresult_message.xml"},
    {"servicelistreload", "simplexmlresult_servicelistreload.xml"},
    {"timeradd", "simplexmlresult_timer.xml"},
    {"timerchange", "simplexmlresult_timer.xml"},
    {"timerdelete", "simplexmlresult_timer.xml"},
    {"timeraddbyeventid", "simplexmlresult_timer.xml"},
    {"mediaplayerplay", "simplexmlresult_message.xml"},
    {"mediaplayercmd", "simplexmlresult_message.xml"},
    {"mediaplayerremove", "simplexmlresult_message.xml"},
    {"stream.m3u", "stream_owif.m3u"},
    {"streamcurrent.m3u", "stream_owif.m3u"},
    {"ts.m3u", "ts_owif.m3u"},
};

// Sample file per Neutrino command; other commands are handled by name in the handler or answered
// 501.
const std::map<std::string, std::string> NEUTRINO_SAMPLES = {
    {"info", "info.txt"},
    {"signal", "signal.txt"},
    {"getmode", "getmode.txt"},
    {"standby", "standby_query.txt"},
};

// The smallest JPEG a screenshot test needs: SOI, an APP0 header and EOI.
const std::string TINY_JPEG("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9",
                            20);

// Strips a leading /web/ or /control/, else only the first character: /web/about gives about,
// /control/info gives info, /grab gives grab. The result is the key for faults and samples.
std::string command_of(const std::string& path) {
    for (const std::string prefix : {"/web/", "/control/"}) {
        if (path.rfind(prefix, 0) == 0) {
            return path.substr(prefix.size());
        }
    }
    return path.size() > 1 ? path.substr(1) : path;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Decodes the base64 part of a Basic Authorization header into user:password. Anything not
// starting with Basic gives an empty string, which never matches the expected text because that
// always holds a colon.
std::string decode_basic(const std::string& header) {
    const std::string prefix = "Basic ";
    if (header.rfind(prefix, 0) != 0) {
        return {};
    }
    static const std::string TABLE = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int value = 0;
    // bits counts decoded bits not yet emitted, minus 8. Four characters take it to -2, then 4
    // (emit, -4), then 2 (emit, -6), then 0 (emit, -8), so they yield three bytes and leave the
    // counter at its start.
    int bits = -8;
    for (const char c : header.substr(prefix.size())) {
        const auto pos = TABLE.find(c);
        if (pos == std::string::npos) {
            // The first character outside the alphabet, such as padding =, ends the decoding.
            break;
        }
        value = (value << 6) + static_cast<int>(pos);
        bits += 6;
        if (bits >= 0) {
            out += static_cast<char>((value >> bits) & 0xFF);
            bits -= 8;
        }
    }
    return out;
}

// Sends the flood's pieces until the client goes away (a write fails).
void flood(httplib::Response& res, const ReceiverSimulator::Flood& flood) {
    // Held through a shared pointer so every copy of the provider lambdas works on the same
    // compressor and buffer; deflateEnd frees the zlib state when the last copy goes.
    struct Stream {
        ReceiverSimulator::Flood flood;
        std::unique_ptr<z_stream, int (*)(z_stream*)> zip{nullptr, deflateEnd};
        std::string packed;
    };
    auto stream = std::make_shared<Stream>();
    stream->flood = flood;
    if (flood.gzip) {
        stream->zip.reset(new z_stream{});
        // Window bits 15 + 16 make zlib write a gzip header and trailer, matching the
        // Content-Encoding header.
        deflateInit2(stream->zip.get(), Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
        res.set_header("Content-Encoding", "gzip");
    }
    const auto next = [stream](httplib::DataSink& sink) {
        std::this_thread::sleep_for(stream->flood.pause);
        std::string_view out = stream->flood.piece;
        if (stream->zip) {
            auto* zip = stream->zip.get();
            stream->packed.assign(stream->flood.piece.size() + 1024, '\0');
            zip->next_in = reinterpret_cast<Bytef*>(stream->flood.piece.data());
            zip->avail_in = static_cast<uInt>(stream->flood.piece.size());
            zip->next_out = reinterpret_cast<Bytef*>(stream->packed.data());
            zip->avail_out = static_cast<uInt>(stream->packed.size());
            // Z_SYNC_FLUSH pushes out all compressed bytes for this piece now, so each write sends
            // data instead of waiting for deflate to fill a block.
            deflate(zip, Z_SYNC_FLUSH);
            out = std::string_view(stream->packed.data(), stream->packed.size() - zip->avail_out);
        }
        // A false return, from a closed client or a failed write, makes httplib stop calling the
        // provider, which ends the flood.
        return sink.is_writable() && sink.write(out.data(), out.size());
    };
    // Not a type httplib would compress again.
    if (flood.length) {
        // httplib expects the announced number of bytes; the offset and length arguments are
        // ignored, and each call sends the next piece.
        res.set_content_provider(*flood.length, "application/octet-stream",
                                 [next](size_t, size_t, httplib::DataSink& sink) { return next(sink); });
    } else {
        res.set_chunked_content_provider("application/octet-stream",
                                         [next](size_t, httplib::DataSink& sink) { return next(sink); });
    }
}

}  // namespace

ReceiverSimulator::ReceiverSimulator(Options options) : options_(std::move(options)) {
    if (!options_.cert_file.empty()) {
        // A non-empty cert_file chooses HTTPS; url() makes the same choice.
        server_ = std::make_unique<httplib::SSLServer>(options_.cert_file.c_str(), options_.key_file.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    install_routes();
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // The socket listens from bind on; early connections wait in its backlog. Stopping works only
    // once the server loop runs (a stop before it is lost and the join waits for ever), so the
    // simulator is ready only then.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
        // At most 5000 one-millisecond waits, about five seconds; after that the constructor
        // returns even if the loop has not started.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ReceiverSimulator::~ReceiverSimulator() {
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string ReceiverSimulator::url() const {
    return std::string(options_.cert_file.empty() ? "http" : "https") +
           "://127.0.0.1:" + std::to_string(port_);
}

std::string ReceiverSimulator::samples_folder() {
    return BRENVIK_PEER_SAMPLES;
}

std::string ReceiverSimulator::sample(const std::string& name) const {
    // neutrino holds the NEUTRINO samples, and enigma2 serves both OWIF and DMM; a missing file
    // reads as an empty string.
    const std::string kind = options_.personality == Personality::NEUTRINO ? "neutrino/" : "enigma2/";
    return read_all(samples_folder() + "/" + kind + name);
}

void ReceiverSimulator::set_fault(const std::string& command, Fault fault) {
    std::lock_guard lock(mutex_);
    // One fault per command, and a new one replaces the old. Only requests that start afterwards
    // see it, because the handler copies the fault at its start.
    faults_[command] = std::move(fault);
}

void ReceiverSimulator::clear_faults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

void ReceiverSimulator::restart_gui() {
    std::lock_guard lock(mutex_);
    // The next DMM request from any client gets a fresh id, so old sessionid values fail with 412.
    sessions_.clear();
}

bool ReceiverSimulator::in_standby() const {
    std::lock_guard lock(mutex_);
    return standby_;
}

void ReceiverSimulator::set_standby(bool standby) {
    std::lock_guard lock(mutex_);
    standby_ = standby;
}

std::vector<ReceiverSimulator::Recorded> ReceiverSimulator::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> ReceiverSimulator::commands() const {
    std::vector<std::string> out;
    for (const auto& request : requests()) {
        out.push_back(command_of(request.path));
    }
    return out;
}

int ReceiverSimulator::max_in_flight() const {
    std::lock_guard lock(mutex_);
    return max_in_flight_;
}

void ReceiverSimulator::install_routes() {
    // One handler for every path and both methods, run on httplib's worker threads, hence the
    // mutex around all shared state.
    const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        Recorded recorded{req.method,
                          req.path,
                          req.target,
                          {},
                          req.body,
                          req.get_header_value("User-Agent"),
                          req.get_header_value("Authorization")};
        // params holds both query arguments and POST form fields; when a key repeats, the last one
        // seen is kept.
        for (const auto& [key, value] : req.params) {
            recorded.params[key] = value;
        }
        const std::string command = command_of(req.path);
        std::optional<Fault> fault;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(recorded);
            // in_flight_ counts the handlers running now; max_in_flight_ keeps its peak, so a test
            // can check how many requests a client sent at once.
            max_in_flight_ = std::max(max_in_flight_, ++in_flight_);
            if (auto it = faults_.find(command); it != faults_.end()) {
                // Copied so the rest of the handler runs without the lock while tests change
                // faults.
                fault = it->second;
            }
        }
        struct Leave {
            ReceiverSimulator* sim;
            ~Leave() {
                std::lock_guard lock(sim->mutex_);
                --sim->in_flight_;
            }
        } leave{this};

        // The delay comes before authentication and before the other fault fields, so it applies
        // even to a 401 or an error answer.
        if (fault && fault->delay.count() > 0) {
            std::this_thread::sleep_for(fault->delay);
        }

        // Authentication first, as the receivers do.
        if (options_.user) {
            // Compared with the decoded header, so a wrong password, a missing header or a
            // non-Basic scheme all end in 401.
            const std::string expected = *options_.user + ":" + options_.password;
            if (decode_basic(req.get_header_value("Authorization")) != expected) {
                const char* realm = options_.personality == Personality::NEUTRINO ? "yhttpd"
                                    : options_.personality == Personality::DMM    ? "Enigma2 WebInterface"
                                                                                  : "OpenWebif";
                res.status = 401;
                res.set_header("WWW-Authenticate", std::string("Basic realm=\"") + realm + "\"");
                res.set_content(
                    sample(options_.personality == Personality::NEUTRINO ? "error.txt" : "error_401.txt"),
                    "text/html");
                return;
            }
        }

        if (fault && fault->redirect) {
            // status doubles as the redirect code here, so a fault with both redirect and status
            // redirects and never reaches the error branch below.
            res.set_redirect(*fault->redirect, fault->status ? fault->status : 307);
            return;
        }
        if (fault && fault->flood) {
            flood(res, *fault->flood);
            return;
        }
        // Checked after redirect and flood and before drop, malformed and body: the first field
        // set in this order decides the answer.
        if (fault && fault->status) {
            res.status = fault->status;
            res.set_content("<html><body>Error " + std::to_string(fault->status) + "</body></html>",
                            "text/html");
            return;
        }
        if (fault && fault->drop) {
            // Headers promise a body that never comes: the receiver went away mid-answer.
            res.set_content_provider(4096, "text/xml",
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        if (fault && fault->malformed) {
            // XML cut off inside an element, so a parser fails instead of reading an empty answer.
            res.set_content("<?xml version=\"1.0\"?><e2abouts><e2about><e2webifversion>OWIF", "text/xml");
            return;
        }
        if (fault && fault->body) {
            res.set_content(*fault->body, "text/plain");
            return;
        }

        if (options_.personality == Personality::NEUTRINO) {
            // Answers the playlist that build_playlist below redirects to, whatever name follows
            // /tmp/.
            if (req.path.rfind("/tmp/", 0) == 0) {
                res.set_content("#EXTM3U\n#EXTINF:-1,Das Erste HD\nhttp://127.0.0.1:31339/id=" +
                                    std::string("b458043700016d66"),
                                "audio/x-mpegurl");
                return;
            }
            if (auto it = NEUTRINO_SAMPLES.find(command); it != NEUTRINO_SAMPLES.end()) {
                res.set_content(sample(it->second), "text/plain");
            } else if (command == "zapto") {
                // Without arguments zapto reports the current channel; with any argument it acts
                // as a switch and answers ok.
                res.set_content(req.params.empty() ? sample("zapto_current.txt") : "ok", "text/plain");
            } else if (command == "build_playlist") {
                if (!req.has_param("id")) {
                    res.set_content("error", "text/plain");
                } else {
                    res.set_redirect("/tmp/Das_Erste_HD.m3u", 302);
                }
            } else if (command == "message" || command == "reloadchannels" || command == "standby" ||
                       command == "reboot" || command == "restart" || command == "shutdown") {
                res.set_content("ok", "text/plain");
            } else {
                res.status = 501;
                res.set_content("Not Implemented", "text/plain");
            }
            return;
        }

        // Enigma2.
        if (command == "grab") {
            // Checked before the /web/ test and the DMM session check, so both /grab and /web/grab
            // answer the JPEG without a session.
            res.set_content(TINY_JPEG, "image/jpeg");
            return;
        }
        if (req.path.rfind("/web/", 0) != 0) {
            res.status = 404;
            res.set_content(sample("error_404_owif.html"), "text/html");
            return;
        }
        if (options_.personality == Personality::DMM) {
            // A DMM session belongs to a pair of client address and User-Agent; a client that
            // changes either gets a different id.
            const std::string token = req.remote_addr + "|" + req.get_header_value("User-Agent");
            std::string session;
            {
                std::lock_guard lock(mutex_);
                auto& id = sessions_[token];
                if (id.empty()) {
                    // An id is a fixed prefix plus a twelve-digit counter, the first ending in
                    // 100000000001. It is made on a token's first request of any kind, not only on
                    // /web/session.
                    id = "6f1c2a9e-3b1d-4d7e-9a55-" + std::to_string(100000000000 + ++session_counter_);
                }
                session = id;
            }
            if (command == "session") {
                res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<e2sessionid>" + session +
                                    "</e2sessionid>\n",
                                "application/xhtml+xml; charset=UTF-8");
                return;
            }
            // Every other command needs a sessionid query argument or form field equal to the
            // token's id; a missing one compares as empty and fails.
            if (!SESSION_FREE.contains(command) && req.get_param_value("sessionid") != session) {
                res.status = 412;
                res.set_content(sample("error_412_dmm.txt"), "text/html");
                return;
            }
            // Arguments are judged from the target's query only, so a POST that carries them all
            // in its form body passes.
            const bool has_arguments = req.target.find('?') != std::string::npos;
            if (req.method == "GET" && has_arguments && ANTI_HIJACK.contains(command)) {
                res.status = 405;
                res.set_header("Allow", "POST");
                res.set_content(sample("error_405_dmm.txt"), "text/html");
                return;
            }
        } else if (command == "session") {
            res.status = 404;
            res.set_content(sample("error_404_owif.html"), "text/html");
            return;
        }

        if (command == "about") {
            res.set_content(
                sample(options_.personality == Personality::DMM ? "dmm_about.xml" : "owif_about.xml"),
                "text/xml");
            return;
        }
        if (command == "powerstate") {
            const std::string state = req.get_param_value("newstate");
            {
                std::lock_guard lock(mutex_);
                if (state == "0") {
                    // newstate 0 toggles standby, 5 enters it and 4 leaves it; 3 only invalidates
                    // sessions, as a GUI restart does; other values change nothing.
                    standby_ = !standby_;
                } else if (state == "5") {
                    standby_ = true;
                } else if (state == "4") {
                    standby_ = false;
                } else if (state == "3") {
                    sessions_.clear();
                }
            }
            res.set_content(
                std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<e2powerstate>\n\t<e2instandby>") +
                    (in_standby() ? "true" : "false") + "</e2instandby>\n</e2powerstate>\n",
                "text/xml");
            return;
        }
        if (auto it = ENIGMA_SAMPLES.find(command); it != ENIGMA_SAMPLES.end()) {
            res.set_content(sample(it->second), "text/xml");
            return;
        }
        // A /web/ command with no sample, such as timercleanup, gets the 404 page under both
        // Enigma2 personalities.
        res.status = 404;
        res.set_content(sample("error_404_owif.html"), "text/html");
    };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
}

}  // namespace brenvik::test
