#include "tests/support/chromium.h"

#include <cstdlib>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace trevolan::test {
namespace {

std::vector<std::string> baseArguments(const std::filesystem::path& workDir) {
    return {"chromium",
            "--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--disable-quic",
            "--no-first-run",
            "--hide-scrollbars",
            "--user-data-dir=" + (workDir / "profile").string()};
}

std::string fileUrl(const std::filesystem::path& page) {
    return "file://" + std::filesystem::absolute(page).string();
}

}  // namespace

HeadlessChromium::HeadlessChromium(std::filesystem::path workDir) : m_workDir(std::move(workDir)) {}

std::optional<std::string> HeadlessChromium::dumpDom(const std::filesystem::path& page) const {
    auto args = baseArguments(m_workDir);
    args.push_back("--dump-dom");
    args.push_back(fileUrl(page));
    const auto out = m_workDir / "dom.html";
    if (runProcess(args, {.stdoutTo = out, .stderrTo = m_workDir / "chromium.log"}) != 0) {
        return std::nullopt;
    }
    return readFile(out);
}

bool HeadlessChromium::screenshot(const std::filesystem::path& page, const std::filesystem::path& png, int width,
                                  int height) const {
    auto args = baseArguments(m_workDir);
    args.push_back("--screenshot=" + png.string());
    args.push_back("--window-size=" + std::to_string(width) + "," + std::to_string(height));
    args.push_back(fileUrl(page));
    return runProcess(args, {.stdoutTo = m_workDir / "chromium.out", .stderrTo = m_workDir / "chromium.log"}) == 0 &&
           std::filesystem::exists(png);
}

long distinctColours(const std::filesystem::path& image) {
    const auto out = image.parent_path() / "colours.txt";
    if (runProcess({"convert", image.string(), "-format", "%k", "info:"}, {.stdoutTo = out}) != 0) {
        return -1;
    }
    return std::strtol(readFile(out).c_str(), nullptr, 10);
}

}  // namespace trevolan::test
