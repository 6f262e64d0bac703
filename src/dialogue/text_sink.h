#pragma once
// Where the dialogue's text goes: the demo's console (through its pager) or
// the page's terminal. Called with each piece in order.
#include <functional>
#include <string_view>

namespace dialogue {

using TextSink = std::function<void(std::string_view)>;

}  // namespace dialogue
