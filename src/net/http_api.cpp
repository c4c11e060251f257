/*
 * Talks to a receiver's web interface over HTTP with libcurl and turns each answer into an Answer:
 * XML for Enigma2 is read with pugixml, and Neutrino's plain text is passed on as it is.
 * HttpAPI::init computes a State (URLs, credentials, session form) on the thread pool, and send
 * holds requests in waiting_ until that State is ready. Every request then goes through dispatch,
 * get_response, perform and exchange_once, all under one deadline and a size bound, and redirects
 * are followed only when check_redirect lets them through. A generation counter makes sure only
 * the latest init installs its State. The closed_ flag stops jobs and callbacks.
 */
#include "net/http_api.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <pugixml.hpp>
#include <utility>

#include "base/log.h"
#include "base/text.h"
#include "base/text_table.h"
#include "model/identifiers.h"
#include "settings/settings.h"

namespace brenvik::net {
namespace {

// A fixed User-Agent: the original Enigma2 web interface ties its session to it.
constexpr const char* USER_AGENT = "Brenvik/0.1";

// Maps each Request to the path after the commands URL, holding 29 entries. TEST and TIMER map to
// "" and take their whole path from the argument or the base URL. Paths ending in "=" or "&"
// expect the argument to be appended.
constexpr TextTable<Request, 29> PATHS = {{
    {Request::ZAP, "zap?sRef="},
    {Request::INFO, "about"},
    {Request::SIGNAL, "signal"},
    {Request::STREAM, "stream.m3u?ref="},
    {Request::STREAM_TS, "ts.m3u?file="},
    {Request::STREAM_CURRENT, "streamcurrent.m3u"},
    {Request::CURRENT, "getcurrent"},
    {Request::TEST, ""},
    {Request::TOKEN, "session"},
    {Request::PLAY, "mediaplayerplay?file="},
    {Request::PLAYER_LIST, "mediaplayerlist?path=playlist"},
    {Request::PLAYER_PLAY, "mediaplayercmd?command=play"},
    {Request::PLAYER_NEXT, "mediaplayercmd?command=next"},
    {Request::PLAYER_PREV, "mediaplayercmd?command=previous"},
    {Request::PLAYER_STOP, "mediaplayercmd?command=stop"},
    {Request::PLAYER_REMOVE, "mediaplayerremove?file="},
    {Request::POWER, "powerstate?newstate="},
    {Request::REMOTE, "remotecontrol?command="},
    {Request::VOL, "vol?set=set"},
    {Request::EPG, "epgservice?sRef="},
    {Request::TIMER, ""},
    {Request::TIMER_LIST, "timerlist"},
    {Request::RECORDINGS, "movielist?dirname="},
    {Request::REC_DIRS, "getlocations"},
    {Request::REC_CURRENT, "getcurrlocation"},
    {Request::GRUB, "grab?format=jpg&"},
    {Request::N_INFO, "info"},
    {Request::N_ZAP, "zapto"},
    {Request::N_STREAM, "build_playlist?id="},
}};

// Initialises libcurl's global state once per process. The function-local static is initialised
// thread-safely on first use, so concurrent pool jobs call curl_global_init only once.
void ensure_curl() {
    // The result is ignored: if initialisation fails, curl_easy_init later returns null and
    // exchange_once reports that.
    static const bool ready = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)ready;
}

// Bounds of one answer: screenshots and EPG answers are a few MB.
constexpr curl_off_t MAX_ANSWER_BYTES = 64 * 1024 * 1024;
// Neutrino's playlist comes behind one redirect; more than a few is a loop.
constexpr int MAX_REDIRECTS = 3;

// With the 64 MB bound, this reads "larger than 64 MB.".
std::string too_large() {
    return "The receiver's answer is larger than " + std::to_string(MAX_ANSWER_BYTES / (1024 * 1024)) +
           " MB.";
}

// Reports the connection's configured time-out, not the time actually spent.
std::string too_slow(long seconds) {
    return "The receiver's answer did not arrive within " + std::to_string(seconds) + " s.";
}

// One exchange in progress. The write callback counts the bytes as unpacked (the announced size
// says nothing of a compressed answer) and checks the deadline too: curl checks its own time-out
// only between reads, and a small read of a compressed answer can unpack into gigabytes.
struct Exchange {
    // The answer as unpacked so far; collect grows it up to MAX_ANSWER_BYTES.
    std::string body;
    // The one deadline shared by every hop of a request, redirects included.
    std::chrono::steady_clock::time_point deadline;
    // Kept only for the text of too_slow.
    long seconds = 0;
    // Set by a callback just before it aborts the transfer. exchange_once checks it before curl's
    // own code, so the precise reason wins over curl's generic abort error.
    std::string failure;
};

// Write callback. Returning fewer bytes than curl handed over makes curl abort the transfer with a
// write error.
size_t collect(char* data, size_t size, size_t count, void* out) {
    auto& exchange = *static_cast<Exchange*>(out);
    const size_t n = size * count;
    // The sum is checked before appending, so the body never passes the bound. For example, 63 MB
    // already held plus a 2 MB chunk fails and the chunk is not added.
    if (exchange.body.size() + n > static_cast<size_t>(MAX_ANSWER_BYTES)) {
        exchange.failure = too_large();
        return 0;
    }
    if (std::chrono::steady_clock::now() > exchange.deadline) {
        exchange.failure = too_slow(exchange.seconds);
        return 0;
    }
    exchange.body.append(data, n);
    return n;
}

// Progress callback, which curl calls periodically even when no data arrives. It can therefore
// catch a server that has stalled, which collect cannot. A non-zero return makes curl abort.
int check_deadline(void* out, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& exchange = *static_cast<Exchange*>(out);
    if (std::chrono::steady_clock::now() > exchange.deadline) {
        exchange.failure = too_slow(exchange.seconds);
        return 1;
    }
    return 0;
}

struct Reply {
    long status = 0;
    std::string body;
    std::string location;  // where a redirect points, absolute
};

// One request without following redirects. Throws HttpError(-1) when the receiver cannot be
// reached, the exchange breaks off or outgrows its bounds; the error text never holds the
// credentials.
Reply exchange_once(const std::string& url, const std::optional<std::string>& body, bool post,
                    const Connection& connection, std::chrono::steady_clock::time_point deadline) {
    ensure_curl();
    // The handle is freed by curl_easy_cleanup on every exit path, throws included.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        throw HttpError(-1, "Cannot start an HTTP request.");
    }
    // Each hop gets only the time left until the shared deadline. After a slow first hop, a
    // redirect gets whatever remains, not a fresh time-out.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A deadline already passed fails here, before any network traffic starts.
    if (left.count() <= 0) {
        throw HttpError(-1, too_slow(connection.timeout_seconds));
    }
    Exchange exchange{.deadline = deadline, .seconds = connection.timeout_seconds};
    // Zero-filled so error[0] shows whether curl wrote a message.
    char error[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, USER_AGENT);
    // Both the whole transfer and the connect phase are capped at the remaining time.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(left.count()));
    // Stops curl from using signals for its time-outs, which would not work on pool threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    // Progress callbacks are off by default; they must be switched on for check_deadline to run.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, check_deadline);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);
    // Refuses an answer whose announced size is already too large. Only collect catches compressed
    // or unannounced answers.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, MAX_ANSWER_BYTES);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    // An empty string asks for every encoding curl supports and makes curl unpack the body before
    // collect sees it.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by the caller, which checks where each one leads.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Only matters if following redirects is switched on; here it merely restricts the schemes
    // curl would report.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // With no file given, curl uses its default CA store.
    if (!connection.ca_file.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, connection.ca_file.c_str());
    }
    // Credentials are set only when at least one of user or password is non-empty.
    if (!connection.user.empty() || !connection.password.empty()) {
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(handle, CURLOPT_USERNAME, connection.user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, connection.password.c_str());
    }
    if (post) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        // The ternary yields a temporary string whose lifetime is extended by the reference, so
        // the pointer stays valid for the next two calls.
        const std::string& data = body ? *body : std::string();
        // Set before COPYPOSTFIELDS so curl copies exactly this many bytes.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(data.size()));
        curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, data.c_str());
    }
    const CURLcode code = curl_easy_perform(handle);
    if (!exchange.failure.empty()) {
        throw HttpError(-1, exchange.failure);
    }
    // Raised when CURLOPT_MAXFILESIZE_LARGE refused the announced size.
    if (code == CURLE_FILESIZE_EXCEEDED) {
        throw HttpError(-1, too_large());
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        throw HttpError(-1, too_slow(connection.timeout_seconds));
    }
    if (code != CURLE_OK) {
        // The error text comes from curl, which does not include the URL's credentials here
        // because they are passed as separate options.
        throw HttpError(-1, std::string(error[0] ? error : curl_easy_strerror(code)));
    }
    Reply reply;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    char* location = nullptr;
    // Even without following, curl reports the absolute address a redirect would lead to,
    // resolving a relative Location against the request.
    if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
        reply.location = location;
    }
    reply.body = std::move(exchange.body);
    return reply;
}

// Scheme, host and port of an address, lower-case, the port filled in; empty when unparsable.
std::string origin_of(const std::string& url) {
    // Parses the address with curl's URL API. The handle is freed on every path.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return {};
    }
    std::string origin;
    for (const auto part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* text = nullptr;
        if (curl_url_get(parsed.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK || !text) {
            return {};
        }
        // The scheme gets no prefix, the host gets "://" and the port gets ":". The three parts
        // are concatenated in that order.
        origin += (part == CURLUPART_SCHEME ? "" : part == CURLUPART_HOST ? "://" : ":") + to_lower(text);
        curl_free(text);
    }
    return origin;
}

// Refuses a redirect that would take the request where it must not go: to anything but http or
// https, from https to http, or, with credentials or a body, to another scheme, host or port.
void check_redirect(const std::string& from, const std::string& to, bool carries_secrets) {
    // An unparsable target gives "" and so fails this scheme check.
    const std::string origin = origin_of(to);
    if (!origin.starts_with("http://") && !origin.starts_with("https://")) {
        throw HttpError(-1,
                        "The receiver redirected the request to an address that is no web address; "
                        "it was not followed.");
    }
    // A downgrade is refused even for requests without secrets.
    const std::string source = origin_of(from);
    if (source.starts_with("https://") && origin.starts_with("http://")) {
        throw HttpError(-1, "The receiver redirected an encrypted request to plain http (" + origin +
                                "); it was not followed.");
    }
    if (carries_secrets && origin != source) {
        throw HttpError(-1, "The receiver redirected the request to another server (" + origin +
                                "); it was not followed.");
    }
}

// 304 and other 3xx codes are not redirects here and are returned as ordinary answers.
bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One HTTP request, redirects included (Neutrino answers a playlist request with one), all
// within the connection's time-out. The credentials and the body go only to the origin they were
// meant for; a request without either may follow a redirect elsewhere.
Reply perform(const std::string& url, const std::optional<std::string>& form, bool force_post,
              const Connection& unbounded) {
    // The copy lets the time-out be raised to at least 1 s without changing the caller's
    // Connection.
    Connection connection = unbounded;
    connection.timeout_seconds = std::max(1L, connection.timeout_seconds);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(connection.timeout_seconds);
    // Computed once from the original request. A body dropped after a 302 does not lift the
    // same-origin rule, because the credentials still go along.
    const bool carries_secrets = !connection.user.empty() || !connection.password.empty() || form;
    std::string target = url;
    std::optional<std::string> body = form;
    bool post = form || force_post;
    // Up to MAX_REDIRECTS redirects are followed. With 3, the fourth redirect answer throws.
    for (int redirects = 0;; ++redirects) {
        Reply reply = exchange_once(target, body, post, connection, deadline);
        // A redirect without a Location header is handed back as an ordinary reply.
        if (!is_redirect(reply.status) || reply.location.empty()) {
            return reply;
        }
        if (redirects == MAX_REDIRECTS) {
            throw HttpError(-1, "The receiver redirected the request more than " +
                                    std::to_string(MAX_REDIRECTS) + " times.");
        }
        // Compares against the current hop, so each step of a chain is checked on its own.
        check_redirect(target, reply.location, carries_secrets);
        // As browsers do: only 307 and 308 repeat the method and its body.
        if (reply.status != 307 && reply.status != 308) {
            post = false;
            body.reset();
        }
        target = reply.location;
    }
}

// The error form every caller checks: -1 for transport failures, otherwise the HTTP status, for
// example {"error_code": 404}.
Answer error_code(long code) {
    return Answer{{"error_code", code}};
}

// The text of the element's first text child, trimmed.
std::string text_of(const pugi::xml_node& node) {
    return std::string(trim(node.child_value()));
}

// Each element below `node` (and `node` itself) mapped to its text; an element without text is
// null, and a later element of the same tag replaces an earlier one.
Answer map_of(const pugi::xml_node& node) {
    // Because all elements are flattened into one object, nested tags lose their nesting, and
    // repeated tags keep only the last value.
    Answer map = Answer::object();
    const auto add = [&map](const pugi::xml_node& element) {
        const std::string text = text_of(element);
        map[element.name()] = text.empty() ? Answer() : Answer(text);
    };
    add(node);
    for (const auto& element : node.select_nodes(".//*")) {
        add(element.node());
    }
    return map;
}

// One map per element of `tag`, wherever it occurs in the document.
Answer list_of(const pugi::xml_document& doc, const char* tag) {
    Answer list = Answer::array();
    for (const auto& found : doc.select_nodes((std::string("//") + tag).c_str())) {
        list.push_back(map_of(found.node()));
    }
    return list;
}

Answer parse_enigma(Request request, const std::string& body) {
    pugi::xml_document doc;
    // Parses without keeping the document type declaration as a node.
    const auto parsed = doc.load_buffer(body.data(), body.size(), pugi::parse_default & ~pugi::parse_doctype);
    if (!parsed) {
        log(std::string("Parsing response error: ") + parsed.description());
        // Unparsable XML gives the same error form as a failed request.
        return error_code(-1);
    }
    switch (request) {
        case Request::CURRENT: {
            // Only the first e2event is taken. A document without one gives a null Answer.
            const auto event = doc.select_node("//e2event");
            return event ? map_of(event.node()) : Answer();
        }
        case Request::PLAYER_LIST:
            return list_of(doc, "e2file");
        case Request::EPG:
            return Answer{{"event_list", list_of(doc, "e2event")}};
        case Request::TIMER_LIST:
            return Answer{{"timer_list", list_of(doc, "e2timer")}};
        case Request::RECORDINGS:
            return Answer{{"recordings", list_of(doc, "e2movie")}};
        case Request::REC_DIRS: {
            // A plain array of folder names, not maps.
            Answer dirs = Answer::array();
            for (const auto& found : doc.select_nodes("//e2location")) {
                dirs.push_back(text_of(found.node()));
            }
            return Answer{{"rec_dirs", dirs}};
        }
        default: {
            // Every element of the document, flattened by tag name, with a later tag overwriting
            // an earlier one.
            Answer map = Answer::object();
            for (const auto& found : doc.select_nodes("//*")) {
                const std::string text = text_of(found.node());
                map[found.node().name()] = text.empty() ? Answer() : Answer(text);
            }
            return map;
        }
    }
}

Answer parse_answer(Request request, const Reply& reply, SettingsType kind) {
    // Text answers are made valid UTF-8 first. The screenshot below uses the raw bytes instead,
    // since it is binary.
    const std::string body = to_valid_utf8(reply.body);
    switch (request) {
        case Request::STREAM:
        case Request::STREAM_CURRENT:
        case Request::STREAM_TS:
        case Request::N_STREAM:
            // A receiver asked for the playlist of a missing recording answers 200 with a
            // sentence instead of a playlist; that is no stream address.
            if (trim(body).rfind("#EXTM3U", 0) != 0) {
                // The rfind at position 0 is a starts-with test on the trimmed body.
                log("Not a playlist: " + std::string(trim(body)), LogLevel::WARNING);
                return error_code(-1);
            }
            return Answer{{"m3u", body}};
        case Request::GRUB:
            return Answer{{"img_data",
                           Answer::binary(std::vector<std::uint8_t>(reply.body.begin(), reply.body.end()))}};
        default:
            break;
    }
    // Neutrino answers are passed on as text, not parsed: N_INFO trimmed under "info" and
    // everything else under "data".
    if (kind == SettingsType::NEUTRINO_MP) {
        if (request == Request::N_INFO) {
            return Answer{{"info", std::string(trim(body))}};
        }
        return Answer{{"data", body}};
    }
    return parse_enigma(request, body);
}

}  // namespace

// Gives "" for a Request that is not in PATHS.
std::string_view request_path(Request request) {
    return to_text(PATHS, request).value_or("");
}

ReceiverProfile ReceiverProfile::from(const Settings& settings) {
    ReceiverProfile profile;
    profile.kind = settings.setting_type();
    profile.host = settings.host();
    profile.http_port = settings.http_port();
    profile.use_ssl = settings.http_use_ssl();
    profile.user = settings.user();
    profile.password = settings.password();
    return profile;
}

std::string ReceiverProfile::main_url() const {
    return std::string(use_ssl ? "https" : "http") + "://" + host + ":" + http_port;
}

std::string ReceiverProfile::commands_url() const {
    return main_url() + (kind == SettingsType::ENIGMA_2 ? "/web/" : "/control/");
}

// Only TEST lets failures escape as HttpError, so a connection test can show the reason. Every
// other request turns them into an error_code answer.
Answer get_response(Request request, const std::string& url, const std::optional<std::string>& form,
                    SettingsType kind, const Connection& connection, bool force_post) {
    Reply reply;
    try {
        reply = perform(url, form, force_post, connection);
    } catch (const HttpError& e) {
        if (request == Request::TEST) {
            throw;
        }
        log("HTTP request failed: " + std::string(e.what()), LogLevel::WARNING);
        return error_code(-1);
    }
    // Statuses 400 and above are not parsed; a 404 becomes {"error_code": 404}.
    if (reply.status >= 400) {
        if (request == Request::TEST) {
            throw HttpError(static_cast<int>(reply.status), "HTTP Error " + std::to_string(reply.status));
        }
        return error_code(reply.status);
    }
    if (request == Request::TEST) {
        // TEST returns the raw text without parsing.
        return Answer{{"data", to_valid_utf8(reply.body)}};
    }
    return parse_answer(request, reply, kind);
}

// Posts the credentials and takes e2sessionid from the flattened answer. Any failure, error answer
// or missing id gives "0".
std::string get_session_id(const std::string& user, const std::string& password, const std::string& url,
                           const Connection& connection) {
    const auto answer =
        get_response(Request::TOKEN, url, form_encode({{"user", user}, {"password", password}}),
                     SettingsType::ENIGMA_2, connection);
    if (answer.is_object() && answer.contains("e2sessionid") && answer["e2sessionid"].is_string()) {
        return answer["e2sessionid"].get<std::string>();
    }
    return "0";
}

std::optional<std::string> get_post_data(const std::string& base_url, const std::string& password,
                                         const std::string& user, const Connection& connection) {
    const std::string session = get_session_id(user, password, base_url + "/web/session", connection);
    // Without a session, requests go out without a form body.
    if (session == "0") {
        return std::nullopt;
    }
    return form_encode({{"user", user}, {"password", password}, {"sessionid", session}});
}

HttpAPI::HttpAPI(ReceiverProfile profile, Connection connection, Callback on_ready)
    : connection_(std::move(connection)) {
    init(std::move(profile), std::move(on_ready));
}

// Delegates to the profile constructor with the settings' profile.
HttpAPI::HttpAPI(const Settings& settings) : HttpAPI(ReceiverProfile::from(settings)) {}

HttpAPI::~HttpAPI() {
    close();
    // The pool goes first and waits for the running jobs, each within the time-out.
}

// A call without a profile repeats the initialisation with the last profile given. Each call
// raises the generation, so an init still running for an earlier call is discarded when it
// finishes.
void HttpAPI::init(std::optional<ReceiverProfile> profile, Callback on_ready) {
    if (closed_) {
        return;
    }
    ReceiverProfile next;
    unsigned long generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (profile) {
            latest_profile_ = std::move(*profile);
        }
        next = latest_profile_;
        generation = ++generation_;
        // From here on, send holds requests in waiting_ until run_init installs the new state.
        state_.ready = false;  // requests from now on go out with the new profile
        if (on_ready) {
            on_ready_.push_back(std::move(on_ready));
        }
    }
    // On the pool rather than a thread of its own, so that nobody joins it: the destructor waits
    // for it as for any running request.
    pool_.submit([this, next = std::move(next), generation]() mutable {
        try {
            run_init(std::move(next), generation);
        } catch (...) {
            log("HTTP API initialisation failed.", LogLevel::ERROR, true, "HTTP API: {}");
        }
    });
}

// True once a later init has raised the generation past this one.
bool HttpAPI::superseded(unsigned long generation) const {
    std::lock_guard lock(mutex_);
    return generation != generation_;
}

// Builds the new State off the lock, since logging in and the info request are network exchanges.
// It installs the State only if no later init came in between.
void HttpAPI::run_init(ReceiverProfile profile, unsigned long generation) {
    State state;
    state.profile = std::move(profile);
    state.main_url = state.profile.main_url();
    state.base_url = state.profile.commands_url();
    state.connection = connection_;
    state.connection.user = state.profile.user;
    state.connection.password = state.profile.password;
    state.generation = generation;
    if (state.profile.kind == SettingsType::ENIGMA_2) {
        // For Enigma2, logging in gives the form body (user, password, session id) that every
        // later request carries, or nullopt without a session.
        state.form = login(state);
    }
    // Checked between the exchanges, so that closing waits for one time-out at most.
    if (closed_ || superseded(generation)) {
        // Leaves waiting_ and on_ready_ untouched for the init that superseded this one.
        return;
    }
    const Request info = state.profile.kind == SettingsType::ENIGMA_2 ? Request::INFO : Request::N_INFO;
    const auto answer =
        get_response(info, build_url(info, {}, {}, state), state.form, state.profile.kind, state.connection);
    // Marked ready even when the info request failed. Requests then go out and report their own
    // errors.
    state.ready = true;
    std::vector<Waiting> waiting;
    std::vector<Callback> on_ready;
    {
        std::lock_guard lock(mutex_);
        if (closed_ || generation != generation_) {
            return;  // a later init owns the state and the waiting requests
        }
        // Under the lock, so that no request goes out with the new state and the old version.
        init_callback(answer);
        state_ = state;
        waiting.swap(waiting_);
        on_ready.swap(on_ready_);
    }
    // Held requests and ready callbacks run outside the lock with the state just installed, in the
    // order they arrived.
    for (auto& request : waiting) {
        dispatch(request.request, request.argument, request.prefix, std::move(request.callback), state);
    }
    for (const auto& callback : on_ready) {
        if (!closed_) {
            callback(answer);
        }
    }
}

std::optional<std::string> HttpAPI::login(const State& state) {
    return get_post_data(state.main_url, state.profile.password, state.profile.user, state.connection);
}

// An error answer is a non-empty object without e2webifversion, so it leaves is_owif_ false and
// logs no version.
void HttpAPI::init_callback(const Answer& answer) {
    if (answer.is_null() || (answer.is_object() && answer.empty())) {
        return;
    }
    std::string version;
    if (answer.is_object() && answer.contains("e2webifversion") && answer["e2webifversion"].is_string()) {
        version = to_upper(answer["e2webifversion"].get<std::string>());
    }
    // Matched on the upper-cased version text, so any casing of "owif" counts.
    is_owif_ = version.find("OWIF") != std::string::npos;
    log("HTTP API initialized... " + (version.empty() ? std::string() : "Web Interface version: " + version),
        LogLevel::INFO);
}

std::string HttpAPI::build_url(Request request, const std::string& argument, const std::string& prefix,
                               const State& state) const {
    const std::string path(request_path(request));
    switch (request) {
        case Request::ZAP:
        case Request::STREAM:
        case Request::STREAM_TS:
        case Request::STREAM_CURRENT:
        case Request::N_STREAM:
            // Only these requests percent-encode their argument; the others append it as given.
            return state.base_url + path + percent_encode(argument);
        case Request::PLAY:
        case Request::PLAYER_REMOVE: {
            std::string encoded = percent_encode(argument);
            std::string doubled;
            // Turns each "%3A" produced by percent_encode into "%253A", so the colon stays encoded
            // after one decoding on the receiver. For example, "a%3Ab" becomes "a%253Ab".
            for (size_t i = 0; i < encoded.size(); ++i) {
                if (encoded.compare(i, 3, "%3A") == 0) {
                    doubled += "%253A";
                    i += 2;
                } else {
                    doubled += encoded[i];
                }
            }
            return state.base_url + path + prefix + doubled;
        }
        case Request::GRUB:
            // The screenshot path sits under the main URL, not under the commands URL.
            return state.main_url + "/" + path + argument;
        case Request::VOL:
            // "set=set" + a level gives set=set35; the other forms are words of their own
            // (set=state, set=up ...), which receivers refuse as "setstate".
            if (!argument.empty() && !std::isdigit(static_cast<unsigned char>(argument[0]))) {
                // For example, "up" gives "vol?set=up", while "35" takes the path below and gives
                // "vol?set=set35".
                return state.base_url + "vol?set=" + argument;
            }
            return state.base_url + path + argument;
        case Request::POWER:
        case Request::REMOTE:
        case Request::EPG:
        case Request::TIMER:
        case Request::RECORDINGS:
        case Request::N_ZAP:
            return state.base_url + path + argument;
        default:
            return state.base_url + path;
    }
}

// A request sent before init completes, or during a re-init, is held and sent later with the new
// state. It is silently dropped after close.
void HttpAPI::send(Request request, const std::string& argument, Callback callback,
                   const std::string& prefix) {
    if (closed_) {
        return;
    }
    State state;
    {
        std::lock_guard lock(mutex_);
        if (!state_.ready) {
            // Kept aside rather than queued on the pool: a worker blocked on the initialisation
            // could be the one it needs.
            waiting_.push_back({request, argument, prefix, std::move(callback)});
            return;
        }
        state = state_;
    }
    // The state was copied under the lock, so the request keeps the profile it was sent with even
    // if an init follows.
    dispatch(request, argument, prefix, std::move(callback), state);
}

void HttpAPI::dispatch(Request request, const std::string& argument, const std::string& prefix,
                       Callback callback, const State& state) {
    // The URL is built on the caller's thread; only the exchange runs on the pool.
    const std::string url = build_url(request, argument, prefix, state);
    const bool enigma = state.profile.kind == SettingsType::ENIGMA_2;
    pool_.submit([this, request, url, state, enigma, callback = std::move(callback)]() mutable {
        // A job still queued when close runs is cancelled. This check covers a job that started
        // just before close.
        if (closed_) {
            return;
        }
        // The screenshot goes without the form body, and without it no POST is forced either.
        const auto form = request == Request::GRUB ? std::nullopt : state.form;
        // The original Enigma2 web interface refuses GET with arguments on its commands.
        const bool force_post = enigma && !is_owif_ && request != Request::GRUB;
        Answer answer = get_response(request, url, form, state.profile.kind, state.connection, force_post);
        // Status 412 means the session expired. A failed retry is not retried again.
        if (enigma && answer.is_object() && answer.value("error_code", 0) == 412 && !closed_) {
            // The session ends when the receiver's GUI restarts: log in again, once.
            auto renewed = login(state);
            {
                std::lock_guard lock(mutex_);
                // The renewed form is stored only if no init has replaced the state in the
                // meantime, so it never overwrites a newer profile's session.
                if (state_.generation == state.generation) {
                    state_.form = renewed;
                }
            }
            answer = get_response(request, url, request == Request::GRUB ? std::nullopt : renewed,
                                  state.profile.kind, state.connection, force_post);
        }
        // Callbacks run on a pool thread, not on the thread that called send.
        if (!closed_ && callback) {
            callback(answer);
        }
    });
}

// Cancels queued jobs and drops held requests and ready callbacks, whose callbacks are never
// called. Jobs already running finish their exchange but check closed_ before calling back.
void HttpAPI::close() {
    closed_ = true;
    pool_.cancel_pending();
    std::lock_guard lock(mutex_);
    waiting_.clear();
    on_ready_.clear();
}

// The URLs of the last installed state; until an init completes they are those of the default
// State.
std::string HttpAPI::main_url() const {
    std::lock_guard lock(mutex_);
    return state_.main_url;
}

std::string HttpAPI::base_url() const {
    std::lock_guard lock(mutex_);
    return state_.base_url;
}

}  // namespace brenvik::net
