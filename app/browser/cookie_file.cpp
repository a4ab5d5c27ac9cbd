/*
 * Holds an in-memory map of cookies that mirrors one file: construction reads the file, and the
 * signals of attached stores change the map and write it out whole. Browsers in one directory
 * share the object, so a cookie gained in one reaches the file at once but another already
 * attached store not at all; stores are filled only in attach.
 */
#include "app/browser/cookie_file.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QWebEngineCookieStore>

#include <map>

namespace trevolan::browser {

// The map holds weak pointers, so the callers' shared pointers alone keep an object alive. Once
// the last is gone, the next call builds a new one, which reads the file again.
std::shared_ptr<CookieFile> CookieFile::forDirectory(const QString& directory) {
    static std::map<QString, std::weak_ptr<CookieFile>> open;
    const QString path = directory + QStringLiteral("/cookies");
    if (auto existing = open[path].lock()) {
        return existing;
    }
    auto made = std::make_shared<CookieFile>(path);
    open[path] = made;
    return made;
}

CookieFile::CookieFile(QString path) : m_path(std::move(path)) {
    load();
}

// The lambdas capture this object but hang on the store, which can outlive it, so they are cut
// here.
CookieFile::~CookieFile() {
    for (const auto& connection : m_connections) {
        QObject::disconnect(connection);
    }
}

void CookieFile::attach(QWebEngineCookieStore* store) {
    m_connections << QObject::connect(store, &QWebEngineCookieStore::cookieAdded, store,
                                      [this](const QNetworkCookie& cookie) {
                                          if (!cookie.isSessionCookie()) {
                                              m_cookies.insert(keyOf(cookie), cookie);
                                              save();
                                          }
                                      });
    m_connections << QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, store,
                                      [this](const QNetworkCookie& cookie) {
                                          if (m_cookies.remove(keyOf(cookie)) > 0) {
                                              save();
                                          }
                                      });
    for (const QNetworkCookie& cookie : m_cookies) {
        store->setCookie(cookie, originOf(cookie));
    }
}

// The engine checks a cookie against the address that set it; the address is
// rebuilt from the cookie's own domain and path.
QUrl CookieFile::originOf(const QNetworkCookie& cookie) {
    QString host = cookie.domain();
    if (host.startsWith(QLatin1Char('.'))) {
        host.remove(0, 1);
    }
    QUrl origin;
    origin.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
    origin.setHost(host);
    origin.setPath(cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path());
    return origin;
}

// The value is left out, so a cookie set again replaces its earlier entry.
QString CookieFile::keyOf(const QNetworkCookie& cookie) {
    return cookie.domain() + QLatin1Char('\n') + cookie.path() + QLatin1Char('\n') + QString::fromUtf8(cookie.name());
}

void CookieFile::load() {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    while (!file.atEnd()) {
        for (const QNetworkCookie& cookie : QNetworkCookie::parseCookies(file.readLine().trimmed())) {
            // Expired cookies stay in the file until the next save, which writes only the map.
            if (!cookie.isSessionCookie() && cookie.expirationDate() > now) {
                m_cookies.insert(keyOf(cookie), cookie);
            }
        }
    }
}

void CookieFile::save() const {
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    // Cookies are login tokens: only the user may read them.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const QNetworkCookie& cookie : m_cookies) {
        file.write(cookie.toRawForm(QNetworkCookie::Full));
        file.write("\n");
    }
    // The old file is replaced only here, so a failed write leaves it whole.
    file.commit();
}

}  // namespace trevolan::browser
