#include "tests/http/tls_files.h"

#include <stdexcept>

#include "tests/support/run_process.h"

namespace trevolan::http::test {

const TlsFiles& TlsFiles::shared() {
    static const TlsFiles files;
    return files;
}

TlsFiles::TlsFiles() {
    // An EC key is made in milliseconds, unlike RSA.
    const int status =
        trevolan::test::runProcess({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key(), "-out", certificate(),
                                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                                   {.stdoutTo = m_dir / "openssl.out", .stderrTo = m_dir / "openssl.log"});
    if (status != 0) {
        throw std::runtime_error("openssl could not make a test certificate");
    }
}

}  // namespace trevolan::http::test
