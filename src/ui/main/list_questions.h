#pragma once

#include <functional>
#include <string>
#include <utility>

#include "base/main_loop.h"
#include "ui/main/list_context.h"

namespace brenvik::ui {

// The questions the list commands ask. None waits in a main loop of its own: a background load
// may replace the document, or an edit change it, while one is open. An answer acts only when
// the lists still hold the document in the state it was asked about (a revision names one state
// of one document), so ids, keys and positions taken before the question still mean the same
// rows. Take those before asking, never pointers into the document.
class ListQuestions {
public:
    explicit ListQuestions(ListContext& context) : context_(context) {}
    ListQuestions(const ListQuestions&) = delete;
    ListQuestions& operator=(const ListQuestions&) = delete;

    // Asks for a text starting with `text`; `entered` gets what was entered on OK.
    void ask_text(const std::string& text, std::function<void(const std::string&)> entered);
    // Asks the question `text`; `confirmed` runs on OK.
    void confirm(const std::string& text, std::function<void()> confirmed);
    // Wraps an answer so that it runs only while the document is as it is now.
    template <class F>
    auto while_unchanged(F answer) {
        return lifeline_.bind([this, revision = revision(), answer = std::move(answer)](auto&&... args) {
            if (context_.document() && revision == this->revision()) {
                answer(std::forward<decltype(args)>(args)...);
            }
        });
    }
    // An error message in a dialog, shown without waiting.
    void error_dialog(const std::string& message) const;

private:
    uint64_t revision() const {
        const auto* document = context_.document();
        return document ? document->revision() : 0;
    }

    ListContext& context_;
    Lifeline lifeline_;
};

}  // namespace brenvik::ui
