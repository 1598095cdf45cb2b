// Icons read when first drawn, and the program's icon.
#include "ui/icons.h"

#include <QCoreApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>

namespace qtx {

namespace {

// Stands for the real icon until it is needed, then hands every request to it.
class CDeferredIconEngine : public QIconEngine {
public:
    CDeferredIconEngine(QString resourcePath, QString themeName)
        : path(std::move(resourcePath)), theme(std::move(themeName)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    // size is in device pixels here: the icon asks its engine after scaling.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // The ratio 1.0 keeps the real icon from scaling again: a 16 pixel icon at ratio 2 arrives
        // here as 32 and must not become 64.
        return Real().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Real().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Real().availableSizes(mode, state);
    }
    QString iconName() override { return theme; }
    // A bundled path answers without loading. With a theme name alone, the theme has to be asked.
    bool isNull() override { return path.isEmpty() && Real().isNull(); }
    QString key() const override { return QStringLiteral("qtx-deferred"); }
    QIconEngine* clone() const override { return new CDeferredIconEngine(*this); }

private:
    const QIcon& Real() {
        // The choice between theme and bundled icon is made once. The flag is separate because a
        // null result is also an answer and must not be looked up again.
        if (!resolved) {
            const QIcon bundled = path.isEmpty() ? QIcon() : QIcon(path);
            real = theme.isEmpty() ? bundled : QIcon::fromTheme(theme, bundled);
            resolved = true;
        }
        return real;
    }

    QString path, theme;
    QIcon real;
    bool resolved = false;
};

// Lives as long as the application, so that no icon outlives it.
class CIconCache : public QObject {
public:
    using QObject::QObject;
    QHash<QString, QIcon> icons;
};

} // namespace

QIcon DeferredIcon(const char* bundledName, const char* themeName) {
    if (!*bundledName && !*themeName)
        return QIcon();
    static QPointer<CIconCache> cache;
    // The application deletes the cache as its child, which clears the QPointer; a later call then
    // makes a new cache instead of using a dangling one.
    if (!cache)
        cache = new CIconCache(QCoreApplication::instance());
    const QString key = QString::fromLatin1(bundledName) + '/' + QString::fromLatin1(themeName);
    auto found = cache->icons.constFind(key);
    if (found == cache->icons.constEnd())
        found = cache->icons.insert(
            key, QIcon(new CDeferredIconEngine(
                     *bundledName ? QStringLiteral(":/icons/%1.svg").arg(bundledName) : QString(),
                     QString::fromLatin1(themeName))));
    return *found;
}

QIcon ApplicationIcon() {
    return DeferredIcon("qtxstudio");
}

} // namespace qtx
