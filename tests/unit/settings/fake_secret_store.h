#pragma once

#include "settings/secret_store.h"

namespace brenvik::test {

// Behaves like a desktop secret store that keeps passwords across runs.
class PersistentFakeStore : public MemorySecretStore {
public:
    bool is_persistent() const override { return true; }
};

}  // namespace brenvik::test
