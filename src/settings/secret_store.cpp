/*
 * Keeps profile passwords either in a mutex-guarded map (MemorySecretStore) or in the desktop
 * Secret Service through synchronous libsecret calls keyed by application and profile
 * (LibsecretStore). LibsecretStore sets failed_ on the first GError and from then on serves every
 * call from its embedded memory store, which holds only what was stored after the switch.
 * make_secret_store picks libsecret only when a session bus looks reachable.
 */
#include "settings/secret_store.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>

#include "base/log.h"

namespace brenvik {
namespace {

const SecretSchema* password_schema() {
    // Built once; the entry with a null name ends the attribute list.
    static const SecretSchema schema = {"org.brenvik.Password",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Takes ownership of the error and frees it, so callers must not touch it afterwards.
std::string take_error(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

// GDBus would otherwise try to autolaunch a bus through X11 when none is configured.
bool session_bus_configured() {
    // A non-empty bus address counts as configured without being checked; otherwise
    // XDG_RUNTIME_DIR/bus must exist and be a socket.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        return true;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st {};
        return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }
    return false;
}

}  // namespace

std::optional<std::string> MemorySecretStore::lookup(const std::string& profile) {
    std::lock_guard lock(mutex_);
    auto it = passwords_.find(profile);
    return it == passwords_.end() ? std::nullopt : std::optional(it->second);
}

void MemorySecretStore::store(const std::string& profile, const std::string& password) {
    std::lock_guard lock(mutex_);
    passwords_[profile] = password;
}

void MemorySecretStore::clear(const std::string& profile) {
    std::lock_guard lock(mutex_);
    passwords_.erase(profile);
}

// Only the names, in the set's sorted order.
std::set<std::string> MemorySecretStore::profiles() {
    std::lock_guard lock(mutex_);
    std::set<std::string> names;
    for (const auto& [name, password] : passwords_) {
        names.insert(name);
    }
    return names;
}

// Same answer as is_persistent, but callable from the non-const members.
bool LibsecretStore::usable() {
    std::lock_guard lock(mutex_);
    return !failed_;
}

bool LibsecretStore::is_persistent() const {
    std::lock_guard lock(mutex_);
    return !failed_;
}

void LibsecretStore::fall_back(const std::string& reason) {
    std::lock_guard lock(mutex_);
    // Only the first failure is logged; the lock keeps two threads failing together from logging
    // twice.
    if (!failed_) {
        failed_ = true;
        log("No secret store available (" + reason + "); passwords are kept for this session only.",
            LogLevel::WARNING);
    }
}

std::optional<std::string> LibsecretStore::lookup(const std::string& profile) {
    if (usable()) {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(password_schema(), nullptr, &error, "application",
                                                    SECRET_APPLICATION, "profile", profile.c_str(), nullptr);
        if (!error) {
            // No secret and no error means no item: the answer is empty without asking the memory
            // store.
            if (!secret) {
                return std::nullopt;
            }
            std::string password(secret);
            secret_password_free(secret);
            return password;
        }
        // After an error the lookup is answered from memory, which lacks any password stored in
        // the keyring before.
        fall_back(take_error(error));
    }
    return memory_.lookup(profile);
}

void LibsecretStore::store(const std::string& profile, const std::string& password) {
    if (usable()) {
        GError* error = nullptr;
        const std::string label = "Brenvik profile " + profile;
        secret_password_store_sync(password_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   password.c_str(), nullptr, &error, "application", SECRET_APPLICATION,
                                   "profile", profile.c_str(), nullptr);
        if (!error) {
            return;
        }
        fall_back(take_error(error));
    }
    // A store that failed keeps the password in memory, so it lasts for the rest of the run.
    memory_.store(profile, password);
}

void LibsecretStore::clear(const std::string& profile) {
    if (usable()) {
        GError* error = nullptr;
        secret_password_clear_sync(password_schema(), nullptr, &error, "application", SECRET_APPLICATION,
                                   "profile", profile.c_str(), nullptr);
        if (!error) {
            return;
        }
        fall_back(take_error(error));
    }
    memory_.clear(profile);
}

std::set<std::string> LibsecretStore::profiles() {
    if (usable()) {
        GError* error = nullptr;
        GList* items = secret_password_search_sync(password_schema(), SECRET_SEARCH_ALL, nullptr, &error,
                                                   "application", SECRET_APPLICATION, nullptr);
        if (!error) {
            std::set<std::string> names;
            for (GList* it = items; it; it = it->next) {
                // The attribute table is released after each item, and the list with its items
                // after the loop; items without a "profile" attribute are skipped.
                GHashTable* attributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(it->data));
                if (attributes) {
                    if (auto* name = static_cast<const char*>(g_hash_table_lookup(attributes, "profile"))) {
                        names.insert(name);
                    }
                    g_hash_table_unref(attributes);
                }
            }
            g_list_free_full(items, g_object_unref);
            return names;
        }
        fall_back(take_error(error));
    }
    return memory_.profiles();
}

std::shared_ptr<SecretStore> make_secret_store() {
    // Without a reachable bus, memory is used from the start and no libsecret call is made.
    if (session_bus_configured()) {
        return std::make_shared<LibsecretStore>();
    }
    log("No session bus; passwords are kept for this session only.", LogLevel::INFO);
    return std::make_shared<MemorySecretStore>();
}

}  // namespace brenvik
