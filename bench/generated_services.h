#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "generator_random.h"

namespace brenvik::bench {

// One transponder in the two forms the services files give it.
struct TransponderRow {
    std::uint32_t ns = 0;
    std::uint16_t tsid = 0;
    std::uint16_t onid = 0;
    std::string text4;  // after the tab of a lamedb entry
    std::string text5;  // after the comma of a lamedb5 "t:" line
    bool s2 = false;
    bool west = false;
};

struct ServiceRow {
    int transponder = 0;
    std::uint16_t sid = 0;
    int type = 0;
    int number = 0;
    std::string name;
    std::string provider;
    std::vector<std::pair<int, int>> pids;  // cache slot, PID
    std::vector<int> caids;
    std::string flags;  // hex as receivers write it; empty when the service has none
};

inline bool is_radio(int type) {
    return type == 2 || type == 10;
}
inline bool is_tv(int type) {
    return type == 1 || type == 25 || type == 31 || type == 22 || type == 17 || type == 211;
}

// A transponder of a random kind: DVB-S, DVB-S2 (some with multistream or T2-MI data), DVB-T,
// DVB-C or ATSC, on a satellite east or west, or on the ground.
TransponderRow make_transponder(Random& random);

// A service on the transponder of that index; its sid is left to the caller.
ServiceRow make_service(Random& random, int transponder);

// The data line sid:namespace:tsid:onid:type:number:source of both formats.
std::string data_line(const ServiceRow& service, const TransponderRow& transponder);

// The service reference as bouquet files and the blacklist hold it.
std::string reference(const ServiceRow& service, const TransponderRow& transponder, bool upper = true);

// The files as a receiver writes them, transponders and services in the orders given.
std::string lamedb4_text(const std::vector<TransponderRow>& transponders,
                         const std::vector<int>& transponder_order, const std::vector<ServiceRow>& services,
                         const std::vector<int>& service_order);
std::string lamedb5_text(const std::vector<TransponderRow>& transponders,
                         const std::vector<int>& transponder_order, const std::vector<ServiceRow>& services,
                         const std::vector<int>& service_order);

}  // namespace brenvik::bench
