#include "ui/tool_page.h"

namespace brenvik::ui {
namespace {

// Made on first use: the registrars run during static initialisation, in no given order.
std::map<std::string, ToolPageFactory>& registry() {
    static std::map<std::string, ToolPageFactory> factories;
    return factories;
}

}  // namespace

bool register_tool_page(const std::string& box_id, ToolPageFactory factory) {
    registry()[box_id] = std::move(factory);
    return true;
}

const std::map<std::string, ToolPageFactory>& registered_tool_pages() {
    return registry();
}

}  // namespace brenvik::ui
