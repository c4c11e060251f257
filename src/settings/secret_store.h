#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace brenvik {

// Where the profiles' passwords live: one item per profile.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    virtual std::optional<std::string> lookup(const std::string& profile) = 0;
    virtual void store(const std::string& profile, const std::string& password) = 0;
    virtual void clear(const std::string& profile) = 0;
    // The profiles that have an item.
    virtual std::set<std::string> profiles() = 0;
    // False when the passwords last only as long as the process.
    virtual bool is_persistent() const = 0;
};

// Passwords for the run only: the fallback when the desktop has no secret store.
class MemorySecretStore : public SecretStore {
public:
    std::optional<std::string> lookup(const std::string& profile) override;
    void store(const std::string& profile, const std::string& password) override;
    void clear(const std::string& profile) override;
    std::set<std::string> profiles() override;
    bool is_persistent() const override { return false; }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> passwords_;
};

// The desktop's Secret Service through libsecret; items carry the attributes application
// "brenvik" and the profile name. The first failure to reach the service (no session bus, no
// service, a locked store that cannot be opened) is logged once, and from then on the passwords
// stay in memory for the rest of the run.
class LibsecretStore : public SecretStore {
public:
    std::optional<std::string> lookup(const std::string& profile) override;
    void store(const std::string& profile, const std::string& password) override;
    void clear(const std::string& profile) override;
    std::set<std::string> profiles() override;
    bool is_persistent() const override;

private:
    bool usable();
    void fall_back(const std::string& reason);

    mutable std::mutex mutex_;
    bool failed_ = false;
    MemorySecretStore memory_;
};

// The store used by the settings: libsecret when a session bus is there to reach, else memory.
std::shared_ptr<SecretStore> make_secret_store();

inline constexpr const char* SECRET_APPLICATION = "brenvik";

}  // namespace brenvik
