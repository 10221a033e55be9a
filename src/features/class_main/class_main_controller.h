#pragma once
// The category home of the current source: which categories show as tabs and in what order
// (remembered by name in box "cwl1"), which are hidden, and reloading when the source changes.

#include "catalogue/video_detail_model.h"
#include "core/runtime/async.h"
#include "core/runtime/f_base_controller.h"

#include <QMap>
#include <QStringList>
#include <QVariantList>

class ClassMainController : public FBaseController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("found through the registry")
    Q_PROPERTY(QVariantList showClassList READ showClassListValue NOTIFY listsChanged)
    Q_PROPERTY(QVariantList hideClassList READ hideClassListValue NOTIFY listsChanged)
    Q_PROPERTY(QStringList showNameList READ showNameList NOTIFY listsChanged)
public:
    void onInit() override;
    void onClose() override;

    // Loads the categories of the current source.
    QCoro::Task<void> getData();
    Q_INVOKABLE void reload();
    // Shows or hides one category by name and stores the shown names.
    Q_INVOKABLE void changeAndSaveShowList(const QString &name, bool show);
    // Moves the category `dragged` to the place of `target` and stores the shown names.
    Q_INVOKABLE void sortClassList(const QString &dragged, const QString &target);
    // Drops the list controllers of the shown categories.
    void deleteSubController();

    const QList<VideoClassModel> &showClassList() const { return m_showClassList; }
    const QList<VideoClassModel> &hideClassList() const { return m_hideClassList; }
    const QMap<QString, VideoClassModel> &classMap() const { return m_classMap; }
    const QStringList &showNameList() const { return m_showNameList; }

    // The name a category is kept under: its type_name, or "未知" without one.
    static QString keyName(const VideoClassModel &c);

Q_SIGNALS:
    void listsChanged();

private:
    QVariantList showClassListValue() const;
    QVariantList hideClassListValue() const;
    void rebuildShowList();
    void saveNames();
    void onSourceChanged();

    QList<VideoClassModel> m_showClassList;
    QList<VideoClassModel> m_hideClassList;
    QMap<QString, VideoClassModel> m_classMap;
    QStringList m_showNameList;
    QMetaObject::Connection m_sourceSubscription;
    int m_generation = 0; // a load for an earlier source does not overwrite a newer one
};
