#pragma once

#include <functional>
#include <optional>

#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

// Where the analysis sends its requests. Each main() passes them: the program
// and trevolan-cli the compiled-in build settings, tests loopback servers.
struct AnalysisSettings {
    Text radarApiOrigin;   // scheme and host of the creative-radar web API
    Text shortLinkHost;    // host (and port) of the short share links: an address on it is one
    Text sharePageHost;    // a reference that holds it is a share-page address
    Text sharePageOrigin;  // scheme and host of the share pages
};

// How the analysis's requests behave beyond their addresses.
struct RequestHooks {
    std::optional<int> timeoutSeconds;   // the request's own default (15 s) when not given
    std::function<void()> whileWaiting;  // lets a window repaint while a request waits
    // Asked while a request waits; true stops it at once (Analysis::cancel sets it).
    std::function<bool()> cancelRequested;
};

// Nothing here defaults to the build settings: a context made without
// settings sends its requests nowhere rather than to the live API.
struct AnalysisContext {
    AnalysisSettings settings;
    RequestHooks hooks;
};

}  // namespace trevolan::analysis
