// private_ca_run <ca-folder> <program> [arguments...]
//
// Runs a program in a private mount namespace in which libcurl's compiled-in
// CA bundle is <ca-folder>/ca.pem and its compiled-in CA path a folder that
// holds nothing else, so that HTTPS requests made there trust the test CA and
// nothing more, while the rest of the machine keeps its own CA store. The
// program finds the folder in TREVOLAN_TEST_PRIVATE_CA.
//
// Exit status 77: no private mount namespace could be made (not root, or
// namespaces are not allowed here); the caller skips. 78: the namespace was
// made but could not be set up. Otherwise the program's own status.
#include <curl/curl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr int kNoNamespace = 77;
constexpr int kSetUpFailed = 78;

int fail(int status, const std::string& what) {
    std::fprintf(stderr, "private_ca_run: %s\n", what.c_str());
    return status;
}

std::string missingHint(const char* path) {
    return std::string(path) + " does not exist; libcurl's CA store comes from the ca-certificates package";
}

bool bindMount(const fs::path& source, const char* target, std::string& error) {
    if (mount(source.c_str(), target, nullptr, MS_BIND, nullptr) == 0) {
        return true;
    }
    error = errno == ENOENT ? missingHint(target)
                            : "cannot bind " + source.string() + " over " + target + ": " + std::strerror(errno);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return fail(2, "usage: private_ca_run <ca-folder> <program> [arguments...]");
    }
    const fs::path folder = argv[1];
    const fs::path bundle = folder / "ca.pem";
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    const char* caInfo = info->cainfo;
    const char* caPath = info->capath;
    if (caInfo == nullptr && caPath == nullptr) {
        return fail(kSetUpFailed, "libcurl has neither a compiled-in CA bundle nor a CA path");
    }

    if (unshare(CLONE_NEWNS) != 0) {
        return fail(kNoNamespace, std::string("no private mount namespace (unshare: ") + std::strerror(errno) +
                                      "); it needs root, or CAP_SYS_ADMIN in a container");
    }
    // Without this the bind mounts below could propagate to the machine's own
    // mount namespace and replace its CA store.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return fail(kSetUpFailed, std::string("cannot make the mounts private: ") + std::strerror(errno));
    }

    std::string error;
    if (caPath != nullptr) {
        // An empty folder over the CA path; when the bundle lies inside that
        // path, the folder gets a copy of the test bundle in its place.
        const fs::path emptyPath = folder / "capath";
        std::error_code ec;
        fs::create_directories(emptyPath, ec);
        const fs::path inside = fs::path(caInfo != nullptr ? caInfo : "").lexically_relative(caPath);
        if (caInfo != nullptr && !inside.empty() && *inside.begin() != "..") {
            fs::create_directories((emptyPath / inside).parent_path(), ec);
            fs::copy_file(bundle, emptyPath / inside, fs::copy_options::overwrite_existing, ec);
        }
        if (ec) {
            return fail(kSetUpFailed, "cannot prepare " + emptyPath.string() + ": " + ec.message());
        }
        if (!bindMount(emptyPath, caPath, error)) {
            return fail(kSetUpFailed, error);
        }
    }
    if (caInfo != nullptr && !bindMount(bundle, caInfo, error)) {
        return fail(kSetUpFailed, error);
    }

    setenv("TREVOLAN_TEST_PRIVATE_CA", folder.c_str(), 1);
    execv(argv[2], argv + 2);
    return fail(kSetUpFailed, std::string("cannot start ") + argv[2] + ": " + std::strerror(errno));
}
