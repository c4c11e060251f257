#pragma once

#include <string>

#include "base/errors.h"
#include "model/receiver.h"
#include "net/http_api.h"

namespace brenvik::net {

// Why a connection test failed; the text is the reason.
class TestException : public Error {
public:
    using Error::Error;
};

// The FTP server's welcome text.
std::string test_ftp(const std::string& host, int port, const std::string& user, const std::string& password,
                     int timeout_seconds = 5);

// A text from the web interface: the answer to a test message, or with `skip_message` to a
// request every receiver answers ("about" on Enigma2, "info" on Neutrino).
std::string test_http(const std::string& host, const std::string& port, const std::string& user,
                      const std::string& password, int timeout_seconds = 5, bool use_ssl = false,
                      bool skip_message = false, SettingsType kind = SettingsType::ENIGMA_2,
                      const Connection& connection = {});

// What the receiver printed after the login.
std::string test_telnet(const std::string& host, int port, const std::string& user,
                        const std::string& password, int timeout_seconds = 5);

}  // namespace brenvik::net
