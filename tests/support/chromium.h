#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace trevolan::test {

// Headless Chromium from the distribution, started without network chatter and
// with a fresh profile in `workDir`.
class HeadlessChromium {
public:
    explicit HeadlessChromium(std::filesystem::path workDir);

    // The DOM after the page has loaded and its scripts have run; nothing when
    // the browser could not be started.
    std::optional<std::string> dumpDom(const std::filesystem::path& page) const;

    // A PNG of the page in a window of the given size; false on failure.
    bool screenshot(const std::filesystem::path& page, const std::filesystem::path& png, int width, int height) const;

private:
    std::filesystem::path m_workDir;
};

// The number of distinct colours in an image, read with ImageMagick; -1 on failure.
long distinctColours(const std::filesystem::path& image);

}  // namespace trevolan::test
