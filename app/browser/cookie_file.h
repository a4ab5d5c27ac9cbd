#pragma once

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <memory>

class QWebEngineCookieStore;

namespace trevolan::browser {

// Keeps the lasting cookies of the browsers that share a cookie directory in
// one file there, a cookie a line in Set-Cookie form, rather than in the
// engine's storage folders. Each browser's store is filled from the file when
// it is attached, and the file is rewritten whenever an attached store gains
// or loses a lasting cookie. One object per file in a process.
class CookieFile {
public:
    static std::shared_ptr<CookieFile> forDirectory(const QString& directory);

    explicit CookieFile(QString path);
    ~CookieFile();
    CookieFile(const CookieFile&) = delete;
    CookieFile& operator=(const CookieFile&) = delete;

    void attach(QWebEngineCookieStore* store);

private:
    void load();
    void save() const;
    static QUrl originOf(const QNetworkCookie& cookie);
    static QString keyOf(const QNetworkCookie& cookie);

    QString m_path;
    QMap<QString, QNetworkCookie> m_cookies;
    QList<QMetaObject::Connection> m_connections;
};

}  // namespace trevolan::browser
