#pragma once
// Adding one source by hand: a video source after a test request (its address must answer with a
// page that has at least one category), or a live source without any request.

#include "core/runtime/async.h"
#include "core/runtime/f_base_controller.h"

class AddSourceController : public FBaseController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("found through the registry")
    Q_PROPERTY(bool isVideo READ isVideo CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(bool isInsertFirst READ isInsertFirst WRITE setInsertFirst NOTIFY isInsertFirstChanged)
public:
    // The bus event of a single added source; its listeners are dropped when the screen closes.
    static inline const QString addOneVideoSourceEvent = QStringLiteral("addOneVideoSourceEvent");
    // The registry tag the add screen uses for a live source; any other tag adds a video source.
    static inline const QString liveTag = QStringLiteral("live");

    explicit AddSourceController(bool isVideo) : m_isVideo(isVideo) {}

    // Releases the two inputs and the bus listeners of "addOneVideoSourceEvent".
    void onClose() override;

    // Validates, tests (video) and adds. True when the source was added. On success the add screen
    // is left (the navigation stack pops), which may delete this controller.
    QCoro::Task<bool> saveSource();
    Q_INVOKABLE void save() { spawn(saveSource()); }

    bool isVideo() const { return m_isVideo; }
    const QString &name() const { return m_name; }
    void setName(const QString &name);
    const QString &address() const { return m_address; }
    void setAddress(const QString &address);
    bool isInsertFirst() const { return m_insertFirst; }
    void setInsertFirst(bool first);

Q_SIGNALS:
    void nameChanged();
    void addressChanged();
    void isInsertFirstChanged();

private:
    const bool m_isVideo;
    QString m_name;
    QString m_address;
    bool m_insertFirst = false;
};
