#pragma once

#include "update/message_boxes.h"

namespace trevolan::app {

// The toolkit's modal message box: no owner window, one OK button.
class QtMessageBoxes : public update::MessageBoxes {
public:
    void show(const update::MessageBoxText& box) override;
};

}  // namespace trevolan::app
