#pragma once

#include <string_view>

#include "text/text_types.h"

namespace trevolan::update {

// The caption of a message box that names no other.
inline constexpr std::string_view kDefaultCaption = "信息：";

enum class MessageIcon { None, Exclamation };

// A modal box with one OK button and no owner window.
struct MessageBoxText {
    text::Text text;
    text::Text caption;
    MessageIcon icon = MessageIcon::None;
};

// Where the start sequence shows its boxes: the toolkit's message box in the
// program, a recorder in tests. show() returns once the box is closed.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void show(const MessageBoxText& box) = 0;
};

}  // namespace trevolan::update
