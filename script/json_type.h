#pragma once

namespace trevolan::script {

// Type codes of the JSON classes' typeOf.
enum JsonType : int {
    kJsonNull = 0,  // null, or no such member
    kJsonBoolean = 1,
    kJsonNumber = 2,
    kJsonObject = 4,
    kJsonArray = 5,
    kJsonString = 6,
    kJsonOther = -1,  // a function, or a path that cannot be evaluated
};

}  // namespace trevolan::script
