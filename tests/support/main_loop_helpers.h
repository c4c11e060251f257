#pragma once

#include <chrono>
#include <functional>

namespace brenvik::test {

// Iterates the default main context until `done` holds or `limit` passes; returns `done()`.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

// Iterates the default main context for `duration`.
void pump_for(std::chrono::milliseconds duration);

}  // namespace brenvik::test
